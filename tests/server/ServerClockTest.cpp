// The server's timers on a manual clock, and log lines held to one per interval.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/LogThrottle.h"
#include "net/ServerClock.h"

namespace kaz::server {
namespace {

TEST(ServerTimers, RunInDeadlineOrderOnceTheirTimeHasCome) {
    ManualServerClock clock;
    TimerQueue queue(clock);
    std::vector<std::string> ran;
    int earliestChanges = 0;
    queue.onEarliestChanged = [&] { ++earliestChanges; };
    queue.at(2.0, [&] { ran.push_back("b"); });
    queue.at(1.0, [&] { ran.push_back("a"); });
    queue.at(2.0, [&] { ran.push_back("c"); });  // equal deadlines: in the order set
    queue.at(5.0, [&] { ran.push_back("late"); });
    EXPECT_EQ(earliestChanges, 2);
    EXPECT_EQ(queue.earliest(), 1.0);
    queue.runDue();
    EXPECT_TRUE(ran.empty());
    clock.advance(2.0);
    queue.runDue();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(queue.earliest(), 5.0);
}

TEST(ServerTimers, AClockTimerIsReplacedAndCancelledWithItsOwner) {
    ManualServerClock clock;
    TimerQueue queue(clock);
    int fired = 0;
    {
        ClockTimer timer(queue);
        timer.after(1.0, [&] { fired += 1; });
        timer.after(3.0, [&] { fired += 10; });  // replaces the first
        EXPECT_TRUE(timer.pending());
        EXPECT_EQ(queue.size(), 1U);
        clock.advance(2.0);
        queue.runDue();
        EXPECT_EQ(fired, 0);
        // A callback may set its own timer again.
        ClockTimer again(queue);
        again.after(0.5, [&] {
            ++fired;
            again.after(10.0, [&] { fired += 100; });
        });
        clock.advance(0.5);
        queue.runDue();
        EXPECT_EQ(fired, 1);
        EXPECT_TRUE(again.pending());
    }
    // Both timers went with their scope: nothing is left to run.
    EXPECT_EQ(queue.size(), 0U);
    clock.advance(100.0);
    queue.runDue();
    EXPECT_EQ(fired, 1);
}

TEST(ServerTimers, AManualClockTellsItsWatcherOfEachJump) {
    ManualServerClock clock(5.0);
    int jumps = 0;
    clock.watch([&] { ++jumps; });
    clock.advance(1.5);
    clock.advance(0.5);
    EXPECT_EQ(jumps, 2);
    EXPECT_DOUBLE_EQ(clock.now(), 7.0);
    EXPECT_FALSE(clock.flows());
    clock.watch({});
    clock.advance(1.0);
    EXPECT_EQ(jumps, 2);
    const SteadyServerClock steady;
    EXPECT_TRUE(steady.flows());
    EXPECT_GE(steady.now(), 0.0);
}

TEST(ServerLog, AKindOfLineIsWrittenOncePerIntervalThenCounted) {
    LogThrottle throttle(10.0);
    EXPECT_TRUE(throttle.admit("closing: slow", 0.0));
    for (int i = 0; i < 500; ++i) {
        EXPECT_FALSE(throttle.admit("closing: slow", 0.01 * i));
    }
    EXPECT_TRUE(throttle.admit("accept failed", 1.0)) << "each kind on its own";
    EXPECT_EQ(throttle.nextDue(), 10.0);
    EXPECT_TRUE(throttle.due(9.0).empty());
    EXPECT_EQ(throttle.due(10.0), (std::vector<std::string>{"closing: slow (500 more in 10 s)"}));
    // Still going: counted for the next interval too.
    EXPECT_FALSE(throttle.admit("closing: slow", 12.0));
    EXPECT_EQ(throttle.due(20.0), (std::vector<std::string>{"closing: slow (1 more in 10 s)"}));
    // Quiet for an interval: the next line is written at once.
    EXPECT_TRUE(throttle.due(30.0).empty());
    EXPECT_FALSE(throttle.nextDue());
    EXPECT_TRUE(throttle.admit("closing: slow", 31.0));
}

}  // namespace
}  // namespace kaz::server
