// The clock of the server's own timers (write deadlines, silence, greeting, handshake,
// back-off) and the queue that runs them. Production uses the steady clock; a test hands
// the server a manual clock and moves it forward, so that no test waits for a timer.
// Everything but ManualServerClock::advance and now runs on the server's I/O thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace kaz::server {

class ServerClock {
public:
    ServerClock() = default;
    ServerClock(const ServerClock&) = delete;
    ServerClock& operator=(const ServerClock&) = delete;
    virtual ~ServerClock() = default;

    // Seconds since some fixed start; never goes back. Safe from any thread.
    [[nodiscard]] virtual double now() const = 0;
    // True when the clock moves by itself, so that its deadlines are waited for in real
    // time; false when it moves only by a jump that it announces to its watcher.
    [[nodiscard]] virtual bool flows() const = 0;
    // Who hears of a jump (at most one watcher; empty to stop). Called on the jumping thread.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): overrides keep it
    virtual void watch(std::function<void()> jumped) { (void)jumped; }
};

// The machine's steady clock.
class SteadyServerClock final : public ServerClock {
public:
    SteadyServerClock();
    [[nodiscard]] double now() const override;
    [[nodiscard]] bool flows() const override { return true; }

private:
    std::int64_t mStartNs;
};

// A clock moved by hand (tests and tools): time stands still between jumps.
class ManualServerClock final : public ServerClock {
public:
    explicit ManualServerClock(double start = 0) : mNow(start) {}
    [[nodiscard]] double now() const override { return mNow.load(); }
    [[nodiscard]] bool flows() const override { return false; }
    void watch(std::function<void()> jumped) override;
    // Moves the clock forward and tells the watcher; safe from any thread.
    void advance(double seconds);

private:
    std::atomic<double> mNow;
    std::mutex mMutex;
    std::function<void()> mWatcher;
};

// Callbacks at times of one clock, in deadline order (equal deadlines in the order set).
// Whoever owns the queue calls runDue when the earliest deadline may have come; the queue
// tells it through `onEarliestChanged` when that deadline moves.
class TimerQueue {
public:
    using Key = std::pair<double, std::uint64_t>;

    explicit TimerQueue(const ServerClock& clock) : mClock(clock) {}
    TimerQueue(const TimerQueue&) = delete;
    TimerQueue& operator=(const TimerQueue&) = delete;

    [[nodiscard]] double now() const { return mClock.now(); }
    [[nodiscard]] const ServerClock& clock() const { return mClock; }
    Key at(double when, std::function<void()> run);
    void cancel(const Key& key);
    [[nodiscard]] bool pending(const Key& key) const { return mTimers.contains(key); }
    // Runs every callback whose time has come (those they add for now too).
    void runDue();
    [[nodiscard]] std::optional<double> earliest() const;
    [[nodiscard]] std::size_t size() const { return mTimers.size(); }

    std::function<void()> onEarliestChanged;

private:
    const ServerClock& mClock;
    std::map<Key, std::function<void()>> mTimers;
    std::uint64_t mNextId = 1;
};

// One pending callback of a TimerQueue at a time: setting it again replaces it, and it is
// cancelled when the timer goes.
class ClockTimer {
public:
    explicit ClockTimer(TimerQueue& queue) : mQueue(queue) {}
    ~ClockTimer() { cancel(); }
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;

    void at(double when, std::function<void()> run);
    void after(double seconds, std::function<void()> run) {
        at(mQueue.now() + seconds, std::move(run));
    }
    void cancel();
    [[nodiscard]] bool pending() const { return mKey && mQueue.pending(*mKey); }

private:
    TimerQueue& mQueue;
    std::optional<TimerQueue::Key> mKey;
};

}  // namespace kaz::server
