/*
 * Orders callbacks by deadline in a map and runs those the clock has reached. A new earliest timer
 * is announced to the queue's owner, who calls runDue later. A manual clock's jump only notifies
 * its watcher.
 */
#include "net/ServerClock.h"

#include <chrono>

namespace kaz::server {

namespace {

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SteadyServerClock::SteadyServerClock() : mStartNs(steadyNs()) {}

double SteadyServerClock::now() const {
    return static_cast<double>(steadyNs() - mStartNs) / 1e9;
}

void ManualServerClock::watch(std::function<void()> jumped) {
    const std::lock_guard lock(mMutex);
    mWatcher = std::move(jumped);
}

void ManualServerClock::advance(double seconds) {
    if (seconds > 0) {
        mNow.store(mNow.load() + seconds);
    }
    // Held during the call, so once watch returns, the old watcher is not running and won't be
    // called; a watcher calling watch or advance would deadlock.
    const std::lock_guard lock(mMutex);
    if (mWatcher) {
        mWatcher();
    }
}

TimerQueue::Key TimerQueue::at(double when, std::function<void()> run) {
    // Two timers for 5.0 get keys like (5.0, 1) and (5.0, 2), so both stay, in that order.
    const Key key{when, mNextId++};
    const bool first = mTimers.empty() || key < mTimers.begin()->first;
    mTimers.emplace(key, std::move(run));
    if (first && onEarliestChanged) {
        onEarliestChanged();
    }
    return key;
}

void TimerQueue::cancel(const Key& key) {
    // The earliest deadline only moves later: whoever waits for it wakes once for nothing.
    mTimers.erase(key);
}

void TimerQueue::runDue() {
    while (!mTimers.empty() && mTimers.begin()->first.first <= mClock.now()) {
        const auto first = mTimers.begin();
        // Removed before it runs, so the callback can safely set or cancel timers.
        std::function<void()> run = std::move(first->second);
        mTimers.erase(first);
        run();
    }
}

std::optional<double> TimerQueue::earliest() const {
    if (mTimers.empty()) {
        return std::nullopt;
    }
    return mTimers.begin()->first.first;
}

void ClockTimer::at(double when, std::function<void()> run) {
    cancel();
    mKey = mQueue.at(when, std::move(run));
}

void ClockTimer::cancel() {
    if (mKey) {
        // If the callback already ran, its key is gone and this does nothing.
        mQueue.cancel(*mKey);
        mKey.reset();
    }
}

}  // namespace kaz::server
