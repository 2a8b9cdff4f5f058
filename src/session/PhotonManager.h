// The session of a table: it connects to the multiplayer service, finds or creates a room,
// waits for it to fill and starts the networked game; it relays every move between the
// devices of the room, and on the master client it turns the devices' acknowledgements
// into whose turn comes next. It calls back into its table through `SessionTable`.
//
// A game against computer players runs without a connection: the session seats the person
// and the computer players, shuffles, and every sending operation that closes a step of a
// turn runs its receiving side here at once, so the local game and the online game share
// one flow. A multiplayer client is made only when a connection is wanted (the online
// modes).
//
// Every remote call is declared once in session/Messages.h. A received call is checked against
// its row and against this device's own table (who may send it, whose turn it is, whether
// the card is in the hand and may be played) before any game code sees it; a call that
// does not fit is dropped with one log line and counted in `SessionFigures`.
//
// The flows live in files of their own: PhotonManager.cpp (state, sending), ...Rooms.cpp
// (connection, matchmaking, rooms, timers, failures), ...Messages.cpp (receiving and the
// checks), ...Authority.cpp (acknowledgements and the master's decisions) and
// ...Offline.cpp (the computer game).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cards/Constants.h"
#include "platform/Component.h"
#include "platform/Event.h"
#include "platform/mp/MultiplayerClient.h"
#include "platform/mp/RoomMember.h"
#include "session/Messages.h"

namespace kaz {

class SessionChat;
class SessionTable;
struct Player;

// One call of the round as this device saw it: one it ran (received, or run on itself),
// one it sent to others only, or a step of a computer game. Raised for whoever keeps the
// round (a replay), with the sender's actor number (0: a step the device ran on itself).
struct SessionCall {
    Msg message;
    const std::vector<CallValue>& args;
    std::int32_t sender = 0;
};

// What the sessions of an app have seen of remote calls, for tools and tests.
struct SessionFigures {
    std::uint64_t receivedCalls = 0;
    std::uint64_t droppedCalls = 0;
};

class PhotonManager : public Component {
public:
    static constexpr const char* GAME_VERSION = "v2.3";
    static constexpr const char* ROOM_PROPERTY = "KAZ";
    static constexpr const char* REAL_PLAYER_PROPERTY = "isRealPlayer";
    // A private room's match target, set by its creator (absent: single rounds).
    static constexpr const char* MATCH_PROPERTY = "matchTarget";
    static constexpr const char* RANDOM_ROOM_PREFIX = "CBRoom";
    static constexpr int RESEND_LIMIT = 5;
    static constexpr double KEEP_ALIVE_DEAL = 30.0;
    static constexpr double KEEP_ALIVE_RESUMED = 60.0;
    // Game seconds the master waits, after a move of the turn (a card played, a card drawn,
    // its own deal done), for a member still in the round to acknowledge it; then that
    // member's seat leaves the round, as a departure does, on every device. As long as a
    // whole turn: a device that hears a step shows it within a few seconds (a draw four,
    // the longest, deals four cards half a second apart), a link that carries nothing for
    // 10 s is cut by the service, and a member whose connection dropped is waited for
    // while the service keeps its place (the wait starts again when it is back).
    static constexpr double ACK_DEADLINE = 15.0;

    explicit PhotonManager(Node& node);
    ~PhotonManager() override;

    // Raised on every device when a turn begins, with the actor number of its player.
    [[nodiscard]] static Event<std::int32_t>& onTurnBegan(App& app);
    // Raised on every call of a round this device runs or sends (see `SessionCall`).
    [[nodiscard]] static Event<const SessionCall&>& onCall(App& app);

    std::int32_t MIN_PLAYERS = 4;
    std::int32_t TIME_OUT = 20;
    std::int32_t MAIN_TIME_OUT = 50;
    std::int32_t mMainTimer = 0;
    std::int32_t mTimer = 0;
    bool mGameStarted = false;
    bool mIsCeatePrivateRoom = false;
    bool mIsJoinPrivateRoom = false;
    std::string mRoomCode;
    std::int32_t mNumOfActivePlayers = 0;
    std::int32_t numOfFakePlayers = 0;  // computer seats made by this session, never reset
    // Members whose acknowledgement of this turn's card, or of its draw, has come (each
    // counted once, only for the turn it belongs to).
    std::int32_t mTurnOverAck = 0;
    std::int32_t mNewCardAck = 0;
    std::int32_t mDealAck = 0;
    std::int32_t mCardCreatedAck = 0;
    bool mIsPlayAgainSentToAll = false;
    SessionTable* mGameComp = nullptr;  // set by whoever puts the session on a table
    SessionChat* mChat = nullptr;
    // The local time of day, for the private room code.
    std::function<std::chrono::system_clock::time_point()> mLocalTime = [] {
        return std::chrono::system_clock::now();
    };

    // The client, when a connection was wanted; null in a local game.
    [[nodiscard]] MultiplayerClient* client() const { return mClient.get(); }
    [[nodiscard]] bool isConnected() const;
    // Connected: whether this device is the master client; otherwise PLAY_LOCAL.
    [[nodiscard]] bool isMasterClient() const;
    // The members of the room (none without one).
    [[nodiscard]] std::size_t roomMemberCount() const;
    // The match target the room's creator chose; 0 outside a room or for single rounds.
    [[nodiscard]] std::int32_t roomMatchTarget() const;
    // This device's connection dropped and it is taking its place back: its person's
    // moves would reach the others only after the master may have played for the seat.
    // So it is while its link is in doubt.
    [[nodiscard]] bool isReconnecting() const {
        return mReconnecting || (mClient != nullptr && mClient->linkInDoubt());
    }

    // --- Start, rooms and leaving (PhotonManagerRooms.cpp) -----------------------------
    void setNumOfPlayers(std::int32_t number);
    void init();
    void initAndCreatePrivateRoom();
    void initAndJoinPrivateRoom();
    void connectToRandomRoom();
    void connectToOrCreateRoom();
    void createPrivateRoom();
    void joinPrivateRoom();
    void startWaitTimer();
    void mainTimer();
    void onWaitTimeOut();
    void disconnect();
    void setName(const std::string& name);
    // The five-character code of a private room made at this local time for `seats` seats.
    [[nodiscard]] static std::string roomCodeAt(std::chrono::system_clock::time_point when,
                                                std::int32_t seats);

    // --- The computer game (PhotonManagerOffline.cpp) ----------------------------------
    void createGameWithDummyPlayers();
    void createDummyPlayers(std::int32_t startingIndex,
                            std::vector<std::shared_ptr<RoomMember>>& newList);

    // --- The turn decision and the master's authority (PhotonManagerAuthority.cpp) ------
    void setTurn(ACTION_CARDS lastAction);
    void executeNextTurn(std::int32_t nextPlayerID, bool skipNext);
    // Sends the turn to every device, or begins it here without a connection.
    void announceTurn(std::int32_t playerID);
    void invokeTurnOver();
    void continueNewGame();

    // --- Sending operations the table calls (PhotonManager.cpp) ------------------------
    void onCardDrop(std::int32_t playerId, std::int32_t color, std::int32_t rank,
                    std::int32_t action, std::int32_t score);
    void onAddNewCard(std::int32_t playerID);
    void onNewCardTaken(std::int32_t playerID);
    void onColorChanged(std::int32_t color);
    void ackCmdExecute(std::int32_t playerId, ACTION_CARDS action);
    void askMasterToSetTurn(ACTION_CARDS lastAction);
    void notifyKAZShown(std::int32_t toPlayerID);
    void notifyKAZHidden(std::int32_t toPlayerID);
    void announceKAZ(std::int32_t playerId);
    void onCatch(std::int32_t toPlayerID);
    void reloadDeck();
    void onDealComplete();
    void sendCardCreatedAckToMaster();
    void broadcastProfile(std::int32_t playerID, std::int32_t localPicID, const std::string& name,
                          const std::string& url);
    void broadcastResult(const std::vector<std::int32_t>& winOrder);
    void broadcastChangeDir(std::int32_t direction);
    void onBroadcastMyChat(const std::string& name, const std::string& message);
    void onContinue();
    void onTimeOut(std::int32_t playerSeat);
    // A step of a computer game told to `onCall` (nothing when connected: the calls are).
    void noteLocal(Msg message, const std::vector<CallValue>& args);

    // --- Receiving: one handler per message of KAZ_MESSAGES (PhotonManagerMessages.cpp,
    // ...Authority.cpp), each taking the message's arguments and the call's sender. A
    // computer game runs some of them on itself (sender 0); a networked one gets them
    // from the client once they have passed the checks. Among them: onSeatLeftRound, the
    // master put that member's seat out of the round (it did not acknowledge in time) and
    // every device takes it as a departure for the rest of the round; onSeatTimeOut, the
    // master plays the time-out of that seat having seen so many of the seat's own moves
    // of the turn, and every device takes back any later ones.
#define KAZ_MESSAGE_HANDLER(name, ...) handlers::name name;
    KAZ_MESSAGES(KAZ_MESSAGE_HANDLER)
#undef KAZ_MESSAGE_HANDLER

    // This device's player is about to make a move of its own in its turn.
    void beforeOwnMove();
    // This device's player may still move in its turn: it has played no card, and the
    // master has not played its time-out.
    [[nodiscard]] bool ownMovesOpen() const {
        return mPlaysThisTurn == 0 && !mTimeOutThisTurn;
    }

    // This device has acknowledged the card of the turn under way (to the master).
    [[nodiscard]] bool ownTurnOverSent() const {
        return mOwnTurnOverAck.has_value();
    }

    // Whether that member's seat is still in this round: seated, active, in the room and
    // not put out of the round.
    [[nodiscard]] bool inRound(std::int32_t actor) const;

protected:
    void onEnable() override;
    void onDisable() override;

private:
    class Checks;

    // The one place a connected session sends a remote call; the row gives name and target.
    void send(Msg message, std::vector<CallValue> args, std::int32_t targetActor = 0);
    // Makes the client of an online mode and listens to it; false without a service.
    bool makeClient();
    void connect();
    [[nodiscard]] bool isRandomMatch() const;
    [[nodiscard]] Player* player(std::int32_t actor) const;

    // Client events (PhotonManagerRooms.cpp).
    void onConnected();
    void onConnectAttemptFailed(const std::string& cause);
    void onConnectionFailed(const std::string& cause);
    // The server said it is going away: the round ends as a departure of every other
    // member would end it (the table's player-left dialog); before the game began, as
    // leaving the room does.
    void serverWentAway();
    void onLobbyJoined();
    void onJoinedRoom();
    void onJoinRoomFailed(const std::string& cause);
    void onMemberJoined(const RoomMember& member);
    void onMemberLeft(const RoomMember& member);
    void onMemberAway(const RoomMember& member, bool away);
    void onResuming(bool resuming);
    void onMasterChanged();
    void onRoomLeft();
    void onPause(bool paused);
    // Leaves a room that cannot start: every other member is told to leave, then this one.
    void abandonRoom();
    // The random match falls back to a game against computer players.
    void fallBackToComputers();

    // Receiving (PhotonManagerMessages.cpp): the checks, then one handler per message.
    void onRemoteCall(const RemoteCall& call);
    [[nodiscard]] std::string refusal(const RemoteCall& call, const MessageRow& row) const;
    [[nodiscard]] std::string colourRefusal(const RemoteCall& call) const;
    void dispatch(const MessageRow& row, const RemoteCall& call);

    // Counts that complete for the members still there (PhotonManagerAuthority.cpp).
    // Every member still in the round is in `acked` (but `except`).
    [[nodiscard]] bool allInRound(const std::set<std::int32_t>& acked,
                                  std::int32_t except = 0) const;
    // The master moves the turn on once every member still in the round has acknowledged
    // the turn's card, or its draw when no card was played; the next player comes from
    // its own table.
    bool checkTurnAcks();  // true when it moved the turn on
    void clearTurnAcks();
    // A move of the turn: the acknowledgements it asks for are due by ACK_DEADLINE.
    void armAckDeadline();
    void onAckDeadline();
    // The members late with what the step under way waits for.
    [[nodiscard]] std::vector<std::int32_t> lateMembers() const;
    // A seat leaves the round (its member left the room, or was put out of the round).
    void leaveRound(std::int32_t actor);
    void checkDealComplete();
    void checkCardsCreated();
    // Play again: every member says its next round's cards are built, by ACK_DEADLINE after
    // the request went out; the master then starts the round without waiting further, and
    // the seat of a member still silent leaves it on every device, as a late acknowledgement
    // does in a round (it plays again in the round after).
    void armCardsDeadline();
    void onCardsDeadline();
    // Play again starts once every member has continued from its result screen, or by
    // ACK_DEADLINE after the first continue: nobody's result screen is cut short by another
    // player's continue, and a member that never continues holds the room up that long only.
    void checkContinues();
    void armContinueDeadline();
    void onContinueDeadline();
    void sendPlayAgain();
    // This device is the master now: it takes up what the turn under way still waits for
    // and the old master did not live to do (a turn held by a seat that has left, counts
    // that were complete, a time-out).
    void takeUpTheTurn();

    std::unique_ptr<MultiplayerClient> mClient;
    std::vector<Subscription> mClientSubscriptions;
    Subscription mPauseSubscription;
    // Who acknowledged the deal and the new cards of this round, on the master client.
    std::set<std::int32_t> mDealAcked;
    std::set<std::int32_t> mCardsCreatedBy;
    // Who acknowledged this turn's card and its draw.
    std::set<std::int32_t> mTurnOverBy;
    std::set<std::int32_t> mNewCardBy;
    // This device's own acknowledgements of the open turn, said again to a new master.
    struct TurnOverAck {
        std::int32_t player = 0;
        ACTION_CARDS action = ACTION_CARDS::None;
    };
    std::optional<TurnOverAck> mOwnTurnOverAck;
    std::optional<std::int32_t> mOwnNewCardAck;
    // Members put out of this round by the master, and members the service reports away.
    std::set<std::int32_t> mOutOfRound;
    std::set<std::int32_t> mAwayMembers;
    std::int32_t mTurnActor = 0;      // whose turn it is, as the last turn begun named it
    std::int32_t mLastTurnActor = 0;  // and the turn before
    bool mWildThisTurn = false;       // the card played in this turn asks for a colour
    bool mColorThisTurn = false;      // and its colour has been chosen
    // The turn's own moves of the player whose turn it is (made here or heard from its
    // device), with the counts of the turn before each; and whether the master has played
    // the turn's time-out, after which none of its own moves count.
    struct TurnCounts {
        std::int32_t plays = 0;
        std::int32_t draws = 0;
        bool wild = false;
        bool colour = false;
    };
    std::vector<TurnCounts> mBeforeSeatMoves;
    bool mTimeOutThisTurn = false;
    void beforeSeatMove();
    bool mDealDone = false;    // this device's deal ended and no turn has begun since
    bool mCardsBuilt = false;  // this device built the next round's cards, not yet dealt
    // Who continued from this round's result screen (on the master), and whether this
    // device's own player did (said again to a new master).
    std::set<std::int32_t> mContinuedBy;
    bool mContinued = false;
    bool mAwaitingCards = false;      // play again went out, the next round has not begun
    bool mAwaitingOrder = false;      // seated, the round's card order not yet here
    std::int32_t mPlaysThisTurn = 0;  // cards played in this turn, here or received
    std::int32_t mDrawsThisTurn = 0;  // cards drawn in this turn, here or received
    bool mReconnecting = false;
    // Moves that end a turn (cards played, turns begun): a held time-out checks it. A draw
    // does not end it: a seat whose time ran out after its draw is still played for.
    std::uint64_t mTurnMoves = 0;
    // A time-out this device saw while another was the master: the seat, and the moves
    // then (a master that takes over plays it if nothing has happened since).
    std::int32_t mTimedOutSeat = -1;
    std::uint64_t mTimedOutAt = 0;
};

}  // namespace kaz
