// Figures of the server's work for its metrics page: what it refused, by a reason from a
// fixed list (never text a client chose), and durations in fixed buckets.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace kaz::server {

// Every reason a refusal is counted under. The first group closes the connection (the
// fatal error's code), the second refuses a call and keeps its sender, the third answers
// a matchmaking request with a failure.
inline constexpr std::array<std::string_view, 35> kRefusalReasons = {
    // Closed.
    "server_full", "too_many_connections", "message_too_big", "malformed", "unknown_message",
    "no_greeting", "greeted_twice", "bad_greeting", "bad_name", "bad_properties", "bad_room",
    "bad_call", "sender_mismatch", "call_rate", "too_many_failed_joins", "text_frame",
    "greeting_timeout", "too_slow", "write_timeout", "ping_timeout", "resume_refused",
    "wire_version",
    // A call refused.
    "not_in_room", "member_left", "buffer_full",
    // A join or create refused.
    "no_match", "no_room", "name_taken", "room_limit", "create_rate", "unavailable",
    "already_in_room", "join_pending", "draining",
    // A code this list does not know yet.
    "other"};

class RefusalCounts {
public:
    void count(std::string_view reason) {
        const auto* found = std::find(kRefusalReasons.begin(), kRefusalReasons.end(), reason);
        if (found == kRefusalReasons.end()) {
            found = std::find(kRefusalReasons.begin(), kRefusalReasons.end(), "other");
        }
        ++mCounts[static_cast<std::size_t>(found - kRefusalReasons.begin())];
    }
    [[nodiscard]] std::uint64_t of(std::size_t index) const { return mCounts[index]; }
    [[nodiscard]] std::uint64_t of(std::string_view reason) const {
        const auto* found = std::find(kRefusalReasons.begin(), kRefusalReasons.end(), reason);
        return found == kRefusalReasons.end()
                   ? 0
                   : mCounts[static_cast<std::size_t>(found - kRefusalReasons.begin())];
    }

private:
    std::array<std::uint64_t, kRefusalReasons.size()> mCounts{};
};

// Durations in seconds, counted in buckets by their upper bounds (the last bucket has no
// bound), with their count and sum.
class Histogram {
public:
    Histogram(std::initializer_list<double> bounds)
        : mBounds(bounds), mCounts(mBounds.size() + 1, 0) {}

    void observe(double seconds) {
        const auto at = std::lower_bound(mBounds.begin(), mBounds.end(), seconds);
        ++mCounts[static_cast<std::size_t>(at - mBounds.begin())];
        ++mCount;
        mSum += seconds;
    }
    [[nodiscard]] const std::vector<double>& bounds() const { return mBounds; }
    // Observations at or under each bound, and in the last entry all of them.
    [[nodiscard]] std::vector<std::uint64_t> cumulative() const {
        std::vector<std::uint64_t> out(mCounts.size());
        std::uint64_t running = 0;
        for (std::size_t i = 0; i < mCounts.size(); ++i) {
            running += mCounts[i];
            out[i] = running;
        }
        return out;
    }
    [[nodiscard]] std::uint64_t count() const { return mCount; }
    [[nodiscard]] double sum() const { return mSum; }

private:
    std::vector<double> mBounds;
    std::vector<std::uint64_t> mCounts;
    std::uint64_t mCount = 0;
    double mSum = 0;
};

// The relay's own figures, read on the server's I/O thread.
struct RelayMetrics {
    RefusalCounts refusals;
    // From a join or create request to the seat in the room (on this node).
    Histogram seatSeconds{0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01,
                          0.025,  0.05,    0.1,    0.25,  0.5,    1.0,   2.5};
};

}  // namespace kaz::server
