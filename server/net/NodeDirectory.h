// The room directory of a server: its own, or, with a Redis URL in its settings, the one
// the nodes share through Redis (the Redis connection on the server's I/O thread, its
// timers on the server's clock). Until `start` and without Redis it is the local one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/LogRecord.h"
#include "net/Server.h"
#include "relay/RoomDirectory.h"

namespace boost::asio {
class io_context;
}

namespace kaz::server {

class TimerQueue;
class RedisClient;
class RedisTimers;
class SharedRooms;
class SharedRoomDirectory;

class NodeDirectory final : public RoomDirectory {
public:
    using LogSink = ::kaz::server::LogSink;

    NodeDirectory(boost::asio::io_context& io, TimerQueue& timers, ScaleSettings settings,
                  LogSink log);
    ~NodeDirectory() override;

    // Once the listen port is known (for the node's default id and address): a node with
    // Redis connects and registers. Before any room exists.
    void start(const std::string& listenHost, std::uint16_t listenPort, bool tls);
    // The node leaves Redis (its rooms with it) and closes the connection.
    void stop();
    // The node leaves Redis (its rooms with it), so that no node sends clients here, and
    // keeps the rooms it holds; the connection stays until `stop`.
    void leave();
    enum class RedisState { Off, Down, Up };
    // Safe from any thread.
    [[nodiscard]] RedisState redisState() const {
        return static_cast<RedisState>(mRedisState.load());
    }
    // Claims answered: seated here, sent to another node, given back (zero without Redis).
    [[nodiscard]] std::uint64_t claimsSeatedHere() const;
    [[nodiscard]] std::uint64_t claimsSentElsewhere() const;
    [[nodiscard]] std::uint64_t claimsReleased() const;
    // "node: ID" and "redis: up", "redis: down" or "redis: off"; safe from any thread.
    [[nodiscard]] std::string statusLines() const;
    [[nodiscard]] const std::string& nodeId() const { return mNodeId; }

    // Runs after each answer of the shared directory has been handled: it comes after the
    // event that asked, and the relay's state may have changed outside any connection's.
    std::function<void()> onAnswered;

    void create(Room& room, AddHandler done) override;
    void remove(Room& room) override { mActive->remove(room); }
    void lookupRandom(std::string_view app, const PropertyMap& expected,
                      std::int32_t expectedMaxMembers, LookupHandler done) override;
    void lookupNamed(std::string_view app, std::string_view name, LookupHandler done) override;
    void lookupClaimed(std::string_view app, std::string_view name, std::string_view claimToken,
                       LookupHandler done) override;
    [[nodiscard]] Room* held(std::string_view app, std::string_view name) const override {
        return mActive->held(app, name);
    }
    void changed(Room& room) override { mActive->changed(room); }
    [[nodiscard]] std::size_t size() const override { return mActive->size(); }

private:
    // The handler, and after it `onAnswered` when the answer comes later than the event
    // that asked.
    template <class Handler>
    [[nodiscard]] Handler thenAnswered(Handler done);

    boost::asio::io_context& mIo;
    TimerQueue& mTimers;
    ScaleSettings mSettings;
    LogSink mLog;
    std::string mNodeId;  // set once at start
    LocalRoomDirectory mLocal;
    std::unique_ptr<RedisTimers> mRedisTimers;
    std::unique_ptr<RedisClient> mRedis;
    std::unique_ptr<SharedRooms> mShared;
    std::unique_ptr<SharedRoomDirectory> mSharedDirectory;
    RoomDirectory* mActive = &mLocal;
    std::atomic<int> mRedisState{0};  // 0 off, 1 down, 2 up
    bool mLeft = false;
};

}  // namespace kaz::server
