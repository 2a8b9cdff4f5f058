// The player's progress as the installation keeps it, through the stored preferences:
// the balance of whoever plays (`coins_guest`, or `coins_fb` while someone is logged in),
// `tickets`, `playerXP`, `playerXPLevel`, `playerLevel`, and the records of each mode
// ("records_<mode>"). A round's end is written as one group of writes: after a crash or a
// kill at that moment either the whole round is there or none of it, never half of it,
// and nothing reads it twice. Each device writes only its own player's progress, from its
// own table; nothing that another device says is ever written here.
//
// A level reached is told once: "levelShown" holds the last level the player was told of,
// and `takeLevelToShow` hands a higher one over once, wherever the player sees it first
// (the result screen, or the title after a round whose screen never showed).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "data/Progress.h"

namespace kaz {

class App;

// Whose balance a round uses: the guest's or the logged-in player's.
enum class Purse : std::int32_t { Guest = 0, Login = 1 };

class ProgressStore {
public:
    // The standing as stored, with the records of `mode`.
    [[nodiscard]] static Standing read(App& app, Purse purse, PlayMode mode);
    [[nodiscard]] static Records records(App& app, PlayMode mode);
    [[nodiscard]] static std::int64_t coins(App& app, Purse purse);
    [[nodiscard]] static bool canPayEntry(App& app, Purse purse, PlayMode mode);

    // What storing a round came to: the standing before and after it, what it paid, and
    // whether it was stored (when not, the stored progress is as it was and `error` says why).
    struct Recorded {
        Standing before;
        Standing after;
        RoundPay pay;
        bool stored = false;
        std::string error;
    };
    // Stores the round's outcome in one group of writes. `afterWrite`, when given, is
    // called after each write of the group with the write's key (a test ends the process
    // there to see that a group cut short leaves nothing behind).
    static Recorded recordRound(App& app, Purse purse, const RoundOutcome& round,
                                const std::function<void(std::string_view)>& afterWrite = {});

    // The experience level reached and not yet told, once: it is marked as told. None
    // when there is nothing new; the first look at a progress that never told one marks
    // the current level as told (an old player is not greeted with level ups of the past).
    static std::optional<std::int32_t> takeLevelToShow(App& app);
};

}  // namespace kaz
