// Sources of real time for the frame loop. The window runs on RealClock; tests and
// tools run on ManualClock, whose time moves only when they say so.
#pragma once

#include <chrono>

namespace kaz {

// Times within this of each other count as equal, so that a wait of 1 s resumes on the
// frame at 1 s even when frame steps do not add up exactly.
inline constexpr double kTimeEpsilon = 1e-6;

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the clock was made; never goes backwards.
    [[nodiscard]] virtual double now() const = 0;
};

class RealClock final : public Clock {
public:
    RealClock();
    [[nodiscard]] double now() const override;

private:
    std::chrono::steady_clock::time_point mStart;
};

class ManualClock final : public Clock {
public:
    [[nodiscard]] double now() const override { return mNow; }
    // Moves time forward; a negative amount is ignored.
    void skip(double seconds);

private:
    double mNow = 0.0;
};

}  // namespace kaz
