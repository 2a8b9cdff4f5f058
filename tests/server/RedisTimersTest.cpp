#include <gtest/gtest.h>

#include <vector>

#include "redis/IoLoop.h"
#include "redis/RedisTimers.h"

namespace kaz::server {
namespace {

// The same schedule on both kinds of timers: three set out of order, one cancelled, one
// replaced through a RedisTimer; what runs, in which order.
template <typename Run>
std::vector<int> schedule(RedisTimers& timers, Run&& runFor) {
    std::vector<int> ran;
    const double start = timers.now();
    timers.at(start + 0.03, [&] { ran.push_back(3); });
    const auto cancelled = timers.at(start + 0.01, [&] { ran.push_back(99); });
    timers.at(start + 0.02, [&] { ran.push_back(2); });
    timers.cancel(cancelled);
    RedisTimer one(timers);
    one.after(0.005, [&] { ran.push_back(98); });
    one.after(0.015, [&] { ran.push_back(1); });  // replaces the first
    EXPECT_TRUE(one.pending());
    {
        RedisTimer gone(timers);
        gone.after(0.001, [&] { ran.push_back(97); });
    }  // cancelled with it
    runFor(ran);
    EXPECT_FALSE(one.pending());
    return ran;
}

TEST(RedisTimersTest, RunInDeadlineOrderOnAManualClock) {
    ManualRedisTimers timers(5.0);
    const auto ran = schedule(timers, [&](const std::vector<int>&) {
        for (int step = 0; step < 6; ++step) {
            timers.advance(0.01);
        }
    });
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(timers.pending(), 0U);
}

TEST(RedisTimersTest, RunInDeadlineOrderOnTheSteadyClock) {
    IoLoop loop;
    std::vector<int> ran;
    {
        SteadyRedisTimers timers(loop.io());
        ran = schedule(timers, [&](const std::vector<int>& sofar) {
            // Real time: wait for the last one however loaded the machine is.
            loop.runUntil([&] { return sofar.size() >= 3; }, 10.0);
        });
        // One that is due when its timers go runs nothing afterwards.
        timers.at(timers.now(), [&] { ran.push_back(96); });
    }
    loop.runFor(0.01);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace kaz::server
