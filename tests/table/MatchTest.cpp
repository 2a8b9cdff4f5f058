// Matches to a target score, round by round, as tables of cases: who scores, the standing,
// who is nearest, the end and the winner, departures, and the stored form.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "table/Match.h"

namespace kaz {
namespace {

// Finishing orders of one round each: actor, what it still holds, still at the table.
using Round = std::vector<RoundFinish>;

struct MatchCase {
    const char* name;
    std::int32_t target;
    std::vector<Round> rounds;
    std::vector<std::int32_t> leavers;  // after the rounds
    std::vector<MatchStanding> standing;
    std::optional<std::int32_t> nearest;
    std::optional<std::int32_t> winner;
};

class Matches : public ::testing::TestWithParam<MatchCase> {};

TEST_P(Matches, ScoreEachRoundAsTheRoundDoesUntilATotalReachesTheTarget) {
    const MatchCase& c = GetParam();
    Match match(c.target);
    for (const std::int32_t actor : {1, 2, 3}) {
        match.seat(actor);
    }
    for (const Round& round : c.rounds) {
        match.addRound(round);
    }
    for (const std::int32_t actor : c.leavers) {
        match.leave(actor);
    }
    EXPECT_EQ(match.standing(), c.standing);
    EXPECT_EQ(match.nearest(), c.nearest);
    EXPECT_EQ(match.winner(), c.winner);
    EXPECT_EQ(match.over(), c.winner.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Matches,
    ::testing::Values(
        MatchCase{
            "no round yet", 500, {}, {}, {{1, 0}, {2, 0}, {3, 0}}, std::nullopt, std::nullopt},
        MatchCase{"the winner scores what the others hold",
                  500,
                  {{{2, 0}, {1, 40}, {3, 25}}},
                  {},
                  {{2, 65}, {1, 0}, {3, 0}},
                  2,
                  std::nullopt},
        MatchCase{"totals add up over rounds, level means nobody is nearest",
                  500,
                  {{{2, 0}, {1, 40}, {3, 25}}, {{3, 0}, {1, 15}, {2, 50}}},
                  {},
                  {{2, 65}, {3, 65}, {1, 0}},
                  std::nullopt,
                  std::nullopt},
        MatchCase{"reaching the target exactly ends the match",
                  200,
                  {{{1, 0}, {2, 150}, {3, 30}}, {{1, 0}, {2, 20}, {3, 0}}},
                  {},
                  {{1, 200}, {2, 0}, {3, 0}},
                  1,
                  1},
        MatchCase{"a round after the end counts for nothing",
                  200,
                  {{{1, 0}, {2, 250}, {3, 0}}, {{2, 0}, {1, 300}, {3, 0}}},
                  {},
                  {{1, 250}, {2, 0}, {3, 0}},
                  1,
                  1},
        MatchCase{"one short of the target plays on",
                  1000,
                  {{{3, 0}, {1, 999}, {2, 0}}},
                  {},
                  {{3, 999}, {1, 0}, {2, 0}},
                  3,
                  std::nullopt},
        MatchCase{"a leaver keeps its points, finishes behind and cannot be nearest",
                  500,
                  {{{1, 0}, {2, 80}, {3, 10}}},
                  {1},
                  {{2, 0}, {3, 0}, {1, 90, false}},
                  std::nullopt,
                  std::nullopt},
        MatchCase{"a round ended by a departure is won by the first still there",
                  500,
                  {{{2, 0}, {3, 30}, {1, 70, false}}},
                  {},
                  {{2, 100}, {3, 0}, {1, 0, false}},
                  2,
                  std::nullopt},
        MatchCase{"a leaver first in the order scores nothing",
                  200,
                  {{{1, 0, false}, {2, 300}, {3, 0}}},
                  {},
                  {{2, 0}, {3, 0}, {1, 0, false}},
                  std::nullopt,
                  std::nullopt},
        MatchCase{"the last member still playing wins",
                  500,
                  {{{1, 0}, {2, 80}, {3, 10}}},
                  {1, 3},
                  {{2, 0}, {1, 90, false}, {3, 0, false}},
                  2,
                  2}),
    [](const ::testing::TestParamInfo<MatchCase>& each) {
        std::string name = each.param.name;
        for (char& ch : name) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
        }
        return name;
    });

TEST(MatchTarget, OnlyTheOfferedTargetsAreTakenTheRestIsTheDefault) {
    for (const std::int32_t target : Match::TARGETS) {
        EXPECT_EQ(Match(target).target(), target);
    }
    EXPECT_EQ(Match(0).target(), Match::DEFAULT_TARGET);
    EXPECT_EQ(Match(-200).target(), Match::DEFAULT_TARGET);
    EXPECT_EQ(Match(300).target(), Match::DEFAULT_TARGET);
}

TEST(MatchStore, AMatchInProgressComesBackAsItWas) {
    Match match(200);
    match.seat(1);
    match.seat(2);
    match.addRound({{2, 0}, {1, 120}});
    match.leave(1);
    const std::optional<Match> back = Match::restored(match.saved());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, match);
    EXPECT_EQ(back->roundsPlayed(), 1);
    EXPECT_EQ(back->totalOf(2), 120);
}

TEST(MatchStore, AListThatIsNoMatchGivesNone) {
    const std::vector<std::vector<std::int32_t>> damaged{
        {},                            // nothing stored
        {500},                         // no round count
        {300, 0, 1, 0, 1},             // a target not offered
        {500, -1, 1, 0, 1},            // rounds below zero
        {500, 1, 1, 40},               // a seat cut short
        {500, 1, 1, -40, 1},           // a total below zero
        {500, 1, 1, 40, 2},            // neither playing nor gone
        {500, 1, 1, 40, 1, 1, 0, 1}};  // one actor twice
    for (const auto& saved : damaged) {
        EXPECT_FALSE(Match::restored(saved).has_value()) << ::testing::PrintToString(saved);
    }
}

}  // namespace
}  // namespace kaz
