#include "relay/CallTimes.h"

#include <algorithm>
#include <cmath>

namespace kaz::server {

namespace {

void add(std::atomic<std::uint64_t>& slot, std::uint64_t amount) {
    slot.store(slot.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

}  // namespace

std::size_t CallTimes::bucketOf(double seconds) {
    const double micros = std::max(0.0, seconds) * 1e6;
    // The first bound at or over the time: a time on a bound is in that bound's bucket.
    const auto* at = std::find_if(kBoundsMicros.begin(), kBoundsMicros.end(),
                                  [micros](std::uint32_t bound) { return micros <= bound; });
    return static_cast<std::size_t>(at - kBoundsMicros.begin());
}

void CallTimes::observe(std::uint32_t method, double seconds) {
    Method& slot = mMethods[std::min<std::size_t>(method, kMethods - 1)];
    add(slot.count, 1);
    add(slot.sumMicros, static_cast<std::uint64_t>(std::llround(std::max(0.0, seconds) * 1e6)));
    add(slot.buckets[bucketOf(seconds)], 1);
}

CallTimes::Reading CallTimes::of(std::uint32_t method) const {
    Reading out;
    if (method >= kMethods) {
        return out;
    }
    const Method& slot = mMethods[method];
    out.count = slot.count.load(std::memory_order_relaxed);
    out.sumMicros = slot.sumMicros.load(std::memory_order_relaxed);
    for (std::size_t b = 0; b < kBuckets; ++b) {
        out.buckets[b] = slot.buckets[b].load(std::memory_order_relaxed);
    }
    return out;
}

std::vector<std::uint32_t> CallTimes::methods() const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t m = 0; m < kMethods; ++m) {
        if (mMethods[m].count.load(std::memory_order_relaxed) > 0) {
            out.push_back(m);
        }
    }
    return out;
}

double callTimeQuantileMs(const CallTimes::Reading& reading, double q) {
    std::uint64_t total = 0;
    for (const std::uint64_t n : reading.buckets) {
        total += n;
    }
    if (total == 0) {
        return 0.0;
    }
    // The rank of the call asked for, counted from 1.
    const auto rank = static_cast<std::uint64_t>(
        std::max(1.0, std::ceil(std::clamp(q, 0.0, 1.0) * static_cast<double>(total))));
    std::uint64_t seen = 0;
    for (std::size_t b = 0; b < reading.buckets.size(); ++b) {
        seen += reading.buckets[b];
        if (seen >= rank) {
            const std::size_t bound = std::min(b, CallTimes::kBoundsMicros.size() - 1);
            return CallTimes::kBoundsMicros[bound] / 1000.0;
        }
    }
    return CallTimes::kBoundsMicros.back() / 1000.0;
}

}  // namespace kaz::server
