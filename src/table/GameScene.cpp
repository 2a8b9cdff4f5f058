#include "table/GameScene.h"

#include <string>
#include <utility>

#include "ads/AdHelper.h"
#include "cards/Card.h"
#include "cards/Deck.h"
#include "frontend/SoundManager.h"
#include "frontend/SoundToggle.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/widgets/Dialog.h"
#include "session/PhotonManager.h"
#include "table/ChatComp.h"
#include "table/TableLayout.h"
#include "table/Timer.h"

namespace kaz {

namespace {

constexpr float MENU_DLG_TIME = 0.4F;
constexpr float QUIT_DLG_TIME = 0.3F;
constexpr float BG_COLOR_TIME = 0.5F;

}  // namespace

GameScene::GameScene(Node& node) : Component(node) {}

GameScene::~GameScene() = default;

// --- Life of the table ---------------------------------------------------------------

void GameScene::onEnable() {
    App& app = this->app();
    // Each handler captures `this`, so the subscriptions are kept in a member whose life ends with
    // the enabled state.
    mSubscriptions.push_back(
        Card::onCardTap(app).subscribe([this](Card& card) { onCardSelected(card); }));
    mSubscriptions.push_back(Deck::onCardsCreated(app).subscribe(
        [this](const std::vector<Card*>& cards) { onCardsGenerated(cards); }));
    mSubscriptions.push_back(
        Timer::onTimeOut(app).subscribe([this](std::int32_t seat) { onPlayTimeOutEx(seat); }));
    mSubscriptions.push_back(Timer::onTimerAboutToEnd(app).subscribe(
        [this](std::int32_t id) { onPlayTimerAboutToEnd(id); }));
    mSubscriptions.push_back(
        SoundToggle::onToggleBg(app).subscribe([this](bool val) { onBgSoundStateChanged(val); }));
}

void GameScene::onDisable() {
    // Without this, enabling the table again would add a second set of handlers and every event
    // would be handled twice.
    mSubscriptions.clear();
}

void GameScene::start() {
    App& app = this->app();
    const Constants& constants = Constants::of(app);
    if (view.chatButton != nullptr) {
        view.chatButton->setActive(!constants.PLAY_LOCAL);
    }
    for (const char* name : {"Evan", "Noel", "Cody", "Darcy"}) {
        mPlayerNames.emplace_back(name);
    }
    if (Node* sound = app.findObject(SoundManager::OBJECT_NAME)) {
        mSoundMgr = sound->getComponent<SoundManager>();
    }
    mAdHelper = AdHelper::instance(app);
    mFacebookMgr = app.findObject("FBManager");
    if (mCardMgr == nullptr) {
        if (Node* deck = app.findObject(TableLayout::CARD_MGR)) {
            mCardMgr = deck->getComponent<Deck>();
        }
    }
    if (constants.NUM_OF_PLAYERS == 3 && view.profiles[3] != nullptr) {
        view.profiles[3]->setActive(false);
    }
    cacheCardPlaceHoldersInitPos();
    if (mPhotonMgr == nullptr && !playback) {
        mPhotonMgr = node().getComponent<PhotonManager>();
    }
    if (view.chat != nullptr) {
        view.chat->mPhotonMgr = mPhotonMgr;
        view.chat->mSoundMgr = mSoundMgr;
    }
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->setNumOfPlayers(constants.NUM_OF_PLAYERS);
        if (constants.CREATE_PVT_ROOM) {
            if (view.notificationText != nullptr) {
                view.notificationText->setText("Creating private room...");
            }
            app.log("Creating pvt room");
            mPhotonMgr->initAndCreatePrivateRoom();
        } else if (constants.JOIN_PVT_ROOM) {
            if (view.notificationText != nullptr) {
                view.notificationText->setText("Joining private room...");
            }
            app.log("Joining pvt room");
            mPhotonMgr->initAndJoinPrivateRoom();
        } else {
            // A search for a random room says so on the status pill until the seats are
            // known; a computer game has nothing to wait for.
            if (!constants.PLAY_LOCAL && view.notificationText != nullptr) {
                view.notificationText->setText(constants.NUM_OF_PLAYERS == 2
                                                   ? "Looking for another player..."
                                                   : "Looking for other players...");
            }
            mPhotonMgr->init();
            if (constants.PLAY_LOCAL && view.notification != nullptr) {
                view.notification->setActive(false);
            }
        }
    }
    if (!constants.PLAY_LOCAL) {
        hideAllProfiles();
    }
    if (view.multipleBackgrounds && view.background != nullptr) {
        std::string name("BG");
        name += std::to_string(app.random().range(1, 4));
        view.background->setSprite(name);
        app.log(name);
    }
}

void GameScene::update(float /*dt*/) {
    if (!app().input().wasPressed(Key::Back)) {
        return;
    }
    // The back key closes what lies on top: the quit dialog over everything, then an open
    // (or opening) chat panel; only a table with neither asks whether to quit.
    const bool chatShown =
        view.chat != nullptr && (view.chat->isOpen || (view.chat->mChatOpenedImage != nullptr &&
                                                       view.chat->mChatOpenedImage->activeSelf()));
    if (chatShown && !mIsShowingQuitDlg) {
        playSfx(Sfx::TAP);
        view.chat->close();
        return;
    }
    onBackPressed();
}

// --- Small shared operations ---------------------------------------------------------

Player* GameScene::seatPlayer(std::int32_t seat) const {
    return round.seat(seat);
}

Player* GameScene::playerById(std::int32_t id) const {
    return round.playerById(id);
}

// --- The session's view of the table ------------------------------------------------

bool GameScene::isPlayable(const Card& card) const {
    return round.isPlayable(card);
}

float GameScene::turnTimeLeft() const {
    return Timer::getTimer(app());
}

void GameScene::beginTurn(std::int32_t seat) {
    landNow();
    givePenaltyNow();
    round.heldColor = -1;
    mBeforeSeatMoves.clear();
    ++round.turnSerial;
    round.lastAction = ACTION_CARDS::None;
    round.turn = seat;
    setTurn();
}

void GameScene::landNow() {
    if (round.landing) {
        cancelInvoke("onCardDropComplete");
        round.turnOverHere = true;
        onCardDropComplete(round.landingSeat);
        round.turnOverHere = false;
    }
}

void GameScene::invokeInTurn(std::string name, double delay, std::function<void()> fn) {
    invoke(std::move(name), delay, [this, serial = round.turnSerial, step = std::move(fn)] {
        if (serial == round.turnSerial) {
            step();
        }
    });
}

void GameScene::playCardOfOther(std::int32_t seat, Card& card) {
    card.turnUpCard(true);
    dropACard(seat, card);
}

void GameScene::reloadDrawPile() {
    // Penalty cards still owed come off the pile before it is refilled, which keeps the card order
    // the same on every device.
    givePenaltyNow();
    startTask(onDeckEmpty());
}

bool GameScene::isSideSeat(std::int32_t seat) const {
    return round.seats.size() > 2 && (seat == 1 || seat == 3);
}

void GameScene::playSfx(Sfx clip) const {
    if (mSoundMgr != nullptr) {
        mSoundMgr->playSfx(clip);
    }
}

void GameScene::playSfxEx(Sfx clip) const {
    if (mSoundMgr != nullptr) {
        mSoundMgr->playSfxEx(clip);
    }
}

void GameScene::playSfxEx2(Sfx clip) const {
    if (mSoundMgr != nullptr) {
        mSoundMgr->playSfxEx2(clip);
    }
}

void GameScene::onBgSoundStateChanged(bool val) {
    if (mSoundMgr != nullptr) {
        mSoundMgr->followMusicChoice(val);
    }
}

void GameScene::enableDeck(bool val) {
    if (view.drawPileTap != nullptr) {
        view.drawPileTap->setInteractive(val);
    }
}

void GameScene::updateBgColor(CARD_COLORS color) {
    if (view.colorLayer == nullptr) {
        return;
    }
    app().tweens().cancel(*view.colorLayer);
    app()
        .tweens()
        .color(*view.colorLayer, Constants::of(app()).tintOf(color), BG_COLOR_TIME)
        .owner(*this);
}

void GameScene::hideAllProfiles() {
    for (Node* profile : view.profiles) {
        if (profile != nullptr) {
            profile->setActive(false);
        }
    }
}

void GameScene::cacheCardPlaceHoldersInitPos() {
    for (std::size_t i = 0; i < view.handAnchors.size(); ++i) {
        if (view.handAnchors[i] != nullptr) {
            view.handAnchorStarts[i] = view.handAnchors[i]->position();
        }
    }
}

void GameScene::resetCardPlaceHolders() {
    for (std::size_t i = 0; i < view.handAnchors.size(); ++i) {
        if (view.handAnchors[i] != nullptr) {
            app().tweens().cancel(*view.handAnchors[i]);
            view.handAnchors[i]->setPosition(view.handAnchorStarts[i]);
        }
    }
}

// --- Dialogs -------------------------------------------------------------------------

void GameScene::onBackPressed() {
    // The flag is also set while the menu is open. Back with the menu showing therefore takes the
    // second branch and closes it, and a further press opens the quit dialog.
    if (!mIsShowingQuitDlg) {
        playSfx(Sfx::TAP);
        hideMenuDlg();
        // Set after `hideMenuDlg`, which clears the flag.
        mIsShowingQuitDlg = true;
        showQuitDlg();
    } else {
        hideMenuDlg();
        hideQuitDlg();
        mIsShowingQuitDlg = false;
    }
}

void GameScene::showMenuDlg() {
    mIsShowingQuitDlg = true;
    playSfx(Sfx::TAP);
    Dialog::show(*this, view.menuDialog, MENU_DLG_TIME);
}

void GameScene::hideMenuDlg() {
    mIsShowingQuitDlg = false;
    if (view.menuDialog != nullptr && view.menuDialog->activeSelf()) {
        Dialog::hide(*this, view.menuDialog, MENU_DLG_TIME);
    }
}

void GameScene::onShowQuitDlg() {
    showQuitDlg();
    hideMenuDlg();
    mIsShowingQuitDlg = true;
}

void GameScene::showQuitDlg() {
    Dialog::show(*this, view.quitDialog, QUIT_DLG_TIME);
}

void GameScene::hideQuitDlg() {
    if (view.quitDialog == nullptr || !view.quitDialog->activeSelf()) {
        return;
    }
    Dialog::hide(*this, view.quitDialog, QUIT_DLG_TIME, [this] { onQuitDlgHideComplete(); });
}

void GameScene::onQuitDlgHideComplete() {
    if (view.quitDialog != nullptr) {
        view.quitDialog->setActive(false);
    }
}

void GameScene::onChatButtonTap() {
    const bool started = mPhotonMgr != nullptr && mPhotonMgr->mGameStarted;
    if (!started && !mIsFakeAIGameStarted) {
        return;
    }
    if (view.chat != nullptr) {
        view.chat->toggleChat();
    }
}

}  // namespace kaz
