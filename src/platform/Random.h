// The app's pseudo-random generator. Unseeded it starts from the system's entropy;
// tests seed it. The draws are our own arithmetic over a 64-bit Mersenne Twister, so a
// seed gives the same sequence with every standard library.
#pragma once

#include <cstdint>
#include <random>

namespace kaz {

class Random {
public:
    Random();  // seeded from std::random_device
    explicit Random(std::uint64_t seed);

    void seed(std::uint64_t seed);

    // Uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    std::int32_t range(std::int32_t minInclusive, std::int32_t maxExclusive);
    // Uniform in [0, bound); 0 when bound is 0.
    std::uint64_t below(std::uint64_t bound);
    // Uniform in [0, 1).
    double value();

private:
    std::mt19937_64 mEngine;
};

}  // namespace kaz
