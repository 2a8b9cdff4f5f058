// The server's own relay time of the calls, by the call's message number: from reading the
// frame of a client's call to handing the last receiver's copy of it to the kernel (the
// write that took it returned), the server's queues and coalescing included, the network
// and the receivers not. Counted in fixed buckets of microseconds, ten to a decade.
//
// Written on the server's I/O thread only; any thread may read the counts (each is one
// word, written with a plain store and read with a plain load, as the wire's counts).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kaz::server {

class CallTimes {
public:
    // Message numbers past this are counted as the last one.
    static constexpr std::size_t kMethods = 64;
    // The buckets' upper bounds in microseconds; one more bucket holds the longer ones.
    static constexpr std::array<std::uint32_t, 51> kBoundsMicros = {
        10,     12,     15,     20,     25,     30,     40,     50,     60,     80,     100,
        120,    150,    200,    250,    300,    400,    500,    600,    800,    1000,   1200,
        1500,   2000,   2500,   3000,   4000,   5000,   6000,   8000,   10000,  12000,  15000,
        20000,  25000,  30000,  40000,  50000,  60000,  80000,  100000, 120000, 150000, 200000,
        250000, 300000, 400000, 500000, 600000, 800000, 1000000};
    static constexpr std::size_t kBuckets = kBoundsMicros.size() + 1;

    // One call relayed in `seconds`.
    void observe(std::uint32_t method, double seconds);

    // The calls of one message number: how many, their time in all (microseconds), and
    // how many fell in each bucket (not cumulative).
    struct Reading {
        std::uint64_t count = 0;
        std::uint64_t sumMicros = 0;
        std::array<std::uint64_t, kBuckets> buckets{};
    };
    [[nodiscard]] Reading of(std::uint32_t method) const;
    // The message numbers with at least one call, in order.
    [[nodiscard]] std::vector<std::uint32_t> methods() const;

    // The bucket a time falls in.
    [[nodiscard]] static std::size_t bucketOf(double seconds);

private:
    struct Method {
        std::atomic<std::uint64_t> count{0};
        std::atomic<std::uint64_t> sumMicros{0};
        std::array<std::atomic<std::uint64_t>, kBuckets> buckets{};
    };
    std::array<Method, kMethods> mMethods{};
};

// The time under which a share `q` (0 to 1) of the calls of a reading fell, in
// milliseconds: the upper bound of the bucket that holds that call (the last bucket's
// lower bound for the longest); 0 without calls.
[[nodiscard]] double callTimeQuantileMs(const CallTimes::Reading& reading, double q);

}  // namespace kaz::server
