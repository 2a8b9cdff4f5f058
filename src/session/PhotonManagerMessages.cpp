// Receiving: every remote call is checked against its row of the message table and
// against this device's own table before a handler sees it; then one handler per message.
#include <algorithm>
#include <variant>

#include "cards/Card.h"
#include "cards/Player.h"
#include "platform/App.h"
#include "session/PhotonManager.h"
#include "session/SessionChat.h"
#include "session/SessionTable.h"

namespace kaz {

// What the checks read: the room from the client, the seats and the turn from the table.
class PhotonManager::Checks final : public CallContext {
public:
    explicit Checks(const PhotonManager& session) : mSession(session) {}

    [[nodiscard]] bool isSeated(std::int32_t actor) const override {
        return mSession.player(actor) != nullptr;
    }
    [[nodiscard]] bool isRoomMember(std::int32_t actor) const override {
        if (mSession.mClient == nullptr) {
            return false;
        }
        for (const auto& member : mSession.mClient->members()) {
            if (member->actorNumber == actor) {
                return true;
            }
        }
        return false;
    }
    [[nodiscard]] std::int32_t masterActor() const override {
        const auto master =
            mSession.mClient != nullptr ? mSession.mClient->masterClient() : nullptr;
        return master != nullptr ? master->actorNumber : 0;
    }
    [[nodiscard]] std::int32_t turnActor() const override {
        const SessionTable* table = mSession.mGameComp;
        if (table == nullptr) {
            return 0;
        }
        const std::int32_t seat = table->curPlayerIndex();
        const auto& seats = table->seats();
        if (seat < 0 || static_cast<std::size_t>(seat) >= seats.size()) {
            return 0;
        }
        return seats[static_cast<std::size_t>(seat)]->mID;
    }

private:
    const PhotonManager& mSession;
};

namespace {

std::int32_t intArg(const RemoteCall& call, std::size_t i) {
    return std::get<std::int32_t>(call.args[i]);
}

ACTION_CARDS actionArg(const RemoteCall& call, std::size_t i) {
    return static_cast<ACTION_CARDS>(intArg(call, i));
}

}  // namespace

void PhotonManager::onRemoteCall(const RemoteCall& call) {
    SessionFigures& figures = app().global<SessionFigures>();
    ++figures.receivedCalls;
    const MessageRow* row = findMessage(call.method);
    std::string why;
    if (row == nullptr) {
        why = "unknown message";
    } else if (const auto misfit = checkCall(*row, call, Checks(*this))) {
        why = *misfit;
    } else {
        why = refusal(call, *row);
    }
    if (!why.empty()) {
        ++figures.droppedCalls;
        app().log("dropped call ", call.method.substr(0, 40), " from ", call.sender, ": ", why);
        return;
    }
    dispatch(*row, call);
}

// What the table itself rules out: a start while the hands hold cards; a move must come in
// the turn of the player it names, and a played card must be in that hand and playable on
// this table.
std::string PhotonManager::refusal(const RemoteCall& call, const MessageRow& row) const {
    // A start comes before each round, once the hands are empty: one that came while they
    // hold their cards would seat the players afresh and lose those cards from the table.
    if (row.id == Msg::onWaitTimeOver && mGameComp != nullptr) {
        const auto& seats = mGameComp->seats();
        if (std::any_of(seats.begin(), seats.end(), [](const Player* seat) {
                return seat != nullptr && !seat->mCards.empty();
            })) {
            return "the hands still hold their cards";
        }
    }
    if (row.id == Msg::onColorChangedByPlayer) {
        return colourRefusal(call);
    }
    if (row.id == Msg::onAckTurnOver) {
        // Its own player, or the player whose turn (or the turn before) it acknowledges.
        const std::int32_t named = intArg(call, 0);
        return named == call.sender || named == mTurnActor || named == mLastTurnActor
                   ? ""
                   : "acknowledges a turn of neither its sender nor a player who had one";
    }
    if (row.id != Msg::onCardDroppedByOtherPlayer && row.id != Msg::onAddNewCardToPlayer) {
        return "";
    }
    const std::int32_t actor = intArg(call, 0);
    if (actor != Checks(*this).turnActor()) {
        return "not that player's turn";
    }
    if (mTimeOutThisTurn && call.sender == actor) {
        return "the master played this turn's time-out for the seat";
    }
    if (row.id == Msg::onAddNewCardToPlayer) {
        return "";
    }
    if (mPlaysThisTurn > 0) {
        return "a card was played in this turn already";
    }
    const Player* mover = player(actor);
    Card* card = mover->getCard(static_cast<CARD_COLORS>(intArg(call, 1)), intArg(call, 2),
                                actionArg(call, 3), intArg(call, 4));
    if (card == nullptr) {
        return "card not in that hand";
    }
    if (!mGameComp->isPlayable(*card)) {
        return "card cannot be played now";
    }
    return "";
}

// A colour counts only after a wild card of this turn, once, from the player who played it
// (or from the master, choosing for a seat that no person plays).
std::string PhotonManager::colourRefusal(const RemoteCall& call) const {
    if (!mWildThisTurn) {
        return "no wild card in this turn";
    }
    if (mColorThisTurn) {
        return "the colour of this turn's wild card was chosen already";
    }
    const Player* chooser = player(mTurnActor);
    if (call.sender == mTurnActor) {
        return "";
    }
    const bool fromMaster = call.sender == Checks(*this).masterActor();
    return fromMaster && chooser != nullptr && !chooser->mIsRealSeat
               ? ""
               : "sender did not play the wild card";
}

namespace {

// A checked argument as its handler takes it.
template <Arg K>
ArgType<K> argAs(const CallValue& value) {
    if constexpr (K == Arg::Member) {
        return std::get<std::shared_ptr<RoomMember>>(value)->actorNumber;
    } else if constexpr (K == Arg::Action) {
        return static_cast<ACTION_CARDS>(std::get<std::int32_t>(value));
    } else {
        return std::get<std::remove_cvref_t<ArgType<K>>>(value);
    }
}

template <Arg... Kinds, std::size_t... I>
void runHandler(PhotonManager& session,
                void (PhotonManager::*handler)(ArgType<Kinds>..., std::int32_t),
                const RemoteCall& call, std::index_sequence<I...> /*places*/) {
    (session.*handler)(argAs<Kinds>(call.args[I])..., call.sender);
}

// Runs a checked call's handler with its arguments and its sender.
template <Arg... Kinds>
void runHandler(PhotonManager& session,
                void (PhotonManager::*handler)(ArgType<Kinds>..., std::int32_t),
                const RemoteCall& call) {
    runHandler<Kinds...>(session, handler, call, std::index_sequence_for<decltype(Kinds)...>{});
}

}  // namespace

void PhotonManager::dispatch(const MessageRow& row, const RemoteCall& call) {
    using enum Arg;
    onCall(app()).raise(SessionCall{row.id, call.args, call.sender});
    switch (row.id) {
#define KAZ_MESSAGE_DISPATCH(name, number, target, from, ...)       \
    case Msg::name:                                                 \
        runHandler<__VA_ARGS__>(*this, &PhotonManager::name, call); \
        break;
        KAZ_MESSAGES(KAZ_MESSAGE_DISPATCH)
#undef KAZ_MESSAGE_DISPATCH
    }
}

// --- Handlers ------------------------------------------------------------------------

void PhotonManager::onWaitTimeOver(std::int32_t /*sender*/) {
    mGameStarted = true;
    cancelInvoke("mainTimer");
    mCardsBuilt = false;
    mAwaitingCards = false;
    cancelInvoke("cardsDeadline");
    const auto members =
        mClient != nullptr ? mClient->members() : std::vector<std::shared_ptr<RoomMember>>{};
    if (static_cast<std::int32_t>(members.size()) < MIN_PLAYERS || mGameComp == nullptr) {
        return;
    }
    mNumOfActivePlayers = static_cast<std::int32_t>(members.size());
    mOutOfRound.clear();  // a new round: every member takes part again
    mTurnActor = 0;
    mLastTurnActor = 0;
    mAwaitingOrder = true;
    mGameComp->updateJoinedPlayers(members);
    if (mClient->isMasterClient()) {
        send(Msg::setCardIndices, {mGameComp->getShuffledCardIndices()});
    }
}

void PhotonManager::onLeaveRoom(std::int32_t /*sender*/) {
    disconnect();
}

void PhotonManager::setCardIndices(const std::vector<std::int32_t>& indices,
                                   std::int32_t /*sender*/) {
    if (isConnected()) {
        mClient->setBackgroundKeepAlive(KEEP_ALIVE_DEAL);
    }
    if (!mAwaitingOrder || mGameComp == nullptr) {
        return;  // a round deals once
    }
    mAwaitingOrder = false;
    mGameComp->updateCardIndices(indices);
}

void PhotonManager::onCardDroppedByOtherPlayer(std::int32_t playerId, std::int32_t color,
                                               std::int32_t rank, ACTION_CARDS action,
                                               std::int32_t score, std::int32_t sender) {
    Player* mover = player(playerId);
    if (mover == nullptr) {
        return;
    }
    Card* card = mover->getCard(static_cast<CARD_COLORS>(color), rank, action, score);
    if (card == nullptr) {
        return;
    }
    if (sender == playerId) {
        beforeSeatMove();
    }
    ++mPlaysThisTurn;
    ++mTurnMoves;
    mWildThisTurn = Constants::isWild(action);
    armAckDeadline();
    mGameComp->playCardOfOther(mover->mSeatID, *card);
}

void PhotonManager::onAddNewCardToPlayer(std::int32_t playerID, std::int32_t sender) {
    if (sender == playerID) {
        beforeSeatMove();
    }
    ++mDrawsThisTurn;
    armAckDeadline();
    if (Player* drawer = player(playerID)) {
        mGameComp->onOtherPlayerDeckTap(drawer->mSeatID);
    }
}

void PhotonManager::onSeatTimeOut(std::int32_t playerID, std::int32_t seenMoves,
                                  std::int32_t /*sender*/) {
    if (playerID != mTurnActor || mTimeOutThisTurn) {
        return;
    }
    mTimeOutThisTurn = true;
    const auto kept = static_cast<std::size_t>(seenMoves);
    if (kept >= mBeforeSeatMoves.size()) {
        return;  // the master saw every move the seat made here
    }
    // Moves of the seat that crossed the master's time-out: the master's play counts.
    app().log("time-out of player ", playerID, ": its moves after ", seenMoves, " taken back");
    const TurnCounts before = mBeforeSeatMoves[kept];
    mBeforeSeatMoves.resize(kept);
    mPlaysThisTurn = before.plays;
    mDrawsThisTurn = before.draws;
    mWildThisTurn = before.wild;
    mColorThisTurn = before.colour;
    clearTurnAcks();
    ++mTurnMoves;
    if (mGameComp != nullptr) {
        mGameComp->takeBackSeatMoves(kept);
    }
}

void PhotonManager::onColorChangedByPlayer(std::int32_t color, std::int32_t /*sender*/) {
    app().log("onColorChangedByPlayer ******");
    mColorThisTurn = true;
    if (mGameComp != nullptr) {
        mGameComp->onColorChangedByOther(color);
    }
}

void PhotonManager::onCatchToPlayer(std::int32_t playerID, std::int32_t /*sender*/) {
    app().log("onCatchToPlayer");
    Player* caught = player(playerID);
    if (caught == nullptr) {
        return;
    }
    caught->mIsKAZdisplayed = false;
    mGameComp->onCatch(caught->mSeatID);
}

void PhotonManager::onKAZShownToPlayer(std::int32_t playerID, std::int32_t /*sender*/) {
    if (Player* shown = player(playerID)) {
        shown->mIsKAZdisplayed = true;
    }
}

void PhotonManager::onKazHiddenByPlayer(std::int32_t playerID, std::int32_t /*sender*/) {
    if (Player* hidden = player(playerID)) {
        hidden->mIsKAZdisplayed = false;
    }
}

void PhotonManager::onKAZannouncedByPlayer(std::int32_t playerID, std::int32_t /*sender*/) {
    if (Player* caller = player(playerID)) {
        mGameComp->makeKAZAnnouncement(caller->mSeatID);
        caller->mIsKAZdisplayed = false;
    }
}

void PhotonManager::onReloadDeck(std::int32_t /*sender*/) {
    if (mGameComp != nullptr) {
        mGameComp->reloadDrawPile();
    }
}

void PhotonManager::onGameResultRecvd(const std::vector<std::int32_t>& arr,
                                      std::int32_t /*sender*/) {
    if (mGameComp != nullptr) {
        mGameComp->showResult(arr);
    }
}

void PhotonManager::onProfileInfoUpdate(std::int32_t playerID, std::int32_t localPicId,
                                        const std::string& name, const std::string& url,
                                        std::int32_t /*sender*/) {
    if (mGameComp != nullptr) {
        mGameComp->updateProfileInfo(playerID, localPicId, name, url);
    }
}

void PhotonManager::onReceivedChatMessge(const std::string& name, const std::string& message,
                                         std::int32_t /*id*/, std::int32_t /*sender*/) {
    if (mChat != nullptr) {
        mChat->onChatFrom(name, message);
    }
}

void PhotonManager::onSetPlayDirection(std::int32_t direction, std::int32_t /*sender*/) {
    if (mGameComp != nullptr) {
        mGameComp->setPlayDirection(direction);
    }
}

}  // namespace kaz
