// The one-card call: the local call button, the call shown at a seat, the local player's
// call, the catch of a player who played without it, and the one-time hint.
#include "platform/App.h"
#include "platform/ClipPlayer.h"
#include "platform/Node.h"
#include "session/PhotonManager.h"
#include "table/GameScene.h"
#include "table/TableSprites.h"

namespace kaz {

namespace {

constexpr float CALL_PUNCH_TIME = 0.9F;
constexpr float CAUGHT_SCALE_TIME = 0.5F;
constexpr float CAUGHT_HIDE_DELAY = 1.5F;
constexpr float HINT_SCALE_TIME = 0.3F;
constexpr double HINT_SHOW_TIME = 3.0;

}  // namespace

void GameScene::showAnnounceKAZ() {
    // Offered only while the local turn is still open with two cards in hand: a card
    // played, a draw or a time-out before this moment ended the chance, and the flag would
    // otherwise catch the player for a call never offered.
    if (round.turn != 0 || round.cardTapped || round.timedOut || round.seats.empty() ||
        round.seats.front()->mCards.size() != 2) {
        return;
    }
    announceKAZ(round.turn);
    Player& me = *round.seats.front();
    me.mIsKAZdisplayed = true;
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->notifyKAZShown(me.mID);
    }
}

void GameScene::announceKAZ(std::int32_t playerIndex) {
    if (playerIndex < 0 || playerIndex >= MAX_SEATS) {
        return;
    }
    if (playerIndex != 0) {
        playSfxEx(Sfx::ONE_CARD_CALL);
        if (Node* call = view.callBadges[static_cast<std::size_t>(playerIndex)]) {
            call->setActive(true);
            if (auto* clip = call->getComponent<ClipPlayer>()) {
                clip->play(TableSprites::CLIP_CALL);
            }
        }
        return;
    }
    if (view.callButton != nullptr) {
        view.callButton->setActive(true);
        view.callButton->setScale(1.0F);
        app().tweens().cancel(*view.callButton);
        app().tweens().punchScale(*view.callButton, {0.3F, 0.3F}, CALL_PUNCH_TIME).owner(*this);
    }
    playSfxEx(Sfx::ALERT);
    showTAVinfo();
}

void GameScene::makeKAZAnnouncement(std::int32_t playerSeat) {
    announceKAZ(playerSeat);
}

void GameScene::onPlayerHitKaz() {
    if (playback || round.seats.empty()) {
        return;
    }
    playSfxEx(Sfx::ONE_CARD_CALL);
    if (Node* call = view.callBadges[0]) {
        call->setActive(true);
        if (auto* clip = call->getComponent<ClipPlayer>()) {
            clip->play(TableSprites::CLIP_CALL);
        }
    }
    if (view.callButton != nullptr) {
        view.callButton->setActive(false);
    }
    Player& me = *round.seats.front();
    me.mIsKAZdisplayed = false;
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->announceKAZ(me.mID);
    }
}

void GameScene::onCatch(std::int32_t playerSeat) {
    if (view.callButton != nullptr) {
        view.callButton->setActive(false);
    }
    if (playerSeat < 0 || playerSeat >= MAX_SEATS) {
        return;
    }
    ++(playerSeat == 0 ? mRoundFacts.catchesSuffered : mRoundFacts.catchesMade);
    if (Node* badge = view.caughtBadges[static_cast<std::size_t>(playerSeat)]) {
        badge->setActive(true);
        app().tweens().cancel(*badge);
        app().tweens().scale(*badge, {1.0F, 1.0F}, CAUGHT_SCALE_TIME).owner(*this);
        app()
            .tweens()
            .scale(*badge, {0.0F, 0.0F}, CAUGHT_SCALE_TIME)
            .delay(CAUGHT_HIDE_DELAY)
            .owner(*this);
    }
    startTask(dealNumOfCards(2, playerSeat, false, false));
}

void GameScene::showTAVinfo() {
    if (mIsTavInfoShown) {
        return;
    }
    mIsTavInfoShown = true;
    if (view.callHint != nullptr) {
        view.callHint->setActive(true);
        app().tweens().scale(*view.callHint, {1.0F, 1.0F}, HINT_SCALE_TIME).owner(*this);
    }
    invoke("hideTAVinfo", HINT_SHOW_TIME, [this] { hideTAVinfo(); });
}

void GameScene::hideTAVinfo() {
    if (view.callHint != nullptr) {
        app().tweens().scale(*view.callHint, {0.0F, 0.0F}, HINT_SCALE_TIME).owner(*this);
    }
}

}  // namespace kaz
