// Named delayed calls, each belonging to an owner. Due calls run in step 4 of a frame,
// in order of due time and then of scheduling; a call scheduled while calls run (even
// with no delay) waits for a later frame.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace kaz {

class Owner;

class CallScheduler {
public:
    CallScheduler() = default;
    CallScheduler(const CallScheduler&) = delete;
    CallScheduler& operator=(const CallScheduler&) = delete;
    ~CallScheduler();

    void invoke(Owner& owner, std::string name, double delay, std::function<void()> fn);
    void cancel(const Owner& owner, std::string_view name);
    void cancelAll(Owner& owner);
    [[nodiscard]] bool isPending(const Owner& owner, std::string_view name) const;
    [[nodiscard]] std::size_t pendingCount() const { return mCalls.size(); }
    [[nodiscard]] std::optional<double> nextDue() const;

    // The frame loop: the time that new delays count from, and running what is due.
    void setNow(double now) { mNow = now; }
    void runDue(double now);

private:
    struct Key {
        double due;
        std::uint64_t seq;
        friend bool operator<(const Key& a, const Key& b) {
            return a.due < b.due || (a.due == b.due && a.seq < b.seq);
        }
    };
    struct Call {
        Owner* owner;
        std::string name;
        std::function<void()> fn;
    };

    void release(Owner& owner);

    std::map<Key, Call> mCalls;
    std::uint64_t mNextSeq = 0;
    double mNow = 0.0;
};

}  // namespace kaz
