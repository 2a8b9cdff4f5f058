/*
 * Real time comes from the steady clock, which changes to the system time do not move.
 */
#include "platform/Clock.h"

namespace kaz {

RealClock::RealClock() : mStart(std::chrono::steady_clock::now()) {}

double RealClock::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
}

void ManualClock::skip(double seconds) {
    if (seconds > 0.0) {
        mNow += seconds;
    }
}

}  // namespace kaz
