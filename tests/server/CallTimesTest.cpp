// The calls' relay times: which bucket a time falls in (a time on a bound is that bound's),
// each message number apart, and the quantiles the load tool prints from the buckets.
#include <gtest/gtest.h>

#include <vector>

#include "relay/CallTimes.h"

namespace kaz::server {
namespace {

TEST(CallTimes, ATimeFallsInTheFirstBucketWhoseBoundHoldsIt) {
    struct Case {
        double seconds;
        std::size_t bucket;
    };
    const std::size_t last = CallTimes::kBoundsMicros.size();
    for (const Case& c : {Case{-1.0, 0}, Case{0.0, 0}, Case{10e-6, 0}, Case{10.5e-6, 1},
                          Case{12e-6, 1}, Case{4.9e-3, 27}, Case{5e-3, 27}, Case{5.01e-3, 28},
                          Case{1.0, last - 1}, Case{1.5, last}, Case{1e9, last}}) {
        EXPECT_EQ(CallTimes::bucketOf(c.seconds), c.bucket) << c.seconds;
    }
    EXPECT_EQ(CallTimes::kBoundsMicros[27], 5000U);
}

TEST(CallTimes, EachMessageNumberKeepsItsOwnCallsAndNumbersPastTheTableShareTheLast) {
    CallTimes times;
    times.observe(4, 0.000100);
    times.observe(4, 0.002000);
    times.observe(5, 0.000030);
    times.observe(1000, 0.5);
    EXPECT_EQ(times.methods(), (std::vector<std::uint32_t>{4, 5, CallTimes::kMethods - 1}));
    const CallTimes::Reading turn = times.of(4);
    EXPECT_EQ(turn.count, 2U);
    EXPECT_EQ(turn.sumMicros, 2100U);
    EXPECT_EQ(turn.buckets[CallTimes::bucketOf(0.0001)], 1U);
    EXPECT_EQ(turn.buckets[CallTimes::bucketOf(0.002)], 1U);
    EXPECT_EQ(times.of(5).count, 1U);
    EXPECT_EQ(times.of(CallTimes::kMethods - 1).count, 1U);
    EXPECT_EQ(times.of(CallTimes::kMethods).count, 0U);  // past the table: nothing to read
    EXPECT_EQ(times.of(3).count, 0U);
}

TEST(CallTimes, AQuantileIsTheBoundOfTheBucketHoldingThatCall) {
    // 98 calls at 100 us, one at 4.5 ms, one past the last bound.
    CallTimes times;
    for (int i = 0; i < 98; ++i) {
        times.observe(4, 0.0001);
    }
    times.observe(4, 0.0045);
    times.observe(4, 3.0);
    const CallTimes::Reading reading = times.of(4);
    struct Case {
        double q;
        double ms;
    };
    for (const Case& c : {Case{0.0, 0.1}, Case{0.5, 0.1}, Case{0.98, 0.1}, Case{0.99, 5.0},
                          Case{0.995, 1000.0}, Case{1.0, 1000.0}}) {
        EXPECT_DOUBLE_EQ(callTimeQuantileMs(reading, c.q), c.ms) << c.q;
    }
    EXPECT_DOUBLE_EQ(callTimeQuantileMs(CallTimes::Reading{}, 0.99), 0.0);
}

}  // namespace
}  // namespace kaz::server
