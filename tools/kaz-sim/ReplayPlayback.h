// Plays a kept round again headless: a fresh table on a manual clock, started as the
// round was (its seed and seating), whose every call and every check of its digest is
// held against the replay in order as it comes. The first call or digest that differs
// ends the playback and is told in words.
#pragma once

#include <cstdint>
#include <string>

#include "data/Replay.h"

namespace kaz {

struct PlaybackResult {
    bool digestsEqual = false;
    std::string difference;    // where the playback parted from the replay; empty when equal
    std::uint64_t calls = 0;   // calls played and found equal
    std::uint64_t checks = 0;  // digest checks passed
};

// Only a round of this tool (a computer game with the bot at seat 0, started from the
// replay's seed) can be played again; another is refused in `difference`.
[[nodiscard]] PlaybackResult playBack(const Replay& replay);

// A call as a short readable line ("onCardDroppedByOtherPlayer(2, 1, 7, 0, 7) from 0").
[[nodiscard]] std::string callText(const ReplayCall& call);

}  // namespace kaz
