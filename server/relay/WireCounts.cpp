#include "relay/WireCounts.h"

#include <algorithm>

#include "kaz/kaz.pb.h"

namespace kaz::server {

static_assert(WireCounts::kCallKind == wire::ClientMessage::kCallFieldNumber &&
              WireCounts::kCallKind == wire::ServerMessage::kCallFieldNumber);
static_assert(WireCounts::kKeepAliveKind == wire::ClientMessage::kKeepAliveFieldNumber);
static_assert(WireCounts::kKeepAliveAckKind == wire::ServerMessage::kKeepAliveAckFieldNumber);

namespace {

// A varint at `at`; false past the end or over 10 bytes.
bool readVarint(std::string_view in, std::size_t& at, std::uint64_t& out) {
    out = 0;
    for (int shift = 0; shift < 64 && at < in.size(); shift += 7) {
        const auto byte = static_cast<unsigned char>(in[at++]);
        out |= static_cast<std::uint64_t>(byte & 0x7fU) << shift;
        if ((byte & 0x80U) == 0) {
            return true;
        }
    }
    return false;
}

// Steps over one field's value of this wire type; false when it does not fit.
bool skipValue(std::string_view in, std::size_t& at, std::uint64_t wireType) {
    std::uint64_t length = 0;
    switch (wireType) {
        case 0:
            return readVarint(in, at, length);
        case 1:
            at += 8;
            return at <= in.size();
        case 2:
            if (!readVarint(in, at, length) || length > in.size() - at) {
                return false;
            }
            at += length;
            return true;
        case 5:
            at += 4;
            return at <= in.size();
        default:
            return false;
    }
}

// The method of an encoded call: a number (field 1) or a name (field 9).
void callMethod(std::string_view call, FrameKind& out) {
    std::size_t at = 0;
    std::uint64_t tag = 0;
    while (at < call.size() && readVarint(call, at, tag)) {
        if (tag == (1U << 3U)) {  // field 1, a varint
            std::uint64_t method = 0;
            out.method = readVarint(call, at, method) ? static_cast<std::int64_t>(method) : -1;
            return;
        }
        if (tag == ((9U << 3U) | 2U)) {  // field 9, a string
            std::uint64_t length = 0;
            if (readVarint(call, at, length) && length <= call.size() - at) {
                out.name = call.substr(at, length);
            }
            return;
        }
        if (!skipValue(call, at, tag & 7U)) {
            return;
        }
    }
}

}  // namespace

FrameKind peekFrame(std::string_view frame) {
    std::size_t at = 0;
    std::uint64_t tag = 0;
    while (at < frame.size() && readVarint(frame, at, tag)) {
        const std::uint64_t field = tag >> 3U;
        const std::uint64_t type = tag & 7U;
        // The kind is the one message field of the top level; the rest are numbers.
        if (type == 2) {
            std::uint64_t length = 0;
            if (!readVarint(frame, at, length) || length > frame.size() - at) {
                return {};
            }
            FrameKind kind;
            kind.kind = static_cast<std::uint32_t>(std::min<std::uint64_t>(field, 0xffffffffU));
            if (field == WireCounts::kCallKind) {
                callMethod(frame.substr(at, length), kind);
            }
            return kind;
        }
        if (!skipValue(frame, at, type)) {
            return {};
        }
    }
    return {};
}

void WireCounts::count(Side& side, std::string_view frame, std::size_t receivers, bool masked) {
    const std::uint64_t bytes = frame.size() + webSocketHeader(frame.size(), masked);
    const FrameKind kind = peekFrame(frame);
    side.total.add(receivers, bytes * receivers);
    side.kinds[std::min<std::size_t>(kind.kind, kKinds - 1)].add(receivers, bytes * receivers);
    if (kind.kind == kCallKind && kind.method >= 0) {
        side.calls[std::min<std::size_t>(static_cast<std::size_t>(kind.method), kMethods - 1)].add(
            receivers, bytes * receivers);
    } else if (kind.kind == kCallKind && !kind.name.empty()) {
        const std::lock_guard lock(mNamedLock);
        // Names are the clients' own: past so many, the rest count as one.
        auto found = side.named.find(kind.name);
        if (found == side.named.end()) {
            const std::string key =
                side.named.size() < kNames ? std::string(kind.name) : std::string(kOtherNames);
            found = side.named.try_emplace(key).first;
        }
        found->second.frames += receivers;
        found->second.bytes += bytes * receivers;
    }
}

void WireCounts::countIn(std::string_view frame) {
    count(mIn, frame, 1, true);
}

void WireCounts::countOut(std::string_view frame, std::size_t receivers) {
    if (receivers > 0) {
        count(mOut, frame, receivers, false);
    }
}

WireTally WireCounts::total(Way way) const {
    return side(way).total.read();
}

WireTally WireCounts::ofKind(Way way, std::uint32_t kind) const {
    return kind < kKinds ? side(way).kinds[kind].read() : WireTally{};
}

WireTally WireCounts::ofCall(Way way, std::uint32_t method) const {
    return method < kMethods ? side(way).calls[method].read() : WireTally{};
}

std::map<std::string, WireTally> WireCounts::namedCalls(Way way) const {
    const std::lock_guard lock(mNamedLock);
    const auto& named = side(way).named;
    return {named.begin(), named.end()};
}

}  // namespace kaz::server
