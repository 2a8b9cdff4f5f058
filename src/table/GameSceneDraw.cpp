// Drawing: the local player's tap on the draw pile, whether the turn goes on after the
// draw, another device's draw, and the recycling of the discard pile into the draw pile.
#include <algorithm>
#include <vector>

#include "cards/Card.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "session/PhotonManager.h"
#include "table/GameScene.h"
#include "table/NodeMoves.h"

namespace kaz {

namespace {

constexpr double DRAW_DECIDE_DELAY = 0.8;
constexpr double OTHER_DRAW_ACK_DELAY = 0.5;
constexpr float RECYCLE_MOVE_TIME = 0.2F;
constexpr float RECYCLE_TILT = -60.0F;

}  // namespace

void GameScene::onPlayerDeckTap() {
    // A time-out has already ended this turn, or is about to.
    if (playback || round.turn != 0 || round.timedOut || round.seats.empty() ||
        (mPhotonMgr != nullptr && (mPhotonMgr->isReconnecting() || !mPhotonMgr->ownMovesOpen()))) {
        return;
    }
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->beforeOwnMove();
    }
    Player& me = *round.seats.front();
    if (me.mCards.size() == 2) {
        if (view.callButton != nullptr) {
            view.callButton->setActive(false);
        }
        me.mIsKAZdisplayed = false;
        if (mPhotonMgr != nullptr) {
            mPhotonMgr->notifyKAZHidden(me.mID);
        }
    }
    enableDeck(false);
    round.cardMoving = true;
    givePenaltyNow();
    const bool drew = onAddNewCard(0);
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->onAddNewCard(me.mID);
    }
    if (view.drawHint != nullptr) {
        view.drawHint->setActive(false);
    }
    if (drew) {
        invoke("onNewCardTakenByPlayer", DRAW_DECIDE_DELAY, [this] { onNewCardTakenByPlayer(); });
    } else {
        // Both piles are empty: a draw that took nothing leaves nothing new to play.
        invoke("onNewCardTakenByPlayer", DRAW_DECIDE_DELAY, [this] { passTurnAfterDraw(); });
    }
}

void GameScene::passTurnAfterDraw() {
    if (round.turn != 0 || round.cardTapped || round.timedOut || round.seats.empty()) {
        return;
    }
    stopTimer(0);
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->onNewCardTaken(round.seats.front()->mID);
    }
    round.ownMoveDone = true;
}

void GameScene::onNewCardTakenByPlayer() {
    // The player may have played a lit card during the draw, or the time may have run out
    // meanwhile: that move already ended the turn.
    if (round.turn != 0 || round.cardTapped || round.timedOut || round.seats.empty()) {
        return;
    }
    Player& me = *round.seats.front();
    if (mKAZ.getDropCard(me.mCards, round.rank, round.color) == nullptr) {
        app().log("drop card null");
        passTurnAfterDraw();
        return;
    }
    app().log("drop card not null");
    const std::vector<Card*> droppable =
        mKAZ.getDroppableCardList(me.mCards, round.rank, round.color);
    highlightDropableCards(me, droppable);
    if (me.mCards.size() == 2 && (droppable.size() == 1 || droppable.size() == 2)) {
        invoke("showAnnounceKAZ", 0.2, [this] { showAnnounceKAZ(); });
    }
}

void GameScene::showTakeFromDeck() {
    if (view.drawHint != nullptr) {
        view.drawHint->setActive(true);
    }
}

void GameScene::onOtherPlayerDeckTap(std::int32_t whichPlayer) {
    givePenaltyNow();
    onAddNewCard(whichPlayer);
    invokeInTurn("notifyCardTaken", OTHER_DRAW_ACK_DELAY, [this] { notifyCardTaken(); });
}

void GameScene::notifyCardTaken() {
    if (mPhotonMgr != nullptr && !round.seats.empty()) {
        mPhotonMgr->onNewCardTaken(round.seats.front()->mID);
    }
}

Task GameScene::onDeckEmpty() {
    // Which cards go back is settled when the recycling starts, and they move into the
    // pile at once: a card played while the recycled ones are still on their way (a device
    // that hears the recycling and the next card together, after a stall) stays on the
    // discard pile, as it does on every other device.
    std::vector<Card*> recycled;
    // The cards older than the newest two when the draw asked for it: a card played since
    // (heard before the master's call) stays.
    std::size_t older = round.discards.size();
    if (round.recycleMark >= 0) {
        older = std::min(older, static_cast<std::size_t>(round.recycleMark));
    }
    round.recycleMark = -1;
    std::size_t count = older > RECYCLE_KEEP ? older - RECYCLE_KEEP : 0;
    while (count-- > 0 && round.discards.size() > RECYCLE_KEEP) {
        Card* card = round.discards.front();
        round.discards.erase(round.discards.begin());
        round.drawPile.insert(round.drawPile.begin(), card);
        recycled.push_back(card);
    }
    // Then they are shown going back, one a frame.
    for (Card* card : recycled) {
        if (std::find(round.drawPile.begin(), round.drawPile.end(), card) == round.drawPile.end()) {
            continue;  // drawn again meanwhile, or the round is over
        }
        Node& cardNode = card->node();
        if (view.cardRoot != nullptr) {
            cardNode.setParent(*view.cardRoot);
            cardNode.setAsFirstSibling();
            cardNode.setPosition({0.0F, 0.0F});
        }
        card->turnUpCard(false);
        app().tweens().cancel(cardNode);
        app().tweens().rotate(cardNode, {0.0F, 0.0F, RECYCLE_TILT}, RECYCLE_MOVE_TIME);
        Node* pile = view.cardRoot;
        const Vec2 pilePlace = view.cardRoot != nullptr && view.drawPile != nullptr
                                   ? positionIn(*view.cardRoot, *view.drawPile)
                                   : Vec2{};
        app()
            .tweens()
            .move(cardNode, pilePlace, RECYCLE_MOVE_TIME)
            .owner(*this)
            .onComplete([&cardNode, pile] {
                // Back in the pile, unless it was drawn again meanwhile.
                if (cardNode.parent() == pile) {
                    cardNode.setActive(false);
                }
            });
        co_await nextFrame();
    }
}

}  // namespace kaz
