// The end of a round: the finishing order, the win or lose sound, the scores, the result
// screen; then continuing, the next round's reset, quitting, and the score board.
#include <algorithm>
#include <string>

#include "ads/AdHelper.h"
#include "cards/Card.h"
#include "cards/Deck.h"
#include "data/ResultScreen.h"
#include "session/ChatComp.h"
#include "session/PhotonManager.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "table/GameScene.h"
#include "table/TableLayout.h"

namespace kaz {

namespace {

constexpr double SOUND_DELAY = 0.5;
constexpr double AD_DELAY = 1.0;
constexpr double NEW_CARDS_DELAY = 0.2;
constexpr float SCORE_BOARD_TIME = 0.5F;

}  // namespace

void GameScene::onGameOver() {
    App& app = this->app();
    app.log("onGameOver");
    if (mChatComp != nullptr) {
        mChatComp->close();
    }
    if (mChatIcon != nullptr) {
        mChatIcon->setActive(false);
    }
    hideMenuDlg();
    mIsGameOver = true;
    for (std::size_t i = 0; i < mPlayers.size() && i < mProfileImages.size(); ++i) {
        Node* frame = mProfileImages[i];
        if (frame == nullptr) {
            continue;
        }
        Player& player = *mPlayers[i];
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
    sortPlayersByHandSize(mPlayers);
    // A seat whose player has left finishes behind every seat still playing, however few
    // cards it holds: a round ended by departures is never won by a leaver.
    std::stable_partition(mPlayers.begin(), mPlayers.end(),
                          [](const Player* player) { return player->mIsActive; });
    if (!mPlayers.empty()) {
        // The round's winner scores what the others still hold; a leaver scores nothing.
        Player& winner = *mPlayers.front();
        if (winner.mIsActive) {
            for (std::size_t i = 1; i < mPlayers.size(); ++i) {
                winner.mTotalScore += mPlayers[i]->calculateCardScore();
            }
        }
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
    for (Node* glow : mProfileGlows) {
        if (glow != nullptr) {
            glow->setActive(false);
        }
    }
    if (mPhotonMgr != nullptr && mPhotonMgr->isMasterClient()) {
        announceResult();
    }
    storeRoundProgress(mPlayers);
    if (!Constants::of(app).PLAY_WITH_FRIENDS) {
        invoke("showInterstitialAds", AD_DELAY, [this] { showInterstitialAds(); });
    }
}

void GameScene::announceOwedResult() {
    if (mIsGameOver && !mResultKnown && mPhotonMgr != nullptr && mPhotonMgr->isMasterClient()) {
        announceResult();
    }
}

void GameScene::announceResult() {
    App& app = this->app();
    mResultKnown = true;
    std::vector<std::int32_t> order;
    for (const Player* player : mPlayers) {
        if (player->mIsActive) {
            order.push_back(player->mID);
        }
    }
    for (const Player* player : mPlayers) {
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
    if (mResultScreen != nullptr) {
        mResultScreen->showResult(list);
    }
}

void GameScene::showResult(const std::vector<std::int32_t>& winOrder) {
    app().log("showResult");
    mIsGameOver = true;
    mResultKnown = true;
    if (mChatComp != nullptr) {
        mChatComp->close();
    }
    if (mChatIcon != nullptr) {
        mChatIcon->setActive(false);
    }
    std::vector<Player*> list;
    for (const std::int32_t id : winOrder) {
        if (Player* player = playerById(id)) {
            list.push_back(player);
        }
    }
    app().log("RESULT: ", list.size());
    if (mResultScreen != nullptr) {
        mResultScreen->showResult(list);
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
    const Constants& constants = Constants::of(app());
    if (constants.PLAY_WITH_FRIENDS && mPhotonMgr != nullptr && mPhotonMgr->isConnected() &&
        mPhotonMgr->client() != nullptr &&
        static_cast<std::int32_t>(mPhotonMgr->client()->members().size()) ==
            mPhotonMgr->MIN_PLAYERS) {
        mPhotonMgr->onContinue();
        return;
    }
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->disconnect();
    }
    app().loadScene("TitleScene");
}

void GameScene::resetForNewGame() {
    app().log("mIsResetForNewGame: ww ", mIsResetForNewGame ? "True" : "False");
    if (mIsResetForNewGame) {
        return;
    }
    mIsGameOver = false;
    mResultKnown = false;
    mPenaltyLeft = 0;  // its cards go with the round's
    mRecycleMark = -1;
    mHeldColor = -1;
    mCardLanding = false;
    resetCardPlaceHolders();
    if (mChatIcon != nullptr) {
        mChatIcon->setActive(true);
    }
    updateBgColor(CARD_COLORS::COLOR_NONE);
    for (Player* player : mPlayers) {
        player->destroyCards();
    }
    for (Card* card : mCards) {
        card->node().destroy();
    }
    mCards.clear();
    for (Card* card : mDroppedCards) {
        card->node().destroy();
    }
    mDroppedCards.clear();
    invoke("createNewCards", NEW_CARDS_DELAY, [this] { createNewCards(); });
    mCurPlayerIndex = 0;
    mPlayDirection = DIRECTION_CLOCKWISE;
    if (mResultScreen != nullptr) {
        mResultScreen->hideResult();
    }
    mIsResetForNewGame = true;
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->mTurnOverAck = 0;
        mPhotonMgr->mNewCardAck = 0;
        mPhotonMgr->mDealAck = 0;
    }
    mIsGameOver = false;
    mResultKnown = false;
    mCurPlayerIndex = -1;
}

void GameScene::createNewCards() {
    if (mCardMgr == nullptr) {
        return;
    }
    mCardMgr->mCards.clear();
    mCardMgr->createCards();
}

void GameScene::onQuitGameYes() {
    playSfx(Sfx::TAP);
    storeLeftRound();
    mIsGameOver = true;
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->disconnect();
    }
    showInterstitialAds();
    app().loadScene("TitleScene");
}

void GameScene::onQuitGameNo() {
    playSfx(Sfx::TAP);
    mIsShowingQuitDlg = false;
    hideQuitDlg();
}

void GameScene::onQuitGame() {
    app().quit();
}

void GameScene::showInterstitialAds() {
    if (mAdHelper != nullptr) {
        mAdHelper->ShowInterstitial();
    }
}

void GameScene::showScoreBoard() {
    if (mScoreBoard == nullptr) {
        return;
    }
    mScoreBoard->setActive(true);
    if (Node* bg = mScoreBoard->find(TableLayout::DIALOG_PANEL)) {
        app().tweens().cancel(*bg);
        app().tweens().scale(*bg, {1.0F, 1.0F}, SCORE_BOARD_TIME).owner(*this);
    }
}

void GameScene::hideScoreBoard() {
    if (mScoreBoard == nullptr) {
        return;
    }
    Node* bg = mScoreBoard->find(TableLayout::DIALOG_PANEL);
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
    if (mScoreBoard != nullptr) {
        mScoreBoard->setActive(false);
    }
}

void GameScene::showScores() {
    // One label per seat; the list may be in finishing order, so each player's own seat.
    for (const Player* player : mPlayers) {
        const std::int32_t seat = player->mSeatID;
        if (seat < 0 || seat >= MAX_SEATS) {
            continue;
        }
        Text* label = mScores[static_cast<std::size_t>(seat)];
        if (label == nullptr) {
            continue;
        }
        label->setText(std::to_string(player->mTotalScore));
        label->node().setActive(player->mTotalScore > 0);
    }
}

Player* GameScene::getWinner() const {
    for (Player* player : mPlayers) {
        if (player->mIsActive && player->mCards.empty()) {
            return player;
        }
    }
    return nullptr;
}

}  // namespace kaz
