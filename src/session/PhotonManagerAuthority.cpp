// The master client's authority: the turn decision, the acknowledgements it waits for,
// the catch, the play-again handshake, and the counts that complete for the members still
// there when somebody leaves or the master changes.
#include "cards/Player.h"
#include "platform/App.h"
#include "session/PhotonManager.h"
#include "session/SessionTable.h"

namespace kaz {

namespace {

constexpr double TURN_OVER_CHECK_DELAY = 0.5;
constexpr double TURN_AFTER_CATCH_DELAY = 1.0;
constexpr double CARDS_DEADLINE_GRACE = 1.0;  // after the master's own link was in doubt

}  // namespace

// --- The turn decision ---------------------------------------------------------------

void PhotonManager::setTurn(ACTION_CARDS lastAction) {
    clearTurnAcks();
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
            noteLocal(Msg::onCatchToPlayer, {current->mID});
            onCatchToPlayer(current->mID, 0);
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
        noteLocal(Msg::setNextPlayerTurn, {playerID});
        setNextPlayerTurn(playerID, 0);
    }
}

void PhotonManager::setNextPlayerTurn(std::int32_t playerID, std::int32_t /*sender*/) {
    clearTurnAcks();
    mPlaysThisTurn = 0;
    mDrawsThisTurn = 0;
    mWildThisTurn = false;
    mColorThisTurn = false;
    mBeforeSeatMoves.clear();
    mTimeOutThisTurn = false;
    cancelInvoke("ackDeadline");
    ++mTurnMoves;  // a new turn: a time-out held for the last one no longer applies
    mDealDone = false;
    mDealAcked.clear();
    Player* next = player(playerID);
    if (next == nullptr) {
        return;
    }
    mLastTurnActor = mTurnActor;
    mTurnActor = playerID;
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

bool PhotonManager::inRound(std::int32_t actor) const {
    const Player* seat = player(actor);
    if (seat == nullptr || !seat->mIsActive || mOutOfRound.contains(actor)) {
        return false;
    }
    if (!isConnected()) {
        return true;
    }
    for (const auto& member : mClient->members()) {
        if (member->actorNumber == actor) {
            return true;
        }
    }
    return false;
}

bool PhotonManager::allInRound(const std::set<std::int32_t>& acked, std::int32_t except) const {
    if (mGameComp == nullptr) {
        return false;
    }
    for (const Player* seat : mGameComp->seats()) {
        if (seat->mID != except && inRound(seat->mID) && !acked.contains(seat->mID)) {
            return false;
        }
    }
    return true;
}

void PhotonManager::clearTurnAcks() {
    mTurnOverBy.clear();
    mNewCardBy.clear();
    mOwnTurnOverAck.reset();
    mOwnNewCardAck.reset();
    mTurnOverAck = 0;
    mNewCardAck = 0;
}

void PhotonManager::dealACK(std::int32_t playerId, std::int32_t /*sender*/) {
    if (!isConnected()) {
        // Nobody else has to finish dealing: the first turn follows.
        setTurn(ACTION_CARDS::None);
        return;
    }
    ++mDealAck;
    mDealAcked.insert(playerId);
    const auto me = mClient->localMember();
    if (me != nullptr && playerId == me->actorNumber) {
        armAckDeadline();  // the master's own deal is done: the others' are due
    }
    checkDealComplete();
}

void PhotonManager::checkDealComplete() {
    if (!isConnected() || !mClient->isMasterClient() || mDealAcked.empty() ||
        mGameComp == nullptr || mGameComp->curPlayerIndex() != -1) {
        return;
    }
    if (allInRound(mDealAcked)) {
        mDealAcked.clear();
        setTurn(ACTION_CARDS::None);
    }
}

void PhotonManager::onAckTurnOver(std::int32_t /*playerID*/, ACTION_CARDS lastAction,
                                  std::int32_t sender) {
    if (!isConnected()) {
        setTurn(lastAction);
        return;
    }
    // Every device hears a turn's card before anybody's word that it was shown: a word
    // that comes first is of a turn already over. What it says of the card is not taken:
    // every device has the card on its own table.
    if (mPlaysThisTurn == 0) {
        app().log("stale turn-over ack from ", sender);
        return;
    }
    if (!mTurnOverBy.insert(sender).second) {
        return;  // each member counts once
    }
    mTurnOverAck = static_cast<std::int32_t>(mTurnOverBy.size());
    if (!mClient->isMasterClient()) {
        return;
    }
    invoke("invokeTurnOver", TURN_OVER_CHECK_DELAY, [this] { invokeTurnOver(); });
}

void PhotonManager::invokeTurnOver() {
    checkTurnAcks();
}

void PhotonManager::onNewCardTakenACK(std::int32_t playerID, std::int32_t /*sender*/) {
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
    // The word names its sender (the checks saw to that), which counts once.
    if (!mNewCardBy.insert(playerID).second) {
        return;
    }
    mNewCardAck = static_cast<std::int32_t>(mNewCardBy.size());
    if (!mClient->isMasterClient()) {
        return;
    }
    app().log("ACK ", mNewCardAck, numOfFakePlayers, " == ", mNumOfActivePlayers);
    checkTurnAcks();
}

bool PhotonManager::checkTurnAcks() {
    if (!isConnected() || !mClient->isMasterClient() || mGameComp == nullptr ||
        mGameComp->curPlayerIndex() < 0 || mGameComp->isRoundOver()) {
        return false;
    }
    app().log("", mTurnOverAck, numOfFakePlayers, " == ", mNumOfActivePlayers);
    if (mPlaysThisTurn > 0) {
        if (!allInRound(mTurnOverBy)) {
            return false;
        }
        setTurn(mGameComp->lastAction());
        return true;
    }
    // A draw with nothing played after it: the drawer's word that it passes counts too.
    if (mDrawsThisTurn > 0 && !mNewCardBy.empty() && allInRound(mNewCardBy)) {
        setTurn(ACTION_CARDS::None);
        return true;
    }
    return false;
}

void PhotonManager::onAskMasterToSetTurn(ACTION_CARDS /*lastAction*/, std::int32_t /*sender*/) {
    if (!isConnected() || !mClient->isMasterClient()) {
        app().log("im not MASTER");
        return;
    }
    app().log("im  MASTER");
    // A member saw a departure complete the count: the master looks at its own.
    checkTurnAcks();
}

// --- The acknowledgement deadline ------------------------------------------------------

void PhotonManager::armAckDeadline() {
    if (!isConnected()) {
        return;
    }
    cancelInvoke("ackDeadline");
    invoke("ackDeadline", ACK_DEADLINE, [this] { onAckDeadline(); });
}

std::vector<std::int32_t> PhotonManager::lateMembers() const {
    std::vector<std::int32_t> late;
    if (mGameComp == nullptr) {
        return late;
    }
    const auto me = mClient->localMember();
    const std::int32_t self = me != nullptr ? me->actorNumber : 0;
    const auto owes = [&](std::int32_t actor) {
        return actor != self && inRound(actor) && !mAwayMembers.contains(actor);
    };
    if (mGameComp->curPlayerIndex() < 0) {
        // The deal: due once the master's own is done.
        if (mDealAcked.contains(self)) {
            for (const Player* seat : mGameComp->seats()) {
                if (owes(seat->mID) && !mDealAcked.contains(seat->mID)) {
                    late.push_back(seat->mID);
                }
            }
        }
        return late;
    }
    if (mPlaysThisTurn > 0 && mWildThisTurn && !mColorThisTurn) {
        // The others acknowledge the colour: only its chooser is late.
        if (owes(mTurnActor)) {
            late.push_back(mTurnActor);
        }
        return late;
    }
    const std::set<std::int32_t>& acked = mPlaysThisTurn > 0 ? mTurnOverBy : mNewCardBy;
    if (mPlaysThisTurn == 0 && mDrawsThisTurn == 0) {
        return late;  // the player to move is thinking: its turn timer runs
    }
    for (const Player* seat : mGameComp->seats()) {
        // After a draw the drawer still has its turn's time to play the card or pass.
        const bool drawerThinking = mPlaysThisTurn == 0 && seat->mID == mTurnActor;
        if (!drawerThinking && owes(seat->mID) && !acked.contains(seat->mID)) {
            late.push_back(seat->mID);
        }
    }
    return late;
}

void PhotonManager::onAckDeadline() {
    if (!isConnected() || !mClient->isMasterClient() || !mGameStarted || mGameComp == nullptr ||
        mGameComp->isRoundOver()) {
        return;
    }
    if (isReconnecting()) {
        // This device's own link is in doubt: what the others sent may be held with it.
        // The wait starts again once the link is sure.
        invoke("ackDeadline", 0.25, [this] {
            if (isReconnecting()) {
                onAckDeadline();
            } else {
                armAckDeadline();
            }
        });
        return;
    }
    for (const std::int32_t actor : lateMembers()) {
        app().log("acknowledgement deadline: player ", actor, " leaves the round");
        send(Msg::onSeatLeftRound, {actor});
    }
}

void PhotonManager::onSeatLeftRound(std::int32_t playerID, std::int32_t /*sender*/) {
    if (!mGameStarted || mOutOfRound.contains(playerID) || !inRound(playerID)) {
        return;
    }
    mOutOfRound.insert(playerID);
    leaveRound(playerID);
}

void PhotonManager::leaveRound(std::int32_t actor) {
    --mNumOfActivePlayers;
    mDealAcked.erase(actor);
    if (mGameComp != nullptr) {
        mGameComp->onPlayerDisconnected(actor);
    }
    // A count that waited for the leaver completes for the members still there.
    checkDealComplete();
    // The master's role may have come here with this leave (it is told first).
    takeUpTheTurn();
}

// --- Play again ----------------------------------------------------------------------

void PhotonManager::onPlayAgainReqToMaster(std::int32_t sender) {
    app().log("onPlayAgainReqToMaster ", mIsPlayAgainSentToAll ? "True" : "False");
    // A continue counts only for a round this device has seen end (one said for the last
    // round, late, does not carry over into the next).
    if (mIsPlayAgainSentToAll || mGameComp == nullptr || !mGameComp->isRoundOver()) {
        return;
    }
    mContinuedBy.insert(sender);
    if (!isInvoking("continueDeadline")) {
        armContinueDeadline();
    }
    checkContinues();
}

void PhotonManager::checkContinues() {
    if (mIsPlayAgainSentToAll || !isConnected() || !mClient->isMasterClient() ||
        mContinuedBy.empty()) {
        return;
    }
    for (const auto& member : mClient->members()) {
        if (!mContinuedBy.contains(member->actorNumber)) {
            return;  // still reading its result screen
        }
    }
    sendPlayAgain();
}

void PhotonManager::armContinueDeadline() {
    cancelInvoke("continueDeadline");
    invoke("continueDeadline", ACK_DEADLINE, [this] { onContinueDeadline(); });
}

void PhotonManager::onContinueDeadline() {
    if (mIsPlayAgainSentToAll || !isConnected() || !mClient->isMasterClient() ||
        !mClient->inRoom() || mGameComp == nullptr || !mGameComp->isRoundOver()) {
        return;
    }
    app().log("continue deadline: the next round starts with ", mContinuedBy.size(), " of ",
              mClient->members().size(), " members continued");
    sendPlayAgain();
}

void PhotonManager::sendPlayAgain() {
    mIsPlayAgainSentToAll = true;
    mContinuedBy.clear();
    cancelInvoke("continueDeadline");
    send(Msg::onPlayAgain, {});
}

void PhotonManager::onPlayAgain(std::int32_t /*sender*/) {
    mContinuedBy.clear();
    mContinued = false;
    cancelInvoke("continueDeadline");
    mDealAcked.clear();
    mCardsCreatedBy.clear();
    mDealDone = false;
    // Armed on every device: a member that becomes the master meanwhile keeps the wait.
    mAwaitingCards = true;
    armCardsDeadline();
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

void PhotonManager::armCardsDeadline() {
    if (!isConnected()) {
        return;
    }
    cancelInvoke("cardsDeadline");
    invoke("cardsDeadline", ACK_DEADLINE, [this] { onCardsDeadline(); });
}

void PhotonManager::onCardsDeadline() {
    if (!mAwaitingCards || !isConnected() || !mClient->isMasterClient() || !mClient->inRoom()) {
        return;
    }
    if (isReconnecting()) {
        // What the others sent may be held with this device's own link: once it is sure
        // again, what it held has a moment to come in before the master looks again.
        invoke("cardsDeadline", 0.25, [this] {
            if (isReconnecting()) {
                onCardsDeadline();
            } else {
                invoke("cardsDeadline", CARDS_DEADLINE_GRACE, [this] { onCardsDeadline(); });
            }
        });
        return;
    }
    const auto me = mClient->localMember();
    const std::int32_t self = me != nullptr ? me->actorNumber : 0;
    if (!mCardsCreatedBy.contains(self)) {
        armCardsDeadline();  // this device's own cards first
        return;
    }
    std::vector<std::int32_t> late;
    for (const auto& member : mClient->members()) {
        if (member->actorNumber == self) {
            continue;
        }
        if (mAwayMembers.contains(member->actorNumber)) {
            return;  // waited for while the service keeps its place; back, it has the time again
        }
        if (!mCardsCreatedBy.contains(member->actorNumber)) {
            late.push_back(member->actorNumber);
        }
    }
    if (late.empty()) {
        return;
    }
    for (const std::int32_t actor : late) {
        app().log("play-again deadline: player ", actor, " sits the next round out");
    }
    mCardCreatedAck = 0;
    mCardsCreatedBy.clear();
    continueNewGame();
    if (mAwaitingCards) {
        return;  // the room cannot start a round (a member short)
    }
    // Every device hears these after the round's start and its card order, in this order.
    for (const std::int32_t actor : late) {
        send(Msg::onSeatLeftRound, {actor});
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
    if (mContinued) {
        send(Msg::onPlayAgainReqToMaster, {});
    }
    // So with this device's word on the open turn's card and draw: only the master hears
    // them, and a new one has none of the words the old one had.
    if (mOwnTurnOverAck) {
        send(Msg::onAckTurnOver,
             {mOwnTurnOverAck->player, static_cast<std::int32_t>(mOwnTurnOverAck->action)});
    }
    if (mOwnNewCardAck) {
        send(Msg::onNewCardTakenACK, {*mOwnNewCardAck});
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
    if (checkTurnAcks()) {
        return;  // the count was complete: the turn has moved on
    }
    if (mTimedOutSeat == seat && mTimedOutAt == mTurnMoves) {
        // Its time ran out here while the old master still had the say.
        mTimedOutSeat = -1;
        onTimeOut(seat);
    }
}

}  // namespace kaz
