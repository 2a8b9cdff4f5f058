// Delayed calls: when they run, what cancelling removes, and that dead owners are safe.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/App.h"
#include "platform/Owner.h"

namespace kaz {
namespace {

// The length of a frame at 60 frames a second, passed to the app where a test counts frames.
constexpr double kStep = 1.0 / 60.0;

// The app is declared before the owner because the owner is built from it and, as members are
// destroyed in reverse order, must also go before it.
struct CallsFixture : ::testing::Test {
    std::unique_ptr<App> app = App::headless(1);
    Owner owner{*app};
    std::vector<std::string> ran;

    // The label is moved into the returned function, so each call keeps its own text. The function
    // also holds the fixture's pointer and appends to the shared list, which gives the order of
    // running.
    auto recorder(std::string label) {
        return [this, label = std::move(label)] { ran.push_back(label); };
    }
};

struct DelayCase {
    double delay;
    int firstFrame;  // the frame (counted from 1) in which the call runs at 60 frames a second
};

class CallDelay : public CallsFixture, public ::testing::WithParamInterface<DelayCase> {};

// Frame n is at n/60 s, so a delay of 0.02 misses frame 1 (0.0167) and runs in frame 2 (0.0333). A
// negative delay counts as zero. If the call never runs, the frame stays 0 and the first check
// fails, as frames count from 1.
TEST_P(CallDelay, RunsOnTheFirstFrameAtOrAfterItsTime) {
    const DelayCase c = GetParam();
    double ranAt = -1.0;
    std::uint64_t ranInFrame = 0;
    owner.invoke("t", c.delay, [&] {
        ranAt = app->time();
        ranInFrame = app->frameCount();
    });
    app->advance(2.0, kStep);
    EXPECT_EQ(ranInFrame, static_cast<std::uint64_t>(c.firstFrame));
    // Adding 1/60 thirty times may fall a hair short of 0.5, so both bounds allow for rounding.
    EXPECT_GE(ranAt + kTimeEpsilon, c.delay);
    EXPECT_LT(ranAt, std::max(0.0, c.delay) + kStep + kTimeEpsilon);
}

INSTANTIATE_TEST_SUITE_P(Delays, CallDelay,
                         ::testing::Values(DelayCase{0.0, 1}, DelayCase{-3.0, 1},
                                           DelayCase{kStep, 1}, DelayCase{0.02, 2},
                                           DelayCase{0.5, 30}, DelayCase{1.0, 60}));

TEST_F(CallsFixture, PendingCallsOfOneNameNeverReplaceEachOther) {
    owner.invoke("mainTimer", 1.0, recorder("a"));
    owner.invoke("mainTimer", 0.5, recorder("b"));
    owner.invoke("mainTimer", 1.0, recorder("c"));
    app->advance(1.5);
    // All three run: the earliest due first, then the two due at 1 s in the order they were
    // scheduled.
    EXPECT_EQ(ran, (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(CallsFixture, CancelByNameRemovesEveryPendingCallOfThatNameForThatOwnerOnly) {
    Owner other(*app);
    owner.invoke("mainTimer", 1.0, recorder("mine 1"));
    owner.invoke("mainTimer", 2.0, recorder("mine 2"));
    owner.invoke("startWaitTimer", 1.0, recorder("other name"));
    other.invoke("mainTimer", 1.0, recorder("other owner"));
    EXPECT_TRUE(owner.isInvoking("mainTimer"));

    // A call is matched by owner and name together: the same name under another owner and another
    // name under this owner both stay.
    owner.cancelInvoke("mainTimer");

    EXPECT_FALSE(owner.isInvoking("mainTimer"));
    EXPECT_TRUE(other.isInvoking("mainTimer"));
    app->advance(3.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"other name", "other owner"}));
}

TEST_F(CallsFixture, ACallScheduledInsideACallRunsNoEarlierThanTheNextFrame) {
    std::vector<std::uint64_t> frames;
    owner.invoke("outer", 0.0, [&] {
        frames.push_back(app->frameCount());
        owner.invoke("inner", 0.0, [&] { frames.push_back(app->frameCount()); });
        owner.invoke("inner", -1.0, [&] { frames.push_back(app->frameCount()); });
    });
    app->advance(3 * kStep, kStep);
    // Even the inner call with a negative delay, already overdue, waits for frame 2. Otherwise a
    // call that schedules itself with no delay would never let the frame end. The third frame adds
    // nothing, so each call runs once.
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{1, 2, 2}));
}

TEST_F(CallsFixture, SameDueTimeRunsInSchedulingOrder) {
    for (const char* label : {"1", "2", "3", "4"}) {
        owner.invoke(label, 0.25, recorder(label));
    }
    app->advance(0.5);
    EXPECT_EQ(ran, (std::vector<std::string>{"1", "2", "3", "4"}));
}

// Both calls are due in the same frame, so the second is cancelled when it is already due. A list
// of due calls fixed at the start of the frame would still run it.
TEST_F(CallsFixture, ACallCancelledByAnEarlierCallOfTheSameFrameDoesNotRun) {
    owner.invoke("first", 0.1, [&] {
        ran.emplace_back("first");
        owner.cancelInvoke("second");
    });
    owner.invoke("second", 0.1, recorder("second"));
    app->advance(0.5);
    EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
}

TEST_F(CallsFixture, ADestroyedOwnersCallsNeverRun) {
    auto doomed = std::make_unique<Owner>(*app);
    doomed->invoke("x", 0.5, recorder("x"));
    doomed->invoke("y", 1.5, recorder("y"));
    app->advance(1.0);
    // At 1 s "x" has run and "y" is still pending. The next second passes its due time of 1.5 s.
    doomed.reset();
    app->advance(1.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"x"}));
    EXPECT_EQ(app->calls().pendingCount(), 0U);
}

TEST_F(CallsFixture, AnOwnerDestroyedByItsOwnCallIsSafe) {
    auto doomed = std::make_unique<Owner>(*app);
    // The owner is destroyed while one of its own calls is running, and "later", due at the same
    // moment, must go with it.
    doomed->invoke("end", 0.1, [&] { doomed.reset(); });
    doomed->invoke("later", 0.1, recorder("later"));
    app->advance(0.5);
    EXPECT_EQ(doomed, nullptr);
    EXPECT_TRUE(ran.empty());
}

TEST_F(CallsFixture, NextDeadlineIsTheEarliestPendingCall) {
    EXPECT_FALSE(app->nextDeadline().has_value());
    owner.invoke("late", 2.0, [] {});
    owner.invoke("soon", 0.75, [] {});
    ASSERT_TRUE(app->nextDeadline().has_value());
    // The deadline follows the due time and not the order of scheduling: 0.75 was added last.
    EXPECT_DOUBLE_EQ(*app->nextDeadline(), 0.75);
}

}  // namespace
}  // namespace kaz
