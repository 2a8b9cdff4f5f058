// The server's own count of what crosses the wire: frames and bytes in and out, by the
// kind of message and, for remote calls, by the call's message number. A frame's bytes are
// its WebSocket framing and its payload (a client's frames carry a 4-byte mask).
//
// Written on the server's I/O thread only; any thread may read the counts (each is one
// word, written with a plain store and read with a plain load; the calls by name, a tool's,
// under a lock).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace kaz::server {

struct WireTally {
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
};

// What one frame is: its message kind (the field number of the kind the message holds, 0
// for none) and, for a call, its message number (-1 for none or one out of range).
struct FrameKind {
    std::uint32_t kind = 0;
    std::int64_t method = -1;
    std::string_view name;  // a call that names its method by a string
};

// Reads the kind of an encoded client or server message without decoding the rest.
[[nodiscard]] FrameKind peekFrame(std::string_view frame);

// The WebSocket framing of a payload of `bytes` (RFC 6455), with the mask of a client's.
[[nodiscard]] constexpr std::size_t webSocketHeader(std::size_t bytes, bool masked) {
    const std::size_t length = bytes < 126 ? 2 : bytes <= 0xffff ? 4 : 10;
    return length + (masked ? 4 : 0);
}

class WireCounts {
public:
    // Kinds and message numbers past these are counted as the last one.
    static constexpr std::size_t kKinds = 32;
    static constexpr std::size_t kMethods = 64;
    // Distinct names of calls counted each; the calls of further names count under one.
    static constexpr std::size_t kNames = 32;
    static constexpr std::string_view kOtherNames = "(other)";
    // The field number of a remote call in both directions' messages.
    static constexpr std::uint32_t kCallKind = 8;
    // A client's keep-alive and the server's answer.
    static constexpr std::uint32_t kKeepAliveKind = 21;
    static constexpr std::uint32_t kKeepAliveAckKind = 24;

    enum class Way : std::uint8_t { In, Out };

    // One frame read from a client.
    void countIn(std::string_view frame);
    // One frame queued for `receivers` clients.
    void countOut(std::string_view frame, std::size_t receivers = 1);

    [[nodiscard]] WireTally total(Way way) const;
    [[nodiscard]] WireTally ofKind(Way way, std::uint32_t kind) const;
    [[nodiscard]] WireTally ofCall(Way way, std::uint32_t method) const;
    // Calls that name their method by a string, by that name.
    [[nodiscard]] std::map<std::string, WireTally> namedCalls(Way way) const;

private:
    struct Slot {
        std::atomic<std::uint64_t> frames{0};
        std::atomic<std::uint64_t> bytes{0};
        void add(std::uint64_t count, std::uint64_t size) {
            frames.store(frames.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
            bytes.store(bytes.load(std::memory_order_relaxed) + size, std::memory_order_relaxed);
        }
        [[nodiscard]] WireTally read() const {
            return {frames.load(std::memory_order_relaxed), bytes.load(std::memory_order_relaxed)};
        }
    };
    struct Side {
        Slot total;
        std::array<Slot, kKinds> kinds;
        std::array<Slot, kMethods> calls;
        std::map<std::string, WireTally, std::less<>> named;
    };
    void count(Side& side, std::string_view frame, std::size_t receivers, bool masked);
    [[nodiscard]] const Side& side(Way way) const { return way == Way::In ? mIn : mOut; }

    Side mIn;
    Side mOut;
    mutable std::mutex mNamedLock;
};

}  // namespace kaz::server
