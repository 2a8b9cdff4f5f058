// The bytes a game's rounds put on the wire, and the servers' relay times of its calls,
// from the servers' own counts (their status pages): read before and after the rounds, the
// difference is theirs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "relay/CallTimes.h"

namespace kaz::load {

struct WireReading {
    std::uint64_t in = 0;             // bytes read from clients
    std::uint64_t out = 0;            // bytes queued for clients
    std::uint64_t keepAlive = 0;      // of them, keep-alives and their answers
    std::uint64_t cardIn = 0;         // card plays: the players' frames
    std::uint64_t cardBytes = 0;      // and their bytes, in and out
    std::uint64_t turnOverBytes = 0;  // the acknowledgements of a turn's card, in and out
};

[[nodiscard]] WireReading readWire(const std::vector<std::string>& admins);

// One line: bytes per turn (down, up), per card play, the turn acknowledgements' share and
// the keep-alives' bytes per turn; nothing without a status page or a turn.
void printWire(const WireReading& before, const WireReading& after, std::uint64_t turns);

// The servers' relay times of the calls of one message number, added up over the servers;
// nothing without a status page.
[[nodiscard]] server::CallTimes::Reading readCallTimes(const std::vector<std::string>& admins,
                                                       std::uint32_t method);
// The calls of `after` that `before` did not hold yet.
[[nodiscard]] server::CallTimes::Reading callTimesSince(const server::CallTimes::Reading& before,
                                                        const server::CallTimes::Reading& after);

}  // namespace kaz::load
