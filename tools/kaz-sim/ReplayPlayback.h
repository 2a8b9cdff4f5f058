// Plays a kept round back headless: the game's playback table (ReplayPlayer.h) on a manual
// clock, fed the replay's calls at the table's own pace, its digest held against each of
// the replay's checks. The first call the table cannot take, or the first digest that
// differs, ends the playback and is told in words.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "data/Replay.h"

namespace kaz {

struct PlaybackResult {
    bool digestsEqual = false;
    std::string difference;    // where the playback parted from the replay; empty when equal
    std::uint64_t calls = 0;   // calls played and found equal
    std::uint64_t checks = 0;  // digest checks passed
};

// Any kept round: a local one (a person or this tool's bot and computers) or one device's
// replay of a networked round. The table's log lines go to `log` (none: nowhere);
// `tableSeconds` bounds the table time it may take.
[[nodiscard]] PlaybackResult playBack(const Replay& replay,
                                      const std::function<void(std::string_view)>& log = {},
                                      double tableSeconds = 3600.0);

// A call as a short readable line ("onCardDroppedByOtherPlayer(2, 1, 7, 0, 7) from 0").
[[nodiscard]] std::string callText(const ReplayCall& call);

}  // namespace kaz
