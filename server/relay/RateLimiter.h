// A token bucket: up to `capacity` events at once, refilled evenly at `capacity` per
// `period` seconds. Time is passed in, so callers and tests choose the clock.
#pragma once

#include <optional>

namespace kaz::server {

class RateLimiter {
public:
    RateLimiter(double capacity, double period);

    // Takes one token at time `now` (seconds); false, and nothing taken, when none is left.
    bool tryTake(double now);
    // A new capacity and period from now on; the tokens held stay, up to the new capacity.
    void reset(double capacity, double period);

private:
    double mCapacity;
    double mRatePerSecond;
    double mTokens;
    std::optional<double> mLast;
};

}  // namespace kaz::server
