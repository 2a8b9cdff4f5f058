// The bytes a game's rounds put on the wire, from the servers' own counts (their status
// pages): read before and after the rounds, the difference is theirs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace kaz::load
