#include <gtest/gtest.h>

#include <vector>

#include "relay/RateLimiter.h"

namespace kaz::server {
namespace {

// Bursts of events at given times against 5 per second.
struct Burst {
    double at;
    int count;
    int allowed;
};

struct Case {
    const char* name;
    std::vector<Burst> bursts;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class RateLimiterCases : public ::testing::TestWithParam<Case> {};

TEST_P(RateLimiterCases, AllowsWhatTheBucketHolds) {
    RateLimiter limiter(5, 1.0);
    for (const Burst& burst : GetParam().bursts) {
        int allowed = 0;
        for (int i = 0; i < burst.count; ++i) {
            allowed += limiter.tryTake(burst.at) ? 1 : 0;
        }
        EXPECT_EQ(allowed, burst.allowed) << "burst at " << burst.at;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, RateLimiterCases,
    ::testing::Values(Case{"under", {{0, 4, 4}}}, Case{"at", {{0, 5, 5}}},
                      Case{"over", {{0, 8, 5}}},
                      Case{"burst pause burst", {{0, 5, 5}, {1.0, 6, 5}}},
                      Case{"half a pause refills half", {{0, 5, 5}, {0.5, 5, 2}}},
                      Case{"a long pause refills no more than the bucket",
                           {{0, 5, 5}, {100, 9, 5}}},
                      Case{"steady at the rate",
                           {{0, 1, 1},
                            {0.2, 1, 1},
                            {0.4, 1, 1},
                            {0.6, 1, 1},
                            {0.8, 1, 1},
                            {1.0, 1, 1},
                            {1.2, 1, 1}}},
                      Case{"time going back refills nothing", {{5, 5, 5}, {4, 1, 0}}}),
    [](const ::testing::TestParamInfo<Case>& caseInfo) {
        std::string name = caseInfo.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

}  // namespace
}  // namespace kaz::server
