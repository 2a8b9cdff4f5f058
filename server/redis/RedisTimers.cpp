// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <utility>
//
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>

#include "redis/RedisTimers.h"

namespace kaz::server {

// The id breaks ties: two timers set for 5.0 get keys such as (5.0, 1) and (5.0, 2), so both fit
// in the map and run in the order they were set.
RedisTimers::Key ManualRedisTimers::at(double when, std::function<void()> run) {
    const Key key{when, mNextId++};
    mTimers.emplace(key, std::move(run));
    return key;
}

void ManualRedisTimers::advance(double seconds) {
    if (seconds > 0) {
        mNow += seconds;
    }
    // The front is looked up afresh on each pass, since a callback may add or cancel timers. When
    // the clock moves from 0 to 2, a timer due at 1 runs, and so does one it sets for 1.5, while
    // one due at 3 stays.
    while (!mTimers.empty() && mTimers.begin()->first.first <= mNow) {
        const auto first = mTimers.begin();
        // Moved out and erased before the call, so the callback can change the map without
        // touching its own entry.
        std::function<void()> run = std::move(first->second);
        mTimers.erase(first);
        run();
    }
}

struct SteadyRedisTimers::Impl {
    boost::asio::io_context& io;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::map<Key, std::unique_ptr<boost::asio::steady_timer>> timers;
    std::uint64_t nextId = 1;
    // Handlers hold it weakly: one that fires after the timers are gone does nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    explicit Impl(boost::asio::io_context& context) : io(context) {}
};

SteadyRedisTimers::SteadyRedisTimers(boost::asio::io_context& io)
    : mImpl(std::make_unique<Impl>(io)) {}

SteadyRedisTimers::~SteadyRedisTimers() = default;

double SteadyRedisTimers::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - mImpl->start).count();
}

RedisTimers::Key SteadyRedisTimers::at(double when, std::function<void()> run) {
    const Key key{when, mImpl->nextId++};
    auto timer = std::make_unique<boost::asio::steady_timer>(mImpl->io);
    timer->expires_at(mImpl->start +
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(when)));
    timer->async_wait([impl = mImpl.get(), alive = std::weak_ptr<bool>(mImpl->alive), key,
                       run = std::move(run)](const boost::system::error_code&) {
        // A timer cancelled after it fired still runs its handler: the map decides.
        if (alive.expired() || impl->timers.erase(key) == 0) {
            return;
        }
        run();
    });
    // Storing the timer after starting the wait is in time: Asio does not run the handler from
    // inside async_wait.
    mImpl->timers.emplace(key, std::move(timer));
    return key;
}

void SteadyRedisTimers::cancel(const Key& key) {
    // Erasing destroys the timer, which cancels its wait; the handler still runs, finds no key and
    // returns.
    mImpl->timers.erase(key);
}

void RedisTimer::after(double seconds, std::function<void()> run) {
    cancel();
    mKey = mTimers.at(mTimers.now() + seconds, [this, run = std::move(run)] {
        // Cleared before the call, so pending() is already false inside the callback and a new
        // after() made there keeps its key.
        mKey.reset();
        run();
    });
}

void RedisTimer::cancel() {
    if (mKey) {
        mTimers.cancel(*mKey);
        mKey.reset();
    }
}

}  // namespace kaz::server
