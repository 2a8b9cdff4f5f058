// The rooms that several server nodes share through one Redis: per game version the named
// rooms (a name is unique across all nodes), the joinable rooms with their lobby-listed
// properties, size, seats taken and creation order, and the node that holds each.
//
// Random matchmaking takes a seat in Redis itself, in one script, so that two nodes that
// match into the same room at once can never overfill it; it keeps the fill-room rule (the
// oldest matching open, visible, not full room first, in creation order across all nodes).
// A room's seats taken are its members (which only its node writes) and the claims on
// their way to it. A claim holds its seat for a while (a setting): the room's node turns it
// into a member's with `honour` when the client arrives, or gives it back with `release`
// when it cannot take the client; a claim whose client never arrives runs out by itself.
//
// Each node keeps a heartbeat key that expires: a node whose key is gone is dead, its rooms
// are passed over by matchmaking, and the next heartbeat of any node removes them. A node
// that finds its own key gone (Redis restarted, or the node stalled past the expiry)
// publishes its rooms again.
//
// Every call answers through its callback on the I/O thread and never blocks. Names, game
// versions and property values only ever reach Redis as keys and arguments, never as
// script or command text. One Redis instance, not a cluster: scripts reach a room's keys
// by its id.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/LogRecord.h"
#include "redis/RedisClient.h"
#include "relay/Room.h"
#include "relay/RoomDirectory.h"

namespace kaz::server {

struct SharedRoomsSettings {
    std::string prefix = "kaz:";   // of every key this store writes
    std::string nodeId;            // unique among the nodes sharing the Redis
    std::string nodeAddress;       // where clients are sent to reach this node's rooms
    double heartbeatExpiry = 3.0;  // seconds the node stays listed without a heartbeat
    double claimExpiry = 10.0;     // seconds a claimed seat waits for its client
};

// A room as this node publishes it.
struct SharedRoomInfo {
    std::string app;  // game version
    std::string name;
    std::int32_t maxMembers = 0;
    std::int32_t members = 0;
    bool open = true;
    bool visible = true;
    PropertyMap lobbyProperties;
};

// A seat taken in some node's room.
struct RoomClaim {
    std::string roomId;
    std::string node;
    std::string nodeAddress;
    std::string name;
    std::int32_t seats = 0;  // taken, this one included
    std::string token;       // what the room's node honours or releases it by: a secret
                             // of 128 random bits that the client is given
};

class SharedRooms {
public:
    using LogSink = ::kaz::server::LogSink;

    enum class Published {
        Added,
        NameTaken,    // a live room of that name exists on some node
        Refused,      // more lobby-listed properties than a room may have
        Unavailable,  // no Redis, or this node is not registered
    };
    enum class ClaimStatus { Claimed, NoMatch, Unavailable };
    struct ClaimResult {
        ClaimStatus status = ClaimStatus::Unavailable;
        RoomClaim claim;  // when claimed
    };
    using PublishHandler = std::function<void(Published, const std::string& roomId)>;
    using ClaimHandler = std::function<void(const ClaimResult&)>;
    // Whether the room was known to Redis (false too when Redis does not answer).
    using DoneHandler = std::function<void(bool)>;

    // Each subset of a room's lobby-listed properties is a key it is listed under.
    static constexpr std::size_t kMaxLobbyProperties =
        LocalRoomDirectory::kMaxLobbyProperties;  // the same rooms as a single node's

    SharedRooms(RedisClient& redis, SharedRoomsSettings settings, LogSink log = {});
    ~SharedRooms();
    SharedRooms(const SharedRooms&) = delete;
    SharedRooms& operator=(const SharedRooms&) = delete;

    // Registers the node and keeps its heartbeat going (on the client's timers), from the
    // first connection on; `stop` ends it and takes the node and its rooms out of Redis.
    void start();
    void stop(DoneHandler done = {});
    [[nodiscard]] bool registered() const { return mRegistered; }
    [[nodiscard]] const std::string& nodeId() const { return mSettings.nodeId; }

    // This node's rooms.
    void publish(const SharedRoomInfo& room, PublishHandler done);
    // The room's open, visible or member count changed.
    void update(const std::string& roomId, bool open, bool visible, std::int32_t members,
                DoneHandler done = {});
    // A claimed client arrived: true when its seat was still held or another is free, and
    // it now counts as a member.
    void honour(const std::string& roomId, const std::string& token, DoneHandler done = {});
    // A claim this node cannot honour: true when it still held a seat, which is free now.
    void release(const std::string& roomId, const std::string& token, DoneHandler done = {});
    void remove(const std::string& roomId, DoneHandler done = {});
    // How many members a room of this node has, asked when its rooms are published again;
    // without it, the count last published or updated.
    std::function<std::int32_t(const std::string& roomId)> membersNow;
    // Redis answers again after a loss: what this node sent meanwhile may be lost, and
    // whoever keeps its rooms sends their state again (rooms Redis itself lost are
    // published again by the heartbeat).
    std::function<void()> onReconnected;

    // Matchmaking from any node. `expectedMaxMembers` 0 matches any size.
    void claimRandom(std::string_view app, const PropertyMap& expected,
                     std::int32_t expectedMaxMembers, ClaimHandler done);
    // A seat in the open, not full room of that name, on whichever node.
    void claimNamed(std::string_view app, std::string_view name, ClaimHandler done);

    // The keys a room is listed under (each subset of its lobby-listed properties, with
    // its size and with any size), and the key a request looks in.
    [[nodiscard]] std::vector<std::string> matchKeys(const SharedRoomInfo& room) const;
    [[nodiscard]] std::string requestKey(std::string_view app, const PropertyMap& expected,
                                         std::int32_t expectedMaxMembers) const;

private:
    void heartbeat();
    void republish();
    void sendPublish(const std::string& roomId, const SharedRoomInfo& room, PublishHandler done);
    [[nodiscard]] std::string namesKey(std::string_view app) const;
    // Every script's first arguments: the key prefix and how long a claim holds its seat.
    [[nodiscard]] std::vector<std::string> arguments(std::vector<std::string> rest) const;
    static void finishClaim(const RedisReply& reply, const ClaimHandler& done);

    RedisClient& mRedis;
    SharedRoomsSettings mSettings;
    LogSink mLog;
    RedisTimer mHeartbeat;
    bool mStarted = false;
    bool mRegistered = false;
    bool mFresh = false;  // what an earlier run of this node left in Redis is not cleared yet
    std::uint64_t mNextRoom = 1;
    std::map<std::string, SharedRoomInfo> mRooms;  // this node's, by id
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
    RedisClient::ScriptId mPublishScript;
    RedisClient::ScriptId mClaimRandomScript;
    RedisClient::ScriptId mClaimNamedScript;
    RedisClient::ScriptId mHonourScript;
    RedisClient::ScriptId mReleaseScript;
    RedisClient::ScriptId mUpdateScript;
    RedisClient::ScriptId mRemoveScript;
    RedisClient::ScriptId mHeartbeatScript;
    RedisClient::ScriptId mLeaveScript;
};

}  // namespace kaz::server
