// The end of a round: the finishing order, the win or lose sound, the scores, the result
// screen; then continuing, the next round's reset, quitting, and the score board.
#include <algorithm>
#include <string>

#include "ads/AdHelper.h"
#include "cards/Card.h"
#include "cards/Deck.h"
#include "data/ResultScreen.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "session/PhotonManager.h"
#include "table/ChatComp.h"
#include "table/GameScene.h"
#include "table/TableLayout.h"

namespace kaz {

namespace {

// Gap between the end of the round and its win or lose sound.
constexpr double SOUND_DELAY = 0.5;
constexpr double AD_DELAY = 1.0;
// Gap between clearing the table and making the next round's deck.
constexpr double NEW_CARDS_DELAY = 0.2;
constexpr float SCORE_BOARD_TIME = 0.5F;

// The match's line of the result screen: the standing, highest first, and who is nearest
// the target, or who won the match; empty in a single round.
std::string standingLine(const RoundState& round) {
    if (!round.match.has_value()) {
        return {};
    }
    const Match& match = *round.match;
    const auto nameOf = [&round](std::int32_t actor) {
        const Player* player = round.playerById(actor);
        return player != nullptr && !player->mName.empty() ? player->mName
                                                           : "Player " + std::to_string(actor);
    };
    std::string line = "Match to " + std::to_string(match.target()) + ":";
    for (const MatchStanding& seat : match.standing()) {
        line.append(" ").append(nameOf(seat.actor)).append(" ");
        line.append(std::to_string(seat.total)).append(seat.active ? "" : " (left)");
    }
    if (const auto winner = match.winner()) {
        line.append("  -  ").append(nameOf(*winner)).append(" wins the match!");
    } else if (const auto nearest = match.nearest()) {
        line.append("  -  ").append(nameOf(*nearest)).append(" is nearest");
    }
    return line;
}

}  // namespace

void GameScene::onGameOver() {
    App& app = this->app();
    app.log("onGameOver");
    if (view.chat != nullptr) {
        view.chat->close();
    }
    if (view.chatButton != nullptr) {
        view.chatButton->setActive(false);
    }
    hideMenuDlg();
    round.over = true;
    for (std::size_t i = 0; i < round.seats.size() && i < view.profileImages.size(); ++i) {
        Node* frame = view.profileImages[i];
        if (frame == nullptr) {
            continue;
        }
        Player& player = *round.seats[i];
        Node* fb = frame->find("fb");
        Node* avatar = frame->find("Image");
        if (fb != nullptr && fb->activeSelf()) {
            if (auto* picture = fb->getComponent<Image>()) {
                player.mProfileTexture = picture->sprite();
            }
            player.mIsFbProfile = true;
        } else if (avatar != nullptr) {
            if (auto* picture = avatar->getComponent<Image>()) {
                player.mProfileTexture = picture->sprite();
            }
        }
    }
    sortPlayersByHandSize(round.seats);
    // A seat whose player has left finishes behind every seat still playing, however few
    // cards it holds: a round ended by departures is never won by a leaver.
    std::stable_partition(round.seats.begin(), round.seats.end(),
                          [](const Player* player) { return player->mIsActive; });
    if (!round.seats.empty()) {
        // The round's winner scores what the others still hold; a leaver scores nothing.
        Player& winner = *round.seats.front();
        if (winner.mIsActive) {
            for (std::size_t i = 1; i < round.seats.size(); ++i) {
                winner.mTotalScore += round.seats[i]->calculateCardScore();
            }
        }
        scoreMatchRound(round.seats);
        showScores();
        const bool won = winner.mIsActive && winner.mSeatID == 0;
        invoke("playResultSound", SOUND_DELAY, [this, won] {
            if (won) {
                playWinSound();
            } else {
                playLoseSound();
            }
        });
    }
    for (Node* glow : view.profileGlows) {
        if (glow != nullptr) {
            glow->setActive(false);
        }
    }
    if (mPhotonMgr != nullptr && mPhotonMgr->isMasterClient()) {
        announceResult();
    }
    storeRoundProgress(round.seats);
    if (!Constants::of(app).PLAY_WITH_FRIENDS) {
        invoke("showInterstitialAds", AD_DELAY, [this] { showInterstitialAds(); });
    }
}

void GameScene::announceOwedResult() {
    if (round.over && !round.resultKnown && mPhotonMgr != nullptr && mPhotonMgr->isMasterClient()) {
        announceResult();
    }
}

void GameScene::announceResult() {
    App& app = this->app();
    round.resultKnown = true;
    std::vector<std::int32_t> order;
    for (const Player* player : round.seats) {
        if (player->mIsActive) {
            order.push_back(player->mID);
        }
    }
    for (const Player* player : round.seats) {
        if (!player->mIsActive) {
            app.log("DISCON ID: ", player->mID);
            order.push_back(player->mID);
        }
    }
    mPhotonMgr->broadcastResult(order);
    std::vector<Player*> list;
    for (const std::int32_t id : order) {
        app.log("arr ", id);
        if (Player* player = playerById(id)) {
            list.push_back(player);
        }
    }
    if (view.resultScreen != nullptr) {
        view.resultScreen->showResult(list);
        view.resultScreen->showStanding(standingLine(round));
    }
}

void GameScene::showResult(const std::vector<std::int32_t>& winOrder) {
    app().log("showResult");
    round.over = true;
    round.resultKnown = true;
    if (view.chat != nullptr) {
        view.chat->close();
    }
    if (view.chatButton != nullptr) {
        view.chatButton->setActive(false);
    }
    std::vector<Player*> list;
    for (const std::int32_t id : winOrder) {
        if (Player* player = playerById(id)) {
            list.push_back(player);
        }
    }
    app().log("RESULT: ", list.size());
    // The result may come before this device has ended the round itself (its last card
    // still on its way): the match takes the round now, so that the standing shown and
    // the table at the round's end are the ones every other device has.
    scoreMatchRound(list);
    if (view.resultScreen != nullptr) {
        view.resultScreen->showResult(list);
        view.resultScreen->showStanding(standingLine(round));
    }
    storeRoundProgress(list);
}

void GameScene::playWinSound() {
    playSfxEx(Sfx::WIN);
}

void GameScene::playLoseSound() {
    playSfxEx(Sfx::LOSE);
}

void GameScene::onContinueGame() {
    if (continueMatch()) {
        return;
    }
    const Constants& constants = Constants::of(app());
    if (constants.PLAY_WITH_FRIENDS && mPhotonMgr != nullptr && mPhotonMgr->isConnected() &&
        mPhotonMgr->client() != nullptr &&
        static_cast<std::int32_t>(mPhotonMgr->client()->members().size()) ==
            mPhotonMgr->MIN_PLAYERS) {
        mPhotonMgr->onContinue();
        if (view.resultScreen != nullptr) {
            view.resultScreen->showWaiting();
        }
        return;
    }
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->disconnect();
    }
    app().loadScene(leaveTo);
}

void GameScene::resetForNewGame() {
    app().log("mIsResetForNewGame: ww ", mIsResetForNewGame ? "True" : "False");
    if (mIsResetForNewGame) {
        return;
    }
    round.over = false;
    round.resultKnown = false;
    round.penaltyLeft = 0;  // its cards go with the round's
    round.recycleMark = -1;
    round.heldColor = -1;
    round.landing = false;
    resetCardPlaceHolders();
    if (view.chatButton != nullptr) {
        view.chatButton->setActive(true);
    }
    updateBgColor(CARD_COLORS::COLOR_NONE);
    for (Player* player : round.seats) {
        player->destroyCards();
    }
    for (Card* card : round.drawPile) {
        card->node().destroy();
    }
    round.drawPile.clear();
    for (Card* card : round.discards) {
        card->node().destroy();
    }
    round.discards.clear();
    invoke("createNewCards", NEW_CARDS_DELAY, [this] { createNewCards(); });
    round.turn = 0;
    round.direction = DIRECTION_CLOCKWISE;
    if (view.resultScreen != nullptr) {
        view.resultScreen->hideResult();
    }
    mIsResetForNewGame = true;
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->mTurnOverAck = 0;
        mPhotonMgr->mNewCardAck = 0;
        mPhotonMgr->mDealAck = 0;
    }
    round.over = false;
    round.resultKnown = false;
    round.turn = -1;
}

void GameScene::createNewCards() {
    if (mCardMgr == nullptr) {
        return;
    }
    // The manager's own list is emptied first so that creation starts from nothing.
    mCardMgr->mCards.clear();
    mCardMgr->createCards();
}

void GameScene::onQuitGameYes() {
    playSfx(Sfx::TAP);
    storeLeftRound();
    round.over = true;
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->disconnect();
    }
    showInterstitialAds();
    app().loadScene(leaveTo);
}

void GameScene::onQuitGameNo() {
    playSfx(Sfx::TAP);
    mIsShowingQuitDlg = false;
    hideQuitDlg();
}

// Leaves the application altogether, while onQuitGameYes only goes back to the title scene.
void GameScene::onQuitGame() {
    app().quit();
}

void GameScene::showInterstitialAds() {
    if (mAdHelper != nullptr && !playback) {
        mAdHelper->ShowInterstitial();
    }
}

void GameScene::showScoreBoard() {
    if (view.scoreBoard == nullptr) {
        return;
    }
    view.scoreBoard->setActive(true);
    if (Node* bg = view.scoreBoard->find(TableLayout::DIALOG_PANEL)) {
        app().tweens().cancel(*bg);
        app().tweens().scale(*bg, {1.0F, 1.0F}, SCORE_BOARD_TIME).owner(*this);
    }
}

void GameScene::hideScoreBoard() {
    if (view.scoreBoard == nullptr) {
        return;
    }
    Node* bg = view.scoreBoard->find(TableLayout::DIALOG_PANEL);
    if (bg == nullptr) {
        onScoreBoardHidden();
        return;
    }
    app().tweens().cancel(*bg);
    app().tweens().scale(*bg, {0.0F, 0.0F}, SCORE_BOARD_TIME).owner(*this).onComplete([this] {
        onScoreBoardHidden();
    });
}

void GameScene::onScoreBoardHidden() {
    if (view.scoreBoard != nullptr) {
        view.scoreBoard->setActive(false);
    }
}

void GameScene::showScores() {
    // One label per seat; the list may be in finishing order, so each player's own seat.
    for (const Player* player : round.seats) {
        const std::int32_t seat = player->mSeatID;
        if (seat < 0 || seat >= MAX_SEATS) {
            continue;
        }
        Text* label = view.scores[static_cast<std::size_t>(seat)];
        if (label == nullptr) {
            continue;
        }
        label->setText("Score: " + std::to_string(player->mTotalScore));
        label->node().setActive(player->mTotalScore > 0);
    }
}

Player* GameScene::getWinner() const {
    return round.winner();
}

}  // namespace kaz
