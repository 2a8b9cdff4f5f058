// The clock and one-shot timers of the Redis layer (reconnect back-off, the node's
// heartbeat). Production waits on the machine's steady clock; tests move a manual clock by
// hand, so that no test waits for a back-off. Shaped after the server's own timer queue
// (a time, a callback, a key to cancel it by) so that the server can later hand that queue
// over through a small adapter. Everything runs on the I/O thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace boost::asio {
class io_context;
}

namespace kaz::server {

class RedisTimers {
public:
    using Key = std::pair<double, std::uint64_t>;

    RedisTimers() = default;
    RedisTimers(const RedisTimers&) = delete;
    RedisTimers& operator=(const RedisTimers&) = delete;
    virtual ~RedisTimers() = default;

    // Seconds since some fixed start; never goes back.
    [[nodiscard]] virtual double now() const = 0;
    // Runs `run` on the I/O thread once the clock reaches `when`.
    virtual Key at(double when, std::function<void()> run) = 0;
    virtual void cancel(const Key& key) = 0;
};

// Timers on a clock that moves only when told: advance runs what has come due, in
// deadline order, on the calling thread.
class ManualRedisTimers final : public RedisTimers {
public:
    explicit ManualRedisTimers(double start = 0) : mNow(start) {}
    [[nodiscard]] double now() const override { return mNow; }
    Key at(double when, std::function<void()> run) override;
    void cancel(const Key& key) override { mTimers.erase(key); }
    void advance(double seconds);
    [[nodiscard]] std::size_t pending() const { return mTimers.size(); }

private:
    double mNow;
    std::map<Key, std::function<void()>> mTimers;
    std::uint64_t mNextId = 1;
};

// Timers on the steady clock, waited for on an I/O context.
class SteadyRedisTimers final : public RedisTimers {
public:
    explicit SteadyRedisTimers(boost::asio::io_context& io);
    ~SteadyRedisTimers() override;
    [[nodiscard]] double now() const override;
    Key at(double when, std::function<void()> run) override;
    void cancel(const Key& key) override;

    struct Impl;

private:
    std::unique_ptr<Impl> mImpl;
};

// One pending callback at a time: setting it again replaces it; it goes with the timer.
class RedisTimer {
public:
    explicit RedisTimer(RedisTimers& timers) : mTimers(timers) {}
    ~RedisTimer() { cancel(); }
    RedisTimer(const RedisTimer&) = delete;
    RedisTimer& operator=(const RedisTimer&) = delete;

    void after(double seconds, std::function<void()> run);
    void cancel();
    [[nodiscard]] bool pending() const { return mKey.has_value(); }

private:
    RedisTimers& mTimers;
    std::optional<RedisTimers::Key> mKey;
};

}  // namespace kaz::server
