// The player's progress: what a round costs and pays, experience and the two levels, and
// the lifetime records by mode. Pure: a round's outcome and the standing before it in,
// the standing after it and what the round paid out. ProgressStore.h keeps it.
//
// Entries and payouts, in coins, by mode (a ticket pays an entry instead of coins):
//   mode        entry   1st   2nd   3rd   last place
//   computers       0    30    15     5    0
//   random        100   250   120    50    0
//   friends        50   120    60    25    0
// "Last place" is the last of the round's seats, whatever their number: in a round of two
// the second is last and is paid nothing. Coins never go below zero.
//
// Experience: by place (1st 100, 2nd 60, 3rd 40, last 20) plus 2 for each card the player
// played in the round, the same in every mode.
//
// A round the player left before its end counts as played and lost: it costs its entry
// and pays neither coins nor experience, so leaving is no way around a loss.
//
// Levels. The experience level L (1 and up) is reached at 50 * (L - 1) * L experience:
// level 2 at 100, 3 at 300, 4 at 600, 5 at 1000, each level asking 100 more than the one
// before. The player level is one for every five experience levels: 1 + (L - 1) / 5.
// Every experience level reached gives one ticket.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kaz {

// How a round was played: against the computer, with strangers, with friends.
enum class PlayMode : std::int32_t { Computers = 0, Random = 1, Friends = 2 };
inline constexpr std::size_t PLAY_MODE_COUNT = 3;
inline constexpr std::array<PlayMode, PLAY_MODE_COUNT> PLAY_MODES{
    PlayMode::Computers, PlayMode::Random, PlayMode::Friends};
[[nodiscard]] const char* playModeName(PlayMode mode);  // "computers", "random", "friends"

// What one round was for this device's own player.
struct RoundOutcome {
    PlayMode mode = PlayMode::Computers;
    std::int32_t place = 1;    // 1 is first
    std::int32_t players = 2;  // seats in the round
    std::int64_t points = 0;   // the round's points scored (the winner scores the others' hands)
    std::int64_t cardsPlayed = 0;
    std::int64_t catchesMade = 0;  // other seats caught without their call
    std::int64_t catchesSuffered = 0;
    std::int64_t callsForgotten = 0;
    std::int64_t secondsPlayed = 0;
    bool left = false;        // the player left the round before its end
    bool matchEnded = false;  // the round was the last of a match
    bool matchWon = false;    // and the player won that match
};

// The lifetime records of one mode.
struct Records {
    std::int64_t roundsPlayed = 0;
    std::int64_t roundsWon = 0;
    std::int64_t bestRoundScore = 0;
    std::int64_t winStreak = 0;  // rounds won in a row up to now
    std::int64_t longestWinStreak = 0;
    std::int64_t catchesMade = 0;
    std::int64_t catchesSuffered = 0;
    std::int64_t callsForgotten = 0;
    std::int64_t cardsPlayed = 0;
    std::int64_t secondsPlayed = 0;
    std::int64_t matchesPlayed = 0;  // counted at each match's last round
    std::int64_t matchesWon = 0;

    bool operator==(const Records&) const = default;
};

// Records as stored: "name=value" pairs separated by blanks. A pair that is not a known
// name with a decimal value is left out, so a damaged or older text reads as far as it goes.
[[nodiscard]] std::string formatRecords(const Records& records);
[[nodiscard]] Records parseRecords(std::string_view text);

// Where the player stands: coins and tickets, experience and the levels, the records of
// the mode being played.
struct Standing {
    std::int64_t coins = 0;
    std::int64_t tickets = 0;
    std::int64_t xp = 0;
    std::int32_t xpLevel = 1;
    std::int32_t playerLevel = 1;
    Records records;
};

// What a round paid.
struct RoundPay {
    std::int64_t entry = 0;       // coins the entry cost (0 when a ticket paid it)
    bool paidWithTicket = false;  // a ticket paid the entry
    std::int64_t payout = 0;
    std::int64_t coinsDelta = 0;  // the change of the balance, as it came out
    std::int64_t xpGained = 0;
    std::int32_t levelsGained = 0;  // experience levels reached by the round
    std::int32_t playerLevelsGained = 0;
    std::int64_t ticketsGained = 0;
};

// Experience into the current level and what the next one asks.
struct LevelProgress {
    std::int32_t level = 1;
    std::int64_t intoLevel = 0;  // experience since the level was reached
    std::int64_t toNext = 0;     // experience between this level and the next
};

namespace progress {

// The entry of a round of `mode`, in coins.
[[nodiscard]] std::int64_t entryFor(PlayMode mode);
// What place `place` of `players` pays in `mode`.
[[nodiscard]] std::int64_t payoutFor(PlayMode mode, std::int32_t place, std::int32_t players);
// The experience a round gives.
[[nodiscard]] std::int64_t xpFor(std::int32_t place, std::int32_t players, std::int64_t cards);
// The experience at which `level` is reached, and the level of `xp`.
[[nodiscard]] std::int64_t xpForLevel(std::int32_t level);
[[nodiscard]] std::int32_t levelForXp(std::int64_t xp);
[[nodiscard]] std::int32_t playerLevelFor(std::int32_t xpLevel);
[[nodiscard]] LevelProgress levelProgress(std::int64_t xp);

// Whether a player with `coins` and `tickets` can pay the entry of `mode`.
[[nodiscard]] bool canPayEntry(PlayMode mode, std::int64_t coins, std::int64_t tickets);

// The standing after `round`, and what the round paid.
struct Applied {
    Standing after;
    RoundPay pay;
};
[[nodiscard]] Applied apply(const Standing& before, const RoundOutcome& round);

}  // namespace progress

}  // namespace kaz
