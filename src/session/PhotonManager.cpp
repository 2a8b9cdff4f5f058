// The session's state and its sending operations: each one is one remote call of the
// message table when connected, and without a connection either nothing or the receiving
// side that closes its step, run here at once.
#include "session/PhotonManager.h"

#include <string_view>
#include <utility>
#include <variant>

#include "cards/Constants.h"
#include "cards/Player.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "session/SessionTable.h"

namespace kaz {

namespace {

struct SessionEvents {
    Event<std::int32_t> onTurnBegan;
    Event<const SessionCall&> onCall;
};

std::string_view actionName(ACTION_CARDS action) {
    switch (action) {
        case ACTION_CARDS::None:
            return "None";
        case ACTION_CARDS::PluseTwo:
            return "PluseTwo";
        case ACTION_CARDS::PlusFour:
            return "PlusFour";
        case ACTION_CARDS::Reverse:
            return "Reverse";
        case ACTION_CARDS::Skip:
            return "Skip";
        case ACTION_CARDS::Wild:
            return "Wild";
    }
    return "None";
}

std::int32_t toInt(ACTION_CARDS action) {
    return static_cast<std::int32_t>(action);
}

}  // namespace

PhotonManager::PhotonManager(Node& node) : Component(node) {}

PhotonManager::~PhotonManager() = default;

Event<std::int32_t>& PhotonManager::onTurnBegan(App& app) {
    return app.global<SessionEvents>().onTurnBegan;
}

Event<const SessionCall&>& PhotonManager::onCall(App& app) {
    return app.global<SessionEvents>().onCall;
}

void PhotonManager::noteLocal(Msg message, const std::vector<CallValue>& args) {
    if (!isConnected()) {
        onCall(app()).raise(SessionCall{message, args, 0});
    }
}

void PhotonManager::onEnable() {
    mPauseSubscription = app().onPause.subscribe([this](bool paused) { onPause(paused); });
}

void PhotonManager::onDisable() {
    mPauseSubscription = Subscription();
}

bool PhotonManager::isConnected() const {
    return mClient != nullptr && mClient->isConnected();
}

bool PhotonManager::isMasterClient() const {
    if (isConnected()) {
        return mClient->isMasterClient();
    }
    return Constants::of(app()).PLAY_LOCAL;
}

std::size_t PhotonManager::roomMemberCount() const {
    return isConnected() && mClient->inRoom() ? mClient->members().size() : 0;
}

std::int32_t PhotonManager::roomMatchTarget() const {
    if (!isConnected() || !mClient->inRoom() || isRandomMatch()) {
        return 0;  // random tables play single rounds, whatever a room says
    }
    const Properties properties = mClient->roomProperties();
    const auto found = properties.find(MATCH_PROPERTY);
    if (found == properties.end()) {
        return 0;
    }
    const auto* target = std::get_if<std::int32_t>(&found->second);
    return target != nullptr && *target > 0 ? *target : 0;
}

bool PhotonManager::isRandomMatch() const {
    return !Constants::of(app()).PLAY_WITH_FRIENDS;
}

Player* PhotonManager::player(std::int32_t actor) const {
    return mGameComp != nullptr ? mGameComp->playerById(actor) : nullptr;
}

void PhotonManager::send(Msg message, std::vector<CallValue> args, std::int32_t targetActor) {
    const MessageRow& row = messageRow(message);
    if (!argsFit(row, args)) {
        // Never put on the wire what every receiver would drop.
        app().log("not sent: ", row.name, " does not fit its row");
        return;
    }
    // A call this device runs on itself is told as it runs (dispatch); one only for others
    // is told here.
    const bool runsHere = row.target == CallTarget::All ||
                          (row.target == CallTarget::MasterClient && mClient->isMasterClient());
    if (!runsHere) {
        const auto me = mClient->localMember();
        onCall(app()).raise(SessionCall{message, args, me != nullptr ? me->actorNumber : 0});
    }
    mClient->call(std::string(row.name), std::move(args), row.target, targetActor);
}

// --- Sending operations --------------------------------------------------------------

void PhotonManager::beforeOwnMove() {
    const auto me = isConnected() ? mClient->localMember() : nullptr;
    if (me != nullptr && me->actorNumber == mTurnActor) {
        beforeSeatMove();
    }
}

void PhotonManager::beforeSeatMove() {
    mBeforeSeatMoves.push_back({mPlaysThisTurn, mDrawsThisTurn, mWildThisTurn, mColorThisTurn});
    if (mGameComp != nullptr) {
        mGameComp->noteSeatMove();
    }
}

void PhotonManager::onCardDrop(std::int32_t playerId, std::int32_t color, std::int32_t rank,
                               std::int32_t action, std::int32_t score) {
    // This device's own card of the turn (its player's, or one the master played for a
    // seat) counts too: a card for the same turn from elsewhere is refused here.
    ++mPlaysThisTurn;
    ++mTurnMoves;
    mWildThisTurn = Constants::isWild(static_cast<ACTION_CARDS>(action));
    armAckDeadline();
    noteLocal(Msg::onCardDroppedByOtherPlayer, {playerId, color, rank, action, score});
    if (isConnected()) {
        send(Msg::onCardDroppedByOtherPlayer, {playerId, color, rank, action, score});
    }
}

void PhotonManager::onAddNewCard(std::int32_t playerID) {
    ++mDrawsThisTurn;
    armAckDeadline();
    noteLocal(Msg::onAddNewCardToPlayer, {playerID});
    if (isConnected()) {
        send(Msg::onAddNewCardToPlayer, {playerID});
    }
}

void PhotonManager::onNewCardTaken(std::int32_t playerID) {
    if (isConnected()) {
        mOwnNewCardAck = playerID;
        send(Msg::onNewCardTakenACK, {playerID});
    } else {
        onNewCardTakenACK(playerID, 0);
    }
}

void PhotonManager::onColorChanged(std::int32_t color) {
    mColorThisTurn = true;
    noteLocal(Msg::onColorChangedByPlayer, {color});
    if (isConnected()) {
        send(Msg::onColorChangedByPlayer, {color});
    }
}

void PhotonManager::ackCmdExecute(std::int32_t playerId, ACTION_CARDS action) {
    app().log("ackCmdExecute: ", playerId, " ", actionName(action));
    if (isConnected()) {
        mOwnTurnOverAck = TurnOverAck{playerId, action};
        send(Msg::onAckTurnOver, {playerId, toInt(action)});
    } else {
        onAckTurnOver(playerId, action, 0);
    }
}

void PhotonManager::askMasterToSetTurn(ACTION_CARDS lastAction) {
    if (isConnected()) {
        send(Msg::onAskMasterToSetTurn, {toInt(lastAction)});
    }
}

void PhotonManager::notifyKAZShown(std::int32_t toPlayerID) {
    if (isConnected()) {
        send(Msg::onKAZShownToPlayer, {toPlayerID});
    }
}

void PhotonManager::notifyKAZHidden(std::int32_t toPlayerID) {
    if (isConnected()) {
        send(Msg::onKazHiddenByPlayer, {toPlayerID});
    }
}

void PhotonManager::announceKAZ(std::int32_t playerId) {
    noteLocal(Msg::onKAZannouncedByPlayer, {playerId});
    if (isConnected()) {
        send(Msg::onKAZannouncedByPlayer, {playerId});
    }
}

void PhotonManager::onCatch(std::int32_t toPlayerID) {
    if (isConnected()) {
        send(Msg::onCatchToPlayer, {toPlayerID});
    }
}

void PhotonManager::reloadDeck() {
    if (isConnected()) {
        if (mClient->isMasterClient()) {
            send(Msg::onReloadDeck, {});
        }
        return;
    }
    noteLocal(Msg::onReloadDeck, {});
    onReloadDeck(0);
}

void PhotonManager::onDealComplete() {
    if (isConnected()) {
        mDealDone = true;
        send(Msg::dealACK, {mClient->localMember()});
    } else {
        dealACK(0, 0);
    }
}

void PhotonManager::sendCardCreatedAckToMaster() {
    if (isConnected()) {
        mCardsBuilt = true;
        send(Msg::cardCreatedAck, {});
    }
}

void PhotonManager::broadcastProfile(std::int32_t playerID, std::int32_t localPicID,
                                     const std::string& name, const std::string& url) {
    if (isConnected()) {
        send(Msg::onProfileInfoUpdate, {playerID, localPicID, name.substr(0, MAX_NAME_BYTES), url});
    }
}

void PhotonManager::broadcastResult(const std::vector<std::int32_t>& winOrder) {
    noteLocal(Msg::onGameResultRecvd, {winOrder});
    if (isConnected()) {
        send(Msg::onGameResultRecvd, {winOrder});
    }
}

void PhotonManager::broadcastChangeDir(std::int32_t direction) {
    noteLocal(Msg::onSetPlayDirection, {direction});
    if (isConnected() && mClient->isMasterClient()) {
        send(Msg::onSetPlayDirection, {direction});
    }
}

void PhotonManager::onBroadcastMyChat(const std::string& name, const std::string& message) {
    if (isConnected() && mClient->inRoom()) {
        send(Msg::onReceivedChatMessge,
             {name.substr(0, MAX_NAME_BYTES), message.substr(0, MAX_CHAT_BYTES),
              mClient->localMember()->actorNumber});
    }
}

void PhotonManager::onContinue() {
    // The master client runs the request at once on itself (the target says so).
    if (isConnected()) {
        mContinued = true;
        // Armed here too: this device may be the master by the time the wait runs out.
        if (!isInvoking("continueDeadline")) {
            armContinueDeadline();
        }
        send(Msg::onPlayAgainReqToMaster, {});
    }
}

void PhotonManager::onTimeOut(std::int32_t playerSeat) {
    if (mGameComp == nullptr) {
        return;
    }
    if (isConnected() && mClient->isMasterClient() && isReconnecting()) {
        // The master's own link is in doubt: the seat's card may be on its way and held
        // with it. The time-out waits until the link is sure again, unless the turn has
        // moved on or a card has come meanwhile.
        const std::uint64_t moves = mTurnMoves;
        invoke("onTimeOut", 0.25, [this, playerSeat, moves] {
            if (mGameComp != nullptr && mGameComp->curPlayerIndex() == playerSeat &&
                mTurnMoves == moves && !mGameComp->isRoundOver()) {
                onTimeOut(playerSeat);
            }
        });
        return;
    }
    if (!isConnected() || mClient->isMasterClient()) {
        mTimedOutSeat = -1;
        const auto& seats = mGameComp->seats();
        const auto me = isConnected() ? mClient->localMember() : nullptr;
        if (me != nullptr && playerSeat > 0 &&
            static_cast<std::size_t>(playerSeat) < seats.size() &&
            playerSeat == mGameComp->curPlayerIndex() && !mGameComp->isRoundOver()) {
            const Player& seat = *seats[static_cast<std::size_t>(playerSeat)];
            if (seat.mIsActive && seat.mID == mTurnActor && !mTimeOutThisTurn) {
                // Every device takes back what the seat did that this device had not seen
                // when its time ran out here: this time-out's play counts instead.
                send(Msg::onSeatTimeOut,
                     {seat.mID, static_cast<std::int32_t>(mBeforeSeatMoves.size())});
            }
        }
        mGameComp->onPlayTimeOut(playerSeat);
        return;
    }
    mTimedOutSeat = playerSeat;
    mTimedOutAt = mTurnMoves;
}

}  // namespace kaz
