#include "relay/RateLimiter.h"

#include <algorithm>

namespace kaz::server {

RateLimiter::RateLimiter(double capacity, double period)
    : mCapacity(capacity), mRatePerSecond(period > 0 ? capacity / period : 0), mTokens(capacity) {}

bool RateLimiter::tryTake(double now) {
    if (mLast && now > *mLast) {
        mTokens = std::min(mCapacity, mTokens + (now - *mLast) * mRatePerSecond);
    }
    // A clock that steps back neither refills nor moves the mark.
    if (!mLast || now > *mLast) {
        mLast = now;
    }
    if (mTokens < 1.0) {
        return false;
    }
    mTokens -= 1.0;
    return true;
}

void RateLimiter::reset(double capacity, double period) {
    mCapacity = capacity;
    mRatePerSecond = period > 0 ? capacity / period : 0;
    mTokens = std::min(mTokens, capacity);
}

}  // namespace kaz::server
