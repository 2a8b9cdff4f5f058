// The table's side of a turn: its start for the local player, a computer player or a
// person on another device, the next seat in the direction of play, the report that a
// move is done, the turn timers and what a time-out does.
#include <algorithm>
#include <string>

#include "cards/Card.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/widgets/Button.h"
#include "session/PhotonManager.h"
#include "table/GameScene.h"
#include "table/Timer.h"

namespace kaz {

namespace {

// Pause between a computer player's draw and its second look at the hand.
constexpr double AI_DRAW_WAIT = 0.7;
// Pause between the card drawn on a time-out and the passing of the turn.
constexpr double TIME_OUT_PASS_DELAY = 0.8;

}  // namespace

void GameScene::setTurn() {
    if (round.gameEnded || seatPlayer(round.turn) == nullptr) {
        return;
    }
    stopTimerForOthers(round.turn);
    startTimer(round.turn);
    if (round.turn == 0) {
        onMyTurn();
    } else {
        onAiTurn();
        dehighlightPlayerCards();
    }
    for (std::int32_t i = 0; i < MAX_SEATS; ++i) {
        if (Node* glow = view.profileGlows[static_cast<std::size_t>(i)]) {
            glow->setActive(i == round.turn);
        }
    }
}

void GameScene::onMyTurn() {
    round.timedOut = false;
    round.ownMoveDone = false;
    round.cardTapped = false;
    if (view.drawPileTap != nullptr) {
        view.drawPileTap->setAsLastSibling();
    }
    enableDeck(true);
    Player& me = *round.seats.front();
    const std::vector<Card*> droppable =
        mKAZ.getDroppableCardList(me.mCards, round.rank, round.color);
    highlightDropableCards(me, droppable);
    if (droppable.empty() && !round.discards.empty()) {
        invoke("showTakeFromDeck", 0.0, [this] { showTakeFromDeck(); });
    }
    if (me.mCards.size() == 2 && (droppable.size() == 1 || droppable.size() == 2)) {
        invoke("showAnnounceKAZ", 0.1, [this] { showAnnounceKAZ(); });
    }
}

void GameScene::onAiTurn() {
    Player* player = seatPlayer(round.turn);
    if (player == nullptr || player->mIsRealSeat) {
        return;
    }
    enableDeck(false);
    if (view.drawHint != nullptr) {
        view.drawHint->setActive(false);
    }
    startTask(playAI(player));
}

void GameScene::noteComputerDrop(const Player& player, const Card& card) {
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->noteLocal(Msg::onCardDroppedByOtherPlayer,
                              {player.mID, static_cast<std::int32_t>(card.COLOR), card.RANK,
                               static_cast<std::int32_t>(card.ACTION), card.SCORE});
    }
}

void GameScene::noteComputerCall(const Player& player) {
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->noteLocal(Msg::onKAZannouncedByPlayer, {player.mID});
    }
}

Task GameScene::playAI(Player* player) {
    co_await wait(AI_THINK_TIMES[app().random().below(AI_THINK_TIMES.size())]);
    const std::int32_t seat = player->mSeatID;
    Card* card = mKAZ.getDropCard(player->mCards, round.rank, round.color);
    if (card != nullptr) {
        card->turnUpCard(true);
        if (player->mCards.size() == 2) {
            announceKAZ(seat);
            noteComputerCall(*player);
        }
        noteComputerDrop(*player, *card);
        dropACard(seat, *card);
        co_return;
    }
    app().log("AI cardToDrop == null");
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->noteLocal(Msg::onAddNewCardToPlayer, {player->mID});
    }
    onAddNewCard(seat);
    co_await wait(AI_DRAW_WAIT);
    card = mKAZ.getDropCard(player->mCards, round.rank, round.color);
    if (card != nullptr) {
        if (player->mCards.size() == 2) {
            announceKAZ(seat);
            noteComputerCall(*player);
        }
        card->turnUpCard(true);
        noteComputerDrop(*player, *card);
        dropACard(seat, *card);
        co_return;
    }
    stopTimer(seat);
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->onNewCardTaken(player->mID);
    }
}

Player* GameScene::getNextPlayerEx(std::int32_t curPlayerID, bool /*skipNext*/) {
    const Player* current = round.playerById(curPlayerID);
    if (current == nullptr) {
        return nullptr;
    }
    const std::int32_t i = round.positionAfter(static_cast<std::int32_t>(
        std::find(round.seats.begin(), round.seats.end(), current) - round.seats.begin()));
    app().log("playerIndex: ", i);
    return round.seats[static_cast<std::size_t>(i)];
}

Player* GameScene::getNextPlayer(std::int32_t curPlayerID, bool skipNext) {
    if (playerById(curPlayerID) == nullptr) {
        return nullptr;
    }
    std::string order("order: ");
    for (const Player* player : round.seats) {
        order += std::to_string(player->mID);
        order += ' ';
    }
    app().log(order);
    return round.nextPlayer(
        curPlayerID, skipNext, [this](std::int32_t position, std::int32_t step) {
            app().log("playerIndex: ", position);
            if (step == 1) {
                const Player& next = *round.seats[static_cast<std::size_t>(position)];
                app().log("NextPlayer: ", next.mID,
                          " isActive: ", next.mIsActive ? "True" : "False");
            }
        });
}

void GameScene::setTurnOver(std::int32_t playerSeat, bool /*isSkipNextPlayer*/) {
    app().log("setTurnOver");
    Player* player = seatPlayer(playerSeat);
    if (player == nullptr) {
        return;
    }
    if (player->mCards.empty()) {
        invoke("onGameOver", 1.0, [this] { onGameOver(); });
        return;
    }
    hideAllPassButtons();
    if (mPhotonMgr != nullptr && !round.turnOverHere) {
        mPhotonMgr->ackCmdExecute(player->mID, round.lastAction);
    }
}

void GameScene::setTurnFinish() {
    setTurnOver(round.turn, false);
}

void GameScene::startTimer(std::int32_t playerSeat) {
    if (playerSeat >= 0 && playerSeat < MAX_SEATS) {
        if (Timer* timer = view.timers[static_cast<std::size_t>(playerSeat)]) {
            timer->startTimer();
        }
    }
}

void GameScene::stopTimer(std::int32_t whichPlayer) {
    if (whichPlayer >= 0 && whichPlayer < MAX_SEATS) {
        if (Timer* timer = view.timers[static_cast<std::size_t>(whichPlayer)]) {
            timer->stopTimer();
        }
    }
}

void GameScene::stopTimerForOthers(std::int32_t curIndex) {
    for (std::int32_t i = 0; i < MAX_SEATS; ++i) {
        if (i != curIndex) {
            stopTimer(i);
        }
    }
}

void GameScene::dehighlightPlayerCards() {
    if (round.seats.empty()) {
        return;
    }
    for (Card* card : round.seats.front()->mCards) {
        // Bright but no longer tappable.
        card->enable();
        card->mIsTappable = false;
    }
}

// Cards are compared by pointer, so the list must come from this same hand. An empty list disables
// the whole hand.
void GameScene::highlightDropableCards(Player& player, const std::vector<Card*>& droppableCards) {
    for (Card* card : player.mCards) {
        if (std::find(droppableCards.begin(), droppableCards.end(), card) != droppableCards.end()) {
            card->enable();
        } else {
            card->disable();
        }
    }
}

void GameScene::onPlayTimerAboutToEnd(std::int32_t /*id*/) {
    enableDeck(false);
    round.timedOut = true;
}

void GameScene::onPlayTimeOutEx(std::int32_t playerSeat) {
    round.timedOut = true;
    if (view.drawHint != nullptr) {
        view.drawHint->setActive(false);
    }
    if (view.callButton != nullptr) {
        // The call button held down as the time runs out is the player's call: its tap
        // would complete on the release, after the button has gone, and the card the
        // time-out plays would be caught.
        const auto* call = view.callButton->getComponent<Button>();
        if (playerSeat == 0 && view.callButton->activeInHierarchy() && call != nullptr &&
            call->pressed()) {
            onPlayerHitKaz();
        }
        view.callButton->setActive(false);
    }
    stopTimer(playerSeat);
    app().log("onPlayTimeOutEx");
    if (!round.cardMoving && mPhotonMgr != nullptr) {
        mPhotonMgr->onTimeOut(playerSeat);
    }
}

void GameScene::onPlayTimeOut(std::int32_t playerID) {
    if (view.drawHint != nullptr) {
        view.drawHint->setActive(false);
    }
    if (round.gameEnded) {
        return;
    }
    stopTimer(playerID);
    Player* current = seatPlayer(round.turn);
    if (current == nullptr) {
        return;
    }
    if (!current->mIsActive) {
        if (mPhotonMgr != nullptr && mPhotonMgr->isMasterClient()) {
            mPhotonMgr->setTurn(round.lastAction);
        }
        return;
    }
    if (round.turn == 0 && Constants::isWild(round.lastAction)) {
        onColorSelected(app().random().range(0, 4));
        app().log("onPlayTimeOut: 1");
        return;
    }
    app().log("onPlayTimeOut: ", playerID);
    Player* timedOut = seatPlayer(playerID);
    Card* card =
        timedOut == nullptr ? nullptr : mKAZ.getDropCard(timedOut->mCards, round.rank, round.color);
    if (card != nullptr) {
        app().log("onPlayTimeOut: 2");
        if (card->ACTION == ACTION_CARDS::None) {
            dropACard(round.turn, *card);
            if (mPhotonMgr != nullptr) {
                mPhotonMgr->onCardDrop(current->mID, static_cast<std::int32_t>(card->COLOR),
                                       card->RANK, static_cast<std::int32_t>(card->ACTION),
                                       card->SCORE);
            }
            app().log("onPlayTimeOut: 21");
            return;
        }
        app().log("onPlayTimeOut: 22");
    } else {
        app().log("onPlayTimeOut: 3");
    }
    onAddNewCard(round.turn);
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->onAddNewCard(current->mID);
        mPhotonMgr->mNewCardAck = 0;
    }
    if (view.drawHint != nullptr) {
        view.drawHint->setActive(false);
    }
    // The pass is of this turn only: the members' words on the draw may complete the
    // master's count first, and the turn they move on is not passed again.
    invokeInTurn("invokeSetTurnOnTimeout", TIME_OUT_PASS_DELAY,
                 [this] { invokeSetTurnOnTimeout(); });
}

void GameScene::invokeSetTurnOnTimeout() {
    round.lastAction = ACTION_CARDS::None;
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->setTurn(ACTION_CARDS::None);
    }
}

void GameScene::onPassByplayer() {
    if (playback) {
        return;
    }
    if (view.passButtons[0] != nullptr) {
        view.passButtons[0]->setActive(false);
    }
    setTurnOver(0, false);
}

void GameScene::hideAllPassButtons() {
    for (Node* button : view.passButtons) {
        if (button != nullptr) {
            button->setActive(false);
        }
    }
}

}  // namespace kaz
