// A match: rounds played on at one table until a player's total reaches the target. Each
// round scores as the round itself does: its winner (the first of the finishing order,
// never a seat that has left) scores what every other seat still holds, and nobody else
// scores. A member that leaves mid-match keeps the points it made, finishes behind every
// member still playing and can no longer win; a match left with fewer than two members
// playing ends, won by the member still there.
//
// A plain value, by actor number: every device of a networked table computes it from the
// same rounds, so their standings agree (the table digest carries it).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kaz {

struct MatchStanding {
    std::int32_t actor = 0;
    std::int32_t total = 0;
    bool active = true;  // still at the table

    bool operator==(const MatchStanding&) const = default;
};

// One seat at a round's end, in finishing order: what it still holds and whether its
// player is still at the table.
struct RoundFinish {
    std::int32_t actor = 0;
    std::int32_t handValue = 0;
    bool active = true;
};

class Match {
public:
    static constexpr std::int32_t DEFAULT_TARGET = 500;
    static constexpr std::array<std::int32_t, 3> TARGETS{200, 500, 1000};

    explicit Match(std::int32_t target = DEFAULT_TARGET);

    // A member takes a seat (again, after a resume: its total is kept).
    void seat(std::int32_t actor);
    // A round ended with this finishing order. Returns the points its winner scored (0 when
    // nobody did, or once the match is over: a finished match takes no more rounds).
    std::int32_t addRound(const std::vector<RoundFinish>& order);
    // The member of `actor` has left the table.
    void leave(std::int32_t actor);

    [[nodiscard]] std::int32_t target() const { return mTarget; }
    [[nodiscard]] std::int32_t roundsPlayed() const { return mRounds; }
    [[nodiscard]] std::int32_t totalOf(std::int32_t actor) const;
    // Highest total first; members still playing before those who left; equal totals in
    // seating order.
    [[nodiscard]] std::vector<MatchStanding> standing() const;
    // The member still playing with the highest total, when one alone has it.
    [[nodiscard]] std::optional<std::int32_t> nearest() const;
    [[nodiscard]] bool over() const { return mWinner.has_value(); }
    [[nodiscard]] std::optional<std::int32_t> winner() const { return mWinner; }

    // The stored form (for a local match resumed later): the target, the rounds, then
    // actor, total and active for each seat, in seating order. A list that does not read
    // as a match gives none.
    [[nodiscard]] std::vector<std::int32_t> saved() const;
    [[nodiscard]] static std::optional<Match> restored(const std::vector<std::int32_t>& saved);

    bool operator==(const Match&) const = default;

private:
    MatchStanding* find(std::int32_t actor);
    void decide();

    std::int32_t mTarget = DEFAULT_TARGET;
    std::int32_t mRounds = 0;
    std::vector<MatchStanding> mSeats;  // in seating order
    std::optional<std::int32_t> mWinner;
};

// Whether `target` is one of the targets offered.
[[nodiscard]] bool isMatchTarget(std::int32_t target);

}  // namespace kaz
