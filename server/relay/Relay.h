// The relay's whole behaviour over decoded frames, without any network: version
// greeting, lobby, matchmaking, rooms, members and the master client, properties and
// remote calls, with the limits. The transport hands it each connection's frames and
// tells it when a connection ends; the relay answers through the connection's Peer.
// Single-threaded: everything runs on the server's one I/O thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "relay/AddressBook.h"
#include "relay/Limits.h"
#include "relay/Metrics.h"
#include "relay/RateLimiter.h"
#include "relay/Room.h"
#include "relay/RoomDirectory.h"
#include "relay/WireCounts.h"

namespace kaz::wire {
class ClientMessage;
class ServerMessage;
class Call;
}  // namespace kaz::wire

namespace kaz::server {

// The relay's handle on one transport connection.
class Peer {
public:
    Peer() = default;
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    virtual ~Peer() = default;

    virtual void send(Frame frame) = 0;
    // Sends what is queued, then closes with this reason; the relay sends nothing more.
    virtual void close(std::string_view reason) = 0;
    // As `close`, for a server that is going away (stopping, or taking no new games): the
    // client is not to come back to this server.
    virtual void closeGoingAway(std::string_view reason) { close(reason); }
    // Seconds of silence after which the peer counts as gone.
    virtual void setSilenceLimit(double seconds) = 0;
};

struct RelayStats {
    std::uint64_t connections = 0;
    std::uint64_t rooms = 0;
    std::uint64_t members = 0;
    std::uint64_t callsRelayed = 0;
    std::uint64_t callsRefused = 0;
    std::uint64_t namedRefused = 0;  // named-room joins and creates refused
    std::uint64_t awayMembers = 0;   // members whose connection dropped, waiting to resume
    std::uint64_t resumes = 0;       // resumes accepted since start
    std::uint64_t replayBytes = 0;   // memory the rooms hold for resumes (their replay logs)
};

using ConnectionId = std::uint64_t;

struct Connection {
    ConnectionId id = 0;
    Peer* peer = nullptr;
    bool greeted = false;
    bool closing = false;
    bool background = false;
    bool joining = false;  // a join or create waits for the room directory's answer
    // When the join or create on its way was asked, for the time it takes to seat.
    std::optional<std::chrono::steady_clock::time_point> joinAsked;
    std::string app;
    std::string nickname;
    Room* room = nullptr;
    std::int32_t actor = 0;
    PropertyMap properties;
    std::size_t propertyBytes = 0;
    AddressRecord* address = nullptr;  // none when the transport gave no address
    RateLimiter messages;              // every message after the greeting
    RateLimiter failedJoins;
    // Resume: the client said it can; what a resume of its member must show; the last
    // numbered message of the member handled; away since (its connection dropped).
    bool canResume = false;
    bool deliveryNumbers = false;  // asked that relayed calls carry their senders' numbers
    std::string resumeToken;
    // The token a resume onto this connection showed, still good until the client is heard
    // from here: the answer with its new token may have been lost with another link.
    std::string shownToken;
    std::uint64_t lastClientSeq = 0;
    bool seqShown = false;  // a numbered message came on this connection in its room
    double awaySince = 0.0;
    // When its last message arrived (or it opened); after a silence, from when and until
    // when its room keeps what it may have missed meanwhile.
    double lastHeard = 0.0;
    double doubtFrom = 0.0;
    double doubtUntil = 0.0;

    explicit Connection(const Limits& limits)
        : messages(limits.callsPerSecond, 1.0), failedJoins(limits.failedJoinsPerMinute, 60.0) {}
};

class Relay {
public:
    Relay(Limits limits, RoomDirectory& directory, std::string serverVersion);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // A new connection from a client address (empty: not known) at time `now`; past the
    // connection limit, or the address's, it is refused with an error and closed (and the
    // id is still valid until `closed`).
    ConnectionId open(Peer& peer, std::string_view address = {}, double now = 0);
    // One binary frame from the connection at time `now` (seconds, any steady clock).
    void receive(ConnectionId id, std::string_view frame, double now);
    // Refuses the connection with an error and closes it (text frames, timeouts, ...).
    void fail(ConnectionId id, std::string_view code, std::string_view text);
    // The transport has ended the connection; the relay forgets it.
    void closed(ConnectionId id);
    // The connection dropped without a close, or went silent (`stillOpen`: the relay then
    // closes it): a member that can resume is kept away for the resume window; anyone
    // else leaves, as with `closed` (a silent one with an error first).
    void dropped(ConnectionId id, std::string_view reason, double now, bool stillOpen);
    // Time passes: away members past the resume window leave their rooms.
    void tick(double now);
    [[nodiscard]] bool greeted(ConnectionId id) const;
    // Closes every connection with this reason, as the server going away.
    void closeAll(std::string_view reason);

    [[nodiscard]] RelayStats stats() const;
    [[nodiscard]] const Limits& limits() const { return mLimits; }
    // New limits from now on (a reload of the settings). The rates of the connections open
    // and of the addresses known change at once; the rest applies to what comes next.
    // Limits that size what clients were told or what rooms hold must not change here.
    void setLimits(const Limits& limits);
    [[nodiscard]] const RelayMetrics& metrics() const { return mMetrics; }
    // Frames and bytes in and out by message kind (any thread may read them).
    [[nodiscard]] const WireCounts& wire() const { return mWire; }
    // The bytes of recent room messages kept for resumes, over every room.
    [[nodiscard]] std::uint64_t replayBytesHeld() const;

    // Draining: the node takes no new rooms and no new joins (a request for one is
    // refused and its connection, in no room, closed as going away); the rooms it holds go
    // on, their members may leave and resume.
    void setDraining(bool draining) { mDraining = draining; }
    [[nodiscard]] bool draining() const { return mDraining; }
    // Rooms made or being made; none left is a drain done.
    [[nodiscard]] bool holdsRooms() const { return !mRooms.empty() || !mCreating.empty(); }

private:
    void handle(Connection& conn, wire::ClientMessage& message, double now);
    void hello(Connection& conn, const wire::ClientMessage& message);
    void joinRandom(Connection& conn, const wire::ClientMessage& message);
    void leaveRoom(Connection& conn);
    void setNickname(Connection& conn, const wire::ClientMessage& message);
    void background(Connection& conn, const wire::ClientMessage& message);
    void createRoom(Connection& conn, const wire::ClientMessage& message, double now);
    void joinNamed(Connection& conn, const wire::ClientMessage& message);
    void setRoomFlags(Connection& conn, const wire::ClientMessage& message);
    void setProperties(Connection& conn, const wire::ClientMessage& message);
    // Relays the call itself (moved into the relayed message, not copied).
    void call(Connection& conn, wire::Call& call);
    // Whether a call may be relayed as it stands; when not, the refusal has been sent.
    bool callFits(Connection& conn, const wire::Call& call);
    // The one member a call goes to, nullptr for the room; nullopt when refused.
    std::optional<Connection*> callReceiver(Connection& conn, const wire::Call& call);
    // Whether the actor number was ever given in the room (actor numbers are never reused).
    [[nodiscard]] static bool everInRoom(const Room& room, std::int32_t actor) {
        return actor >= 1 && actor < room.nextActor;
    }
    // A named-room request failed: counts towards the guessing limit.
    void namedRequestFailed(Connection& conn, int request, std::string_view reason,
                            std::string_view cause, double now);
    // The directory's answer to a join (or create) of a connection that may be gone by now.
    void joinAnswered(ConnectionId id, int request, const RoomLookup& lookup);
    void createAnswered(ConnectionId id, Room* room, RoomDirectory::Added added);
    // A request while another of the connection's waits: refused.
    [[nodiscard]] bool stillJoining(Connection& conn, int request);

    void enter(Connection& conn, Room& room);
    void leave(Connection& conn);
    // `reason` is what the refusal is counted under (kRefusalReasons).
    void requestFailed(Connection& conn, int request, std::string_view reason,
                       std::string_view cause);
    void refuseWhileDraining(Connection& conn, int request);
    // The most bytes of properties a room of this size can carry in its joining message.
    [[nodiscard]] std::size_t roomPropertyCap(const Room& room) const;
    void warn(Connection& conn, std::string_view code, std::string_view text);

    // Resume (Resume.cpp).
    void resume(Connection& conn, const wire::ClientMessage& message);
    void keepAlive(Connection& conn);
    // Anything from a resumed connection shows that its client has the new token.
    static void heardFrom(Connection& conn) { conn.shownToken.clear(); }
    // Numbered messages a member sent again after a resume: true when already handled.
    // A message that leaves its number out gets it here.
    [[nodiscard]] bool alreadyHandled(Connection& conn, wire::ClientMessage& message);
    // Gives a message for the room its sequence number, encodes it and keeps it for
    // resumes: sent to `only`, or to every member but `except`.
    Frame stamp(Room& room, wire::ServerMessage& message, std::int32_t only, std::int32_t except);
    // A message from the connection arrived: what its room keeps for it may shrink.
    void heard(Connection& conn);
    // Lets the room's kept messages go that no member can need any more, and those past
    // the replay limit; `held` is the memory its log held before the change.
    void trimReplay(Room& room, std::size_t held);
    void refuseResume(Connection& conn, std::string_view cause);
    // A member gone for good from the away list: it leaves its room.
    void expire(ConnectionId id);
    void refuseCall(Connection& conn, std::string_view code, std::string_view text, bool fatal);
    void send(Connection& conn, const wire::ServerMessage& message);
    void sendToRoom(Room& room, const Frame& frame, const Connection* except);
    // Sends one frame to one connection, counted.
    void post(Connection& conn, const Frame& frame);
    [[nodiscard]] bool validName(std::string_view name) const;

    Limits mLimits;
    AddressBook mAddresses;
    RoomDirectory& mDirectory;
    std::string mServerVersion;
    std::unordered_map<ConnectionId, Connection> mConnections;
    // Members whose connection dropped, by the id of that connection; their room still
    // lists them (the node moves between the maps, so the address does not change).
    std::unordered_map<ConnectionId, Connection> mAway;
    std::uint64_t mResumes = 0;
    std::uint64_t mReplayBytes = 0;  // the capacity of every room's replay log
    std::unordered_map<Room*, std::unique_ptr<Room>> mRooms;
    // Rooms made but not yet in the directory (its answer is on its way).
    std::unordered_map<Room*, std::unique_ptr<Room>> mCreating;
    // Held weakly by the directory's callbacks: an answer after the relay is gone does nothing.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
    ConnectionId mNextId = 1;
    std::uint64_t mNextRoomSequence = 1;
    std::uint64_t mMembers = 0;
    std::uint64_t mCallsRelayed = 0;
    std::uint64_t mCallsRefused = 0;
    std::uint64_t mNamedRefused = 0;
    double mLastNow = 0;
    bool mDraining = false;
    RelayMetrics mMetrics;
    WireCounts mWire;
};

}  // namespace kaz::server
