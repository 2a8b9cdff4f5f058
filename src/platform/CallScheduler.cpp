/*
 * Keeps delayed calls in a map keyed by due time and sequence number, and runs those that are due
 * when the frame loop asks. Each pending call adds one to its owner's count, and leaving the map
 * by any path takes it off again. Owners are held by bare pointer, so they must cancel their calls
 * before they go.
 */
#include "platform/CallScheduler.h"

#include <algorithm>
#include <vector>

#include "platform/Owner.h"

namespace kaz {

CallScheduler::~CallScheduler() {
    for (auto& [key, call] : mCalls) {
        release(*call.owner);
    }
}

void CallScheduler::release(Owner& owner) {
    --owner.mOwnedCount;
}

void CallScheduler::invoke(Owner& owner, std::string name, double delay, std::function<void()> fn) {
    // A negative delay counts as zero: at time 10, a delay of -2 is due at 10.
    const double due = mNow + std::max(0.0, delay);
    mCalls.emplace(Key{due, mNextSeq++}, Call{&owner, std::move(name), std::move(fn)});
    ++owner.mOwnedCount;
}

void CallScheduler::cancel(const Owner& owner, std::string_view name) {
    for (auto it = mCalls.begin(); it != mCalls.end();) {
        if (it->second.owner == &owner && it->second.name == name) {
            release(*it->second.owner);
            it = mCalls.erase(it);
        } else {
            ++it;
        }
    }
}

void CallScheduler::cancelAll(Owner& owner) {
    // A zero count means nothing is pending, which spares the walk through the map.
    if (owner.mOwnedCount == 0) {
        return;
    }
    for (auto it = mCalls.begin(); it != mCalls.end();) {
        if (it->second.owner == &owner) {
            release(owner);
            it = mCalls.erase(it);
        } else {
            ++it;
        }
    }
}

bool CallScheduler::isPending(const Owner& owner, std::string_view name) const {
    return std::any_of(mCalls.begin(), mCalls.end(), [&](const auto& entry) {
        return entry.second.owner == &owner && entry.second.name == name;
    });
}

std::optional<double> CallScheduler::nextDue() const {
    if (mCalls.empty()) {
        return std::nullopt;
    }
    return mCalls.begin()->first.due;
}

void CallScheduler::runDue(double now) {
    const std::uint64_t limit = mNextSeq;  // calls scheduled from here on wait a frame
    auto it = mCalls.begin();
    while (it != mCalls.end() && it->first.due <= now + kTimeEpsilon) {
        // Without this, a call that reschedules itself with no delay would keep the loop going
        // forever.
        if (it->first.seq >= limit) {
            ++it;
            continue;
        }
        const Key key = it->first;
        // Taken out before it runs, so the function stays alive even if it cancels its own name,
        // and it may schedule that name afresh.
        auto node = mCalls.extract(it);
        // The count is settled first because the call may destroy its owner.
        release(*node.mapped().owner);
        node.mapped().fn();
        // The call may have added or cancelled calls: resume after the key just run.
        it = mCalls.upper_bound(key);
    }
}

}  // namespace kaz
