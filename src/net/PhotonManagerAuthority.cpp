// The master client's authority: the turn decision, the acknowledgements it waits for,
// the catch, the play-again handshake, and the counts that complete for the members still
// there when somebody leaves or the master changes.
#include "cards/Player.h"
#include "net/PhotonManager.h"
#include "net/SessionTable.h"
#include "platform/App.h"

namespace kaz {

namespace {

constexpr double TURN_OVER_CHECK_DELAY = 0.5;
constexpr double TURN_AFTER_CATCH_DELAY = 1.0;

}  // namespace

// --- The turn decision ---------------------------------------------------------------

void PhotonManager::setTurn(ACTION_CARDS lastAction) {
    mTurnOverAck = 0;
    mNewCardAck = 0;
    if (mGameComp == nullptr) {
        return;
    }
    SessionTable& table = *mGameComp;
    if (table.curPlayerIndex() == -1) {
        // The first turn of a round is this device's own player's: seat 0.
        if (!table.seats().empty()) {
            announceTurn(table.seats().front()->mID);
        }
        return;
    }
    app().log("CARD ", static_cast<std::int32_t>(lastAction),
              " NumOfActivePlayers: ", mNumOfActivePlayers);
    const bool skipNext = lastAction == ACTION_CARDS::PluseTwo ||
                          lastAction == ACTION_CARDS::PlusFour ||
                          lastAction == ACTION_CARDS::Skip ||
                          (lastAction == ACTION_CARDS::Reverse && mNumOfActivePlayers == 2);
    Player* current = nullptr;
    for (Player* seat : table.seats()) {
        if (seat->mSeatID == table.curPlayerIndex()) {
            current = seat;
            break;
        }
    }
    if (current == nullptr) {
        return;
    }
    if (current->mIsKAZdisplayed) {
        if (isConnected()) {
            send(Msg::onCatchToPlayer, {current->mID});
        } else {
            onCatchToPlayer(current->mID);
        }
        executeNextTurn(current->mID, skipNext);
        return;
    }
    app().log("SKIP NEXT: ", skipNext ? "True" : "False");
    Player* next = table.getNextPlayer(current->mID, skipNext);
    if (next != nullptr) {
        announceTurn(next->mID);
    }
}

void PhotonManager::announceTurn(std::int32_t playerID) {
    if (isConnected()) {
        // The penalty still being dealt here is given first (the turn would give it as it
        // begins): a recycling its draws ask for then goes out before the turn, and every
        // device begins the turn on the same piles.
        if (mGameComp != nullptr) {
            mGameComp->givePenaltyNow();
        }
        send(Msg::setNextPlayerTurn, {playerID});
    } else {
        setNextPlayerTurn(playerID);
    }
}

void PhotonManager::setNextPlayerTurn(std::int32_t playerID) {
    mTurnOverAck = 0;
    mNewCardAck = 0;
    mPlaysThisTurn = 0;
    mDrawsThisTurn = 0;
    ++mTurnMoves;  // a new turn: a time-out held for the last one no longer applies
    mDealDone = false;
    mDealAcked.clear();
    Player* next = player(playerID);
    if (next == nullptr) {
        return;
    }
    mGameComp->beginTurn(next->mSeatID);
    onTurnBegan(app()).raise(playerID);
}

void PhotonManager::executeNextTurn(std::int32_t nextPlayerID, bool skipNext) {
    invoke("executeNextTurn", TURN_AFTER_CATCH_DELAY, [this, nextPlayerID, skipNext] {
        if (mGameComp == nullptr) {
            return;
        }
        if (Player* next = mGameComp->getNextPlayer(nextPlayerID, skipNext)) {
            announceTurn(next->mID);
        }
    });
}

// --- Acknowledgements ----------------------------------------------------------------

void PhotonManager::dealACK(std::int32_t playerId) {
    if (!isConnected()) {
        // Nobody else has to finish dealing: the first turn follows.
        setTurn(ACTION_CARDS::None);
        return;
    }
    ++mDealAck;
    mDealAcked.insert(playerId);
    checkDealComplete();
}

void PhotonManager::checkDealComplete() {
    if (!isConnected() || !mClient->isMasterClient() || mDealAcked.empty() ||
        mGameComp == nullptr || mGameComp->curPlayerIndex() != -1) {
        return;
    }
    if (static_cast<std::int32_t>(mDealAcked.size()) + numOfFakePlayers >= mNumOfActivePlayers) {
        mDealAcked.clear();
        setTurn(ACTION_CARDS::None);
    }
}

void PhotonManager::onAckTurnOver(std::int32_t /*playerID*/, ACTION_CARDS lastAction) {
    if (!isConnected()) {
        setTurn(lastAction);
        return;
    }
    ++mTurnOverAck;
    lastAct = lastAction;  // kept everywhere: a device that becomes the master may need it
    if (!mClient->isMasterClient()) {
        return;
    }
    app().log("", mTurnOverAck, numOfFakePlayers, " == ", mNumOfActivePlayers);
    invoke("invokeTurnOver", TURN_OVER_CHECK_DELAY, [this] { invokeTurnOver(); });
}

void PhotonManager::invokeTurnOver() {
    // At least: an acknowledgement of a turn already over (they carry no turn) that comes
    // in this one would otherwise keep the count past its mark, and the turn for ever.
    if (everyoneAcked(mTurnOverAck)) {
        setTurn(lastAct);
    }
}

void PhotonManager::onNewCardTakenACK(std::int32_t playerID) {
    if (!isConnected()) {
        setTurn(ACTION_CARDS::None);
        return;
    }
    if (mDrawsThisTurn == 0) {
        // Every device hears a draw before anybody's word that it was shown: this one is
        // of a turn already over (a time-out's draw, which the master does not wait for).
        app().log("stale new-card ack from ", playerID);
        return;
    }
    ++mNewCardAck;
    if (!mClient->isMasterClient()) {
        return;
    }
    app().log("ACK ", mNewCardAck, numOfFakePlayers, " == ", mNumOfActivePlayers);
    if (everyoneAcked(mNewCardAck)) {
        setTurn(ACTION_CARDS::None);
    }
}

void PhotonManager::onAskMasterToSetTurn(ACTION_CARDS lastAction) {
    if (!isConnected() || !mClient->isMasterClient()) {
        app().log("im not MASTER");
        return;
    }
    app().log("im  MASTER");
    app().log("", mTurnOverAck, numOfFakePlayers, " == ", mNumOfActivePlayers);
    if (mTurnOverAck > 0 || mNewCardAck > 0) {
        setTurn(lastAction);
    }
}

// --- Play again ----------------------------------------------------------------------

void PhotonManager::onPlayAgainReqToMaster() {
    app().log("onPlayAgainReqToMaster ", mIsPlayAgainSentToAll ? "True" : "False");
    if (mIsPlayAgainSentToAll) {
        return;
    }
    mIsPlayAgainSentToAll = true;
    send(Msg::onPlayAgain, {});
}

void PhotonManager::onPlayAgain() {
    mDealAcked.clear();
    mCardsCreatedBy.clear();
    mDealDone = false;
    if (mGameComp != nullptr) {
        mGameComp->resetForNewGame();
    }
}

void PhotonManager::cardCreatedAck(std::int32_t sender) {
    ++mCardCreatedAck;
    mCardsCreatedBy.insert(sender);
    checkCardsCreated();
}

void PhotonManager::checkCardsCreated() {
    if (!isConnected() || !mClient->isMasterClient() || mCardsCreatedBy.empty()) {
        return;
    }
    // Every member still in the room has built its cards (at most MIN_PLAYERS of them).
    if (mCardsCreatedBy.size() >= roomMemberCount()) {
        mCardCreatedAck = 0;
        mCardsCreatedBy.clear();
        continueNewGame();
    }
}

void PhotonManager::continueNewGame() {
    if (roomMemberCount() != static_cast<std::size_t>(MIN_PLAYERS) || !isMasterClient()) {
        return;
    }
    if (Constants::of(app()).PLAY_WITH_FRIENDS && mGameComp != nullptr) {
        mGameComp->hidePrivateRoomShareDlgEx();
    }
    cancelInvoke("startWaitTimer");
    onWaitTimeOut();
}

// --- Master change -------------------------------------------------------------------

void PhotonManager::onMasterChanged() {
    if (!isConnected()) {
        return;
    }
    app().log("OnMasterClientSwitched: ", mClient->isMasterClient() ? "me" : "other");
    // Acknowledgements that went to the old master are lost with it: say them again to
    // the new one, which counts each member once.
    if (mDealDone) {
        send(Msg::dealACK, {mClient->localMember()});
    }
    if (mCardsBuilt) {
        send(Msg::cardCreatedAck, {});
    }
    if (mClient->isMasterClient() && mAwaitingOrder && mGameComp != nullptr) {
        // The old master left before it sent the round's card order.
        send(Msg::setCardIndices, {mGameComp->getShuffledCardIndices()});
    }
    if (mClient->isMasterClient() && mGameComp != nullptr && mGameComp->isRoundOver()) {
        // The old master's result may have gone with it.
        mGameComp->announceOwedResult();
    }
    // The turn is taken up once the leave this change comes with has been taken in (the
    // member's leave follows at once): every other device hears that leave before any
    // call of this one, and a leaver that held the turn is handled the same way there.
}

void PhotonManager::takeUpTheTurn() {
    if (!isConnected() || !mClient->isMasterClient() || mGameComp == nullptr || !mGameStarted) {
        return;
    }
    SessionTable& table = *mGameComp;
    const std::int32_t seat = table.curPlayerIndex();
    const auto& seats = table.seats();
    if (seat < 0 || static_cast<std::size_t>(seat) >= seats.size() || table.isRoundOver()) {
        return;
    }
    if (!seats[static_cast<std::size_t>(seat)]->mIsActive) {
        // The seat left while the old master was away: nobody moved its turn on.
        setTurn(table.lastAction());
        return;
    }
    if (mTurnOverAck > 0 && everyoneAcked(mTurnOverAck)) {
        setTurn(lastAct);
        return;
    }
    if (mNewCardAck > 0 && everyoneAcked(mNewCardAck)) {
        setTurn(ACTION_CARDS::None);
        return;
    }
    if (mTimedOutSeat == seat && mTimedOutAt == mTurnMoves) {
        // Its time ran out here while the old master still had the say.
        mTimedOutSeat = -1;
        onTimeOut(seat);
    }
}

}  // namespace kaz
