#include "data/Progress.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <limits>
#include <optional>

namespace kaz {

namespace {

struct ModeTerms {
    std::int64_t entry;
    std::array<std::int64_t, 3> payout;  // 1st, 2nd, 3rd; the last place is paid nothing
};

constexpr std::array<ModeTerms, PLAY_MODE_COUNT> MODE_TERMS{{
    {0, {30, 15, 5}},       // computers
    {100, {250, 120, 50}},  // random
    {50, {120, 60, 25}},    // friends
}};

constexpr std::array<std::int64_t, 3> PLACE_XP{100, 60, 40};
constexpr std::int64_t LAST_PLACE_XP = 20;
constexpr std::int64_t XP_PER_CARD = 2;
constexpr std::int64_t XP_STEP = 50;  // level L at XP_STEP * (L - 1) * L
constexpr std::int32_t XP_LEVELS_PER_PLAYER_LEVEL = 5;
constexpr std::int32_t MAX_LEVEL = 100000;  // far beyond any play; keeps the sums in range

const ModeTerms& termsOf(PlayMode mode) {
    const auto index = static_cast<std::size_t>(mode);
    return MODE_TERMS[index < MODE_TERMS.size() ? index : 0];
}

// The place as an index of the tables above; none for the last place (or one outside).
std::optional<std::size_t> paidPlace(std::int32_t place, std::int32_t players) {
    if (place < 1 || place >= players || place > 3) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(place - 1);
}

std::int64_t addClamped(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return a + b;
}

// The records' fields with their stored names.
using RecordField = std::int64_t Records::*;
struct NamedField {
    std::string_view name;
    RecordField field;
};
constexpr std::array<NamedField, 12> RECORD_FIELDS{{
    {"roundsPlayed", &Records::roundsPlayed},
    {"roundsWon", &Records::roundsWon},
    {"bestRoundScore", &Records::bestRoundScore},
    {"winStreak", &Records::winStreak},
    {"longestWinStreak", &Records::longestWinStreak},
    {"catchesMade", &Records::catchesMade},
    {"catchesSuffered", &Records::catchesSuffered},
    {"callsForgotten", &Records::callsForgotten},
    {"cardsPlayed", &Records::cardsPlayed},
    {"secondsPlayed", &Records::secondsPlayed},
    {"matchesPlayed", &Records::matchesPlayed},
    {"matchesWon", &Records::matchesWon},
}};

}  // namespace

const char* playModeName(PlayMode mode) {
    switch (mode) {
        case PlayMode::Random:
            return "random";
        case PlayMode::Friends:
            return "friends";
        case PlayMode::Computers:
            break;
    }
    return "computers";
}

std::string formatRecords(const Records& records) {
    std::string text;
    for (const NamedField& named : RECORD_FIELDS) {
        if (!text.empty()) {
            text.push_back(' ');
        }
        text.append(named.name).push_back('=');
        text.append(std::to_string(records.*named.field));
    }
    return text;
}

Records parseRecords(std::string_view text) {
    Records records;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view pair = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view name = pair.substr(0, equals);
        const std::string_view digits = pair.substr(equals + 1);
        std::int64_t value = 0;
        const char* end = digits.data() + digits.size();
        const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
        if (digits.empty() || ec != std::errc() || ptr != end || value < 0) {
            continue;
        }
        for (const NamedField& named : RECORD_FIELDS) {
            if (named.name == name) {
                records.*named.field = value;
            }
        }
    }
    return records;
}

namespace progress {

std::int64_t entryFor(PlayMode mode) {
    return termsOf(mode).entry;
}

std::int64_t payoutFor(PlayMode mode, std::int32_t place, std::int32_t players) {
    const std::optional<std::size_t> index = paidPlace(place, players);
    return index ? termsOf(mode).payout[*index] : 0;
}

std::int64_t xpFor(std::int32_t place, std::int32_t players, std::int64_t cards) {
    const std::optional<std::size_t> index = paidPlace(place, players);
    const std::int64_t byPlace = index ? PLACE_XP[*index] : LAST_PLACE_XP;
    return addClamped(byPlace, std::max<std::int64_t>(cards, 0) * XP_PER_CARD);
}

std::int64_t xpForLevel(std::int32_t level) {
    const std::int64_t l = std::clamp(level, 1, MAX_LEVEL);
    return XP_STEP * (l - 1) * l;
}

std::int32_t levelForXp(std::int64_t xp) {
    // The largest L with xpForLevel(L) <= xp, by halving the range.
    std::int32_t low = 1;
    std::int32_t high = MAX_LEVEL;
    while (low < high) {
        const std::int32_t mid = low + (high - low + 1) / 2;
        if (xpForLevel(mid) <= xp) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return low;
}

std::int32_t playerLevelFor(std::int32_t xpLevel) {
    return 1 + (std::max(xpLevel, 1) - 1) / XP_LEVELS_PER_PLAYER_LEVEL;
}

LevelProgress levelProgress(std::int64_t xp) {
    LevelProgress at;
    at.level = levelForXp(xp);
    at.intoLevel = std::max<std::int64_t>(xp, 0) - xpForLevel(at.level);
    at.toNext = xpForLevel(at.level + 1) - xpForLevel(at.level);
    return at;
}

bool canPayEntry(PlayMode mode, std::int64_t coins, std::int64_t tickets) {
    const std::int64_t entry = entryFor(mode);
    return entry == 0 || tickets > 0 || coins >= entry;
}

Applied apply(const Standing& before, const RoundOutcome& round) {
    Applied out{before, {}};
    Standing& after = out.after;
    RoundPay& pay = out.pay;
    const std::int64_t entry = entryFor(round.mode);
    if (entry > 0 && before.tickets > 0) {
        pay.paidWithTicket = true;
        after.tickets = before.tickets - 1;
    } else {
        pay.entry = entry;
    }
    pay.payout = round.left ? 0 : payoutFor(round.mode, round.place, round.players);
    const std::int64_t coins = std::max<std::int64_t>(before.coins, 0);
    after.coins = std::max<std::int64_t>(addClamped(coins, pay.payout) - pay.entry, 0);
    pay.coinsDelta = after.coins - coins;

    pay.xpGained = round.left ? 0 : xpFor(round.place, round.players, round.cardsPlayed);
    const std::int64_t xpBefore = std::max<std::int64_t>(before.xp, 0);
    after.xp = addClamped(xpBefore, pay.xpGained);
    const std::int32_t levelBefore = levelForXp(xpBefore);
    after.xpLevel = levelForXp(after.xp);
    after.playerLevel = playerLevelFor(after.xpLevel);
    pay.levelsGained = after.xpLevel - levelBefore;
    pay.playerLevelsGained = after.playerLevel - playerLevelFor(levelBefore);
    pay.ticketsGained = pay.levelsGained;
    after.tickets = addClamped(after.tickets, pay.ticketsGained);

    Records& records = after.records;
    const bool won = round.place == 1 && !round.left;
    records.roundsPlayed += 1;
    if (won) {
        records.roundsWon += 1;
        records.winStreak += 1;
        records.longestWinStreak = std::max(records.longestWinStreak, records.winStreak);
    } else {
        records.winStreak = 0;
    }
    if (round.matchEnded) {
        records.matchesPlayed += 1;
        records.matchesWon += round.matchWon && !round.left ? 1 : 0;
    }
    records.bestRoundScore = std::max(records.bestRoundScore, round.points);
    records.catchesMade =
        addClamped(records.catchesMade, std::max<std::int64_t>(round.catchesMade, 0));
    records.catchesSuffered =
        addClamped(records.catchesSuffered, std::max<std::int64_t>(round.catchesSuffered, 0));
    records.callsForgotten =
        addClamped(records.callsForgotten, std::max<std::int64_t>(round.callsForgotten, 0));
    records.cardsPlayed =
        addClamped(records.cardsPlayed, std::max<std::int64_t>(round.cardsPlayed, 0));
    records.secondsPlayed =
        addClamped(records.secondsPlayed, std::max<std::int64_t>(round.secondsPlayed, 0));
    return out;
}

}  // namespace progress

}  // namespace kaz
