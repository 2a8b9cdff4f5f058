#include "net/NodeDirectory.h"

#include <unistd.h>

#include <climits>
#include <utility>

#include "net/ServerClock.h"
#include "redis/RedisClient.h"
#include "redis/RedisTimers.h"
#include "redis/SharedRoomDirectory.h"
#include "redis/SharedRooms.h"

namespace kaz::server {

namespace {

// The Redis layer's timers on the server's own queue, so that a server on a manual clock
// moves its heartbeat and back-off with the rest of its timers.
class QueueRedisTimers final : public RedisTimers {
public:
    explicit QueueRedisTimers(TimerQueue& queue) : mQueue(queue) {}
    [[nodiscard]] double now() const override { return mQueue.now(); }
    Key at(double when, std::function<void()> run) override {
        return mQueue.at(when, std::move(run));
    }
    void cancel(const Key& key) override { mQueue.cancel(key); }

private:
    TimerQueue& mQueue;
};

std::string hostName() {
    // The zeroed buffer is one byte longer than the size passed on, so the name ends in a null
    // even if gethostname fills all it was given.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

}  // namespace

NodeDirectory::NodeDirectory(boost::asio::io_context& io, TimerQueue& timers,
                             ScaleSettings settings, LogSink log)
    : mIo(io), mTimers(timers), mSettings(std::move(settings)), mLog(std::move(log)) {}

NodeDirectory::~NodeDirectory() {
    // The shared directory and its store go before the client they use.
    mActive = &mLocal;
    mSharedDirectory.reset();
    mShared.reset();
    mRedis.reset();
}

void NodeDirectory::start(const std::string& listenHost, std::uint16_t listenPort, bool tls) {
    if (mSettings.redis.empty() || mRedis) {
        return;
    }
    const auto redis = parseRedisUrl(mSettings.redis);
    if (!redis) {
        return;  // the settings were checked when read
    }
    const std::string port = std::to_string(listenPort);
    mNodeId = mSettings.nodeId.empty() ? hostName() + ":" + port : mSettings.nodeId;
    std::string address = mSettings.nodeAddress;
    if (address.empty()) {
        // A wildcard listen address is reached by the host's name.
        std::string host = listenHost == "0.0.0.0" || listenHost == "::" ? hostName() : listenHost;
        if (host.find(':') != std::string::npos) {
            host = "[" + host + "]";
        }
        address = (tls ? "wss://" : "ws://") + host + ":" + port + "/";
    }
    SharedRoomsSettings shared;
    shared.prefix = mSettings.redisPrefix;
    shared.nodeId = mNodeId;
    shared.nodeAddress = address;
    shared.heartbeatExpiry = mSettings.heartbeatExpiry;
    shared.claimExpiry = mSettings.claimExpiry;
    mRedisTimers = std::make_unique<QueueRedisTimers>(mTimers);
    mRedis = std::make_unique<RedisClient>(mIo, *mRedisTimers, *redis, mLog);
    mRedisState = 1;
    mRedis->onConnection([this](bool up) { mRedisState = up ? 2 : 1; });
    mShared = std::make_unique<SharedRooms>(*mRedis, shared, mLog);
    mSharedDirectory = std::make_unique<SharedRoomDirectory>(*mShared);
    mActive = mSharedDirectory.get();
    if (mLog) {
        mLog(LogRecord{LogLevel::info,
                       "node " + mNodeId + " shares its rooms through " + redis->host + ":" +
                           std::to_string(redis->port) + ", clients reach it at " + address,
                       {}});
    }
    mRedis->start();
    mShared->start();
}

void NodeDirectory::stop() {
    if (!mShared) {
        return;
    }
    leave();
    mRedis->stop();
}

void NodeDirectory::leave() {
    if (!mShared || mLeft) {
        return;
    }
    mLeft = true;
    mShared->stop();
}

std::uint64_t NodeDirectory::claimsSeatedHere() const {
    return mSharedDirectory ? mSharedDirectory->counts().seatedHere : 0;
}

std::uint64_t NodeDirectory::claimsSentElsewhere() const {
    return mSharedDirectory ? mSharedDirectory->counts().sentElsewhere : 0;
}

std::uint64_t NodeDirectory::claimsReleased() const {
    return mSharedDirectory ? mSharedDirectory->counts().released : 0;
}

template <class Handler>
Handler NodeDirectory::thenAnswered(Handler done) {
    if (mActive == &mLocal) {
        return done;  // answered at once, inside the event that the server publishes after
    }
    // `onAnswered` is looked up when the answer comes, not when the question is asked. It runs
    // after `done`, so it sees whatever state `done` changed. The wrapper holds `this`, so the
    // directory must outlive pending answers.
    return [this, done = std::move(done)](const auto& answer) {
        done(answer);
        if (onAnswered) {
            onAnswered();
        }
    };
}

void NodeDirectory::create(Room& room, AddHandler done) {
    mActive->create(room, thenAnswered(std::move(done)));
}

void NodeDirectory::lookupRandom(std::string_view app, const PropertyMap& expected,
                                 std::int32_t expectedMaxMembers, LookupHandler done) {
    mActive->lookupRandom(app, expected, expectedMaxMembers, thenAnswered(std::move(done)));
}

void NodeDirectory::lookupNamed(std::string_view app, std::string_view name, LookupHandler done) {
    mActive->lookupNamed(app, name, thenAnswered(std::move(done)));
}

void NodeDirectory::lookupClaimed(std::string_view app, std::string_view name,
                                  std::string_view claimToken, LookupHandler done) {
    mActive->lookupClaimed(app, name, claimToken, thenAnswered(std::move(done)));
}

std::string NodeDirectory::statusLines() const {
    static constexpr const char* kStates[] = {"off", "down", "up"};
    std::string lines;
    if (mRedisState.load() != 0) {
        lines += "node: " + mNodeId + "\n";
    }
    lines += std::string("redis: ") + kStates[mRedisState.load()] + "\n";
    return lines;
}

}  // namespace kaz::server
