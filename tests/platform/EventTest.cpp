// Multicast events: the do-nothing start, the handlers of the moment, and safe ends.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/Event.h"

namespace kaz {
namespace {

TEST(Event, StartsWithADoNothingHandlerSoRaisingAloneIsHarmless) {
    Event<int> event;
    EXPECT_EQ(event.handlerCount(), 1U);
    event.raise(3);
}

TEST(Event, RaisingCallsTheHandlersRegisteredAtThatMoment) {
    Event<int> event;
    std::vector<int> calls;
    Event<int>::Token second = 0;
    Event<int>::Token late = 0;
    event.add([&](int v) {
        calls.push_back(v * 10 + 1);
        event.remove(second);  // a handler unsubscribing another during the raise
        late = event.add([&](int w) { calls.push_back(w * 10 + 3); });
    });
    second = event.add([&](int v) { calls.push_back(v * 10 + 2); });

    event.raise(1);
    EXPECT_EQ(calls, (std::vector<int>{11, 12}));  // the list of the moment, unchanged

    calls.clear();
    event.remove(late);
    event.raise(2);
    // The second handler is gone; the first added another late one this time.
    EXPECT_EQ(calls, (std::vector<int>{21}));
}

TEST(Event, AHandlerRemovingItselfDuringARaiseIsSafe) {
    Event<> event;
    int count = 0;
    Event<>::Token self = 0;
    self = event.add([&] {
        ++count;
        event.remove(self);
    });
    event.raise();
    event.raise();
    EXPECT_EQ(count, 1);
}

TEST(Event, SubscriptionsEndWithTheirScopeWhicheverGoesFirst) {
    int count = 0;
    auto event = std::make_unique<Event<>>();
    {
        Subscription scoped = event->subscribe([&] { ++count; });
        event->raise();
    }
    event->raise();
    EXPECT_EQ(count, 1);

    Subscription outlives = event->subscribe([&] { ++count; });
    event.reset();
    outlives.reset();  // the event is gone: nothing to do, nothing to crash
    EXPECT_FALSE(outlives.active());
}

TEST(Event, MovedSubscriptionKeepsTheHandlerUntilItEnds) {
    Event<> event;
    int count = 0;
    Subscription first = event.subscribe([&] { ++count; });
    Subscription second = std::move(first);
    event.raise();
    second.reset();
    event.raise();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(event.handlerCount(), 1U);
}

}  // namespace
}  // namespace kaz
