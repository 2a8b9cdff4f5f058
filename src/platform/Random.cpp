/*
 * Turns raw 64-bit engine draws into bounded integers and fractions. Ranges are built on the
 * bounded draw and so share its rejection loop, which may advance the engine more than once per
 * result.
 */
#include "platform/Random.h"

#include <limits>

namespace kaz {

Random::Random() {
    std::random_device device;
    const std::uint64_t high = device();
    seed((high << 32U) ^ device());
}

Random::Random(std::uint64_t seedValue) {
    seed(seedValue);
}

void Random::seed(std::uint64_t seedValue) {
    mEngine.seed(seedValue);
}

std::uint64_t Random::below(std::uint64_t bound) {
    if (bound == 0) {
        return 0;
    }
    // Rejection sampling: draws from the top partial block would favour small values.
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                                (std::numeric_limits<std::uint64_t>::max() % bound);
    std::uint64_t draw = mEngine();
    // For bound 10 the maximum leaves remainder 5, so limit is the maximum minus 5, a multiple of
    // 10. Limit is above half the maximum, so a draw passes more often than not.
    while (draw >= limit) {
        draw = mEngine();
    }
    return draw % bound;
}

std::int32_t Random::range(std::int32_t minInclusive, std::int32_t maxExclusive) {
    if (maxExclusive <= minInclusive) {
        return minInclusive;
    }
    // Widened before subtracting: from -2147483648 to 2147483647 the span is 4294967295, too large
    // for 32 signed bits.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) -
                                                 static_cast<std::int64_t>(minInclusive));
    return static_cast<std::int32_t>(static_cast<std::int64_t>(minInclusive) +
                                     static_cast<std::int64_t>(below(span)));
}

double Random::value() {
    // 53 random bits make every double in [0, 1) on a 2^-53 grid equally likely.
    return static_cast<double>(mEngine() >> 11U) * 0x1.0p-53;
}

}  // namespace kaz
