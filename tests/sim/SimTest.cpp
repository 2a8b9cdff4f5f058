// Whole local games played by the bot through the inputs, with the referee checking the
// table after every frame; and the referee itself, shown a broken table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Simulator.h"
#include "cards/Player.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "table/GameScene.h"
#include "table/TableLayout.h"

namespace kaz {
namespace {

struct GameCase {
    int seats;
    std::uint64_t seed;
    double forgetCall;
    double idle;
};

class WholeGames : public ::testing::TestWithParam<GameCase> {};

TEST_P(WholeGames, RoundsEndWithEveryCardInOnePlaceOnEveryFrame) {
    const GameCase c = GetParam();
    SimOptions options;
    options.rounds = 12;
    options.seats = c.seats;
    options.seed = c.seed;
    options.forgetCall = c.forgetCall;
    options.idle = c.idle;
    Simulator sim(options);
    const SimResult result = sim.run();
    EXPECT_FALSE(result.stuck);
    EXPECT_EQ(result.counts.rounds, 12U);
    EXPECT_EQ(result.counts.invariantViolations, 0U) << ::testing::PrintToString(result.failures);
    EXPECT_GT(result.counts.turns, 12U * static_cast<unsigned>(c.seats));
    EXPECT_GT(sim.bot().taps, 12U);
    // A person who always calls is never caught (nor is a computer player); one who forgets
    // every time is caught whenever the table offered the call and a card was played.
    if (c.forgetCall == 0.0) {
        EXPECT_EQ(result.counts.catches, 0U);
    } else {
        EXPECT_GT(result.counts.catches, 0U);
        EXPECT_LE(result.counts.catches, sim.bot().callsForgotten);
    }
    if (c.idle == 0.0) {
        EXPECT_EQ(result.counts.timeouts, 0U);
    } else {
        EXPECT_GE(result.counts.timeouts, sim.bot().turnsIdled);
    }
}

INSTANTIATE_TEST_SUITE_P(Seats, WholeGames,
                         ::testing::Values(GameCase{2, 1, 0.0, 0.0}, GameCase{3, 2, 0.0, 0.0},
                                           GameCase{4, 3, 0.0, 0.0}, GameCase{2, 4, 1.0, 0.3},
                                           GameCase{4, 5, 1.0, 0.3}));

// Matches to the end, one after another, each on a table of its own from the title: the
// run stops at the last match's end, which the table's standing shows.
struct MatchRunCase {
    int seats;
    int target;
    std::uint64_t seed;
};

class WholeMatches : public ::testing::TestWithParam<MatchRunCase> {};

TEST_P(WholeMatches, PlayOnRoundAfterRoundUntilATotalReachesTheTarget) {
    const MatchRunCase c = GetParam();
    SimOptions options;
    options.seats = c.seats;
    options.seed = c.seed;
    options.matchTarget = c.target;
    options.matches = 2;
    Simulator sim(options);
    const SimResult result = sim.run();
    EXPECT_FALSE(result.stuck);
    EXPECT_EQ(result.matches, 2U);
    EXPECT_GT(result.counts.rounds, 2U) << "a match is more than a round at these targets";
    EXPECT_EQ(result.counts.invariantViolations, 0U) << ::testing::PrintToString(result.failures);
    Node* node = sim.app().findObject(TableLayout::TABLE);
    ASSERT_NE(node, nullptr);
    const RoundState& round = node->getComponent<GameScene>()->round;
    ASSERT_TRUE(round.match.has_value());
    ASSERT_TRUE(round.match->winner().has_value());
    EXPECT_EQ(round.match->target(), c.target);
    EXPECT_GE(round.match->totalOf(*round.match->winner()), c.target);
    for (const MatchStanding& seat : round.match->standing()) {
        if (seat.actor != *round.match->winner()) {
            EXPECT_LT(seat.total, c.target) << "actor " << seat.actor;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, WholeMatches,
                         ::testing::Values(MatchRunCase{2, 200, 11}, MatchRunCase{4, 500, 12}));

TEST(Watch, TellsTheMovesAndTheResultOfARound) {
    std::vector<std::string> lines;
    SimOptions options;
    options.seats = 3;
    options.seed = 9;
    options.watch = [&](std::string_view line) { lines.emplace_back(line); };
    Simulator sim(options);
    ASSERT_EQ(sim.run().counts.rounds, 1U);
    auto has = [&](std::string_view part) {
        for (const auto& line : lines) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(has("dealt 7 cards to each of 3 seats; the opening card is "));
    EXPECT_TRUE(has(" plays "));
    EXPECT_TRUE(has(" draws "));
    EXPECT_TRUE(has("round over: 1. "));
    EXPECT_TRUE(lines.back().starts_with("scores: "));
}

// The referee must notice a card that lies in two places and a turn index off the table.
TEST(Watch, CountsAFrameWithACardInTwoPlacesOrABadTurnIndex) {
    SimOptions options;
    options.seats = 4;
    options.seed = 3;
    Simulator sim(options);
    App& app = sim.app();
    TableWatch watch(app);
    GameScene* table = nullptr;
    for (int i = 0; i < 2000 && (table == nullptr || table->round.turn < 0); ++i) {
        app.advance(0.05, 0.05);
        watch.afterFrame();
        table = watch.table();
    }
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->round.turn, 0);
    ASSERT_EQ(watch.counts().invariantViolations, 0U);

    Card* card = table->round.drawPile.front();
    table->round.seats.front()->mCards.push_back(card);  // in the pile and in a hand
    watch.afterFrame();
    EXPECT_EQ(watch.counts().invariantViolations, 1U);
    table->round.seats.front()->mCards.pop_back();
    watch.afterFrame();
    EXPECT_EQ(watch.counts().invariantViolations, 1U);

    const std::int32_t turn = table->round.turn;
    table->round.turn = 4;
    watch.afterFrame();
    EXPECT_EQ(watch.counts().invariantViolations, 2U);
    table->round.turn = turn;
    ASSERT_FALSE(watch.failures().empty());
    EXPECT_NE(watch.failures().front().find("lies twice"), std::string::npos);
}

}  // namespace
}  // namespace kaz
