// A local match at the table: which match a table takes up, its next round on continue,
// the standing kept in the store between rounds and across a restart, and the match
// result at its end.
#include "TableFixture.h"
#include "data/PreferenceManager.h"
#include "data/ResultScreen.h"
#include "platform/Widgets.h"
#include "table/Match.h"

namespace kaz::testing {
namespace {

class MatchTableTest : public TableTest {
protected:
    // The local game asks for this target (0: a single round).
    void choose(std::int32_t target) { Constants::of(*app).MATCH_TARGET = target; }
    // The store holds this match as a game left earlier, and the title asked to resume it.
    void keep(const std::string& saved) {
        PreferenceManager::setSavedMatch(*app, saved);
        Constants::of(*app).RESUME_MATCH = true;
    }
    [[nodiscard]] std::vector<std::int32_t> stored() const {
        return PreferenceManager::savedNumbers(PreferenceManager::savedMatch(*app));
    }
    // Seat 0 goes out with its last card; the others hold 37 points between them.
    void winRound() {
        setHand(0, "G7");
        setHand(1, "R1 R2 R3");
        setHand(2, "B5");
        setHand(3, "Y10 Y6");
        setOpenCard("G4");
        restartTurn(0);
        ASSERT_TRUE(tapCard("G7"));
        ASSERT_TRUE(runUntil([this] { return table->round.over; }, 5.0));
        run(1.0);
    }
    void tapContinue() {
        ASSERT_TRUE(tap(node(TableLayout::RESULT_CONTINUE)));
        app->advance(kFrame);
    }
};

// What the title asked for decides the table's match; the targets the table does not
// offer give a single round, and a local match is in the store from its first deal.
struct ChoiceCase {
    const char* name;
    std::int32_t target;
    bool match;
};

class MatchChoice : public MatchTableTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(MatchChoice, TheLocalGamePlaysTheChosenMatchFromItsFirstDeal) {
    const ChoiceCase& c = GetParam();
    choose(c.target);
    startTable(4);
    ASSERT_EQ(table->round.match.has_value(), c.match);
    if (!c.match) {
        EXPECT_TRUE(stored().empty());
        return;
    }
    const Match& match = *table->round.match;
    EXPECT_EQ(match.target(), c.target);
    EXPECT_EQ(match.standing().size(), 4U) << "every seat is in the match";
    EXPECT_EQ(stored(), match.saved());
}

INSTANTIATE_TEST_SUITE_P(Targets, MatchChoice,
                         ::testing::Values(ChoiceCase{"Single", 0, false},
                                           ChoiceCase{"To200", 200, true},
                                           ChoiceCase{"To500", 500, true},
                                           ChoiceCase{"To1000", 1000, true},
                                           ChoiceCase{"NotOffered", 300, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(MatchTableTest, ContinueDealsTheNextRoundToTheSameSeatsWithTheirTotals) {
    choose(200);
    startTable(4);
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < 4; ++i) {
        names.push_back(seat(i).mName);
    }
    const std::int32_t me = seat(0).mID;
    winRound();
    ASSERT_EQ(table->round.match->totalOf(me), 37);
    tapContinue();
    EXPECT_NE(app->sceneName(), "TitleScene") << "the table stays";
    ASSERT_TRUE(runUntil([this] { return !table->round.over && table->round.turn >= 0; }, 10.0));
    EXPECT_FALSE(table->view.resultScreen->node().activeSelf());
    EXPECT_EQ(hand(0).size(), 7U) << "a fresh deal";
    std::size_t cards = table->round.drawPile.size() + table->round.discards.size();
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seat(i).mName, names[static_cast<std::size_t>(i)]) << "seat " << i;
        cards += hand(i).size();
    }
    EXPECT_EQ(cards, static_cast<std::size_t>(Constants::NUM_OF_CARDS));
    EXPECT_EQ(seat(0).mID, me);
    EXPECT_EQ(seat(0).mTotalScore, 37);
    EXPECT_EQ(table->round.match->roundsPlayed(), 1);
    EXPECT_EQ(stored(), table->round.match->saved());
    // The second round scores on top of the first.
    ASSERT_TRUE(runUntil([this] { return table->round.turn == 0; }, 10.0));
    winRound();
    EXPECT_EQ(table->round.match->totalOf(me), 74);
    EXPECT_EQ(table->round.match->roundsPlayed(), 2);
    EXPECT_EQ(stored()[1], 2);
}

TEST_F(MatchTableTest, TheLastRoundEndsInTheMatchResultAndThenTheTitle) {
    // Seat 0 (actor 1) needs 10 more points: this round decides the match.
    keep("200,5,1,190,1,2,120,1,3,0,1,4,60,1");
    startTable(4);
    ASSERT_TRUE(table->round.match.has_value());
    EXPECT_EQ(seat(0).mTotalScore, 190) << "the kept totals are the seats' scores";
    EXPECT_EQ(table->round.match->roundsPlayed(), 5);
    winRound();
    ASSERT_TRUE(table->round.match->over());
    EXPECT_TRUE(stored().empty()) << "a finished match is no longer kept";
    tapContinue();
    const ResultScreen& result = *table->view.resultScreen;
    ASSERT_NE(result.mMatchResult, nullptr);
    ASSERT_TRUE(result.mMatchResult->activeSelf());
    EXPECT_EQ(result.mMatchHeadline->text(), "You won the match!");
    EXPECT_EQ(result.mMatchRows[0]->text(), "1.  " + seat(0).mName + "  227 points");
    EXPECT_NE(result.mMatchRows[1]->text().find("120 points"), std::string::npos);
    EXPECT_NE(result.mMatchRows[3]->text().find("  0 points"), std::string::npos);
    EXPECT_EQ(result.mMatchRounds->text(), "Match to 200  -  6 rounds played");
    tapContinue();
    EXPECT_EQ(app->sceneName(), "TitleScene");
}

// What the store holds when the title resumes: a match in progress comes back as it was;
// anything else is cleared, and the table plays what the title asked for.
struct KeptCase {
    const char* name;
    const char* saved;
    std::int32_t chosen;
    std::int32_t target;  // of the table's match; 0: none
    std::int32_t rounds;
};

class KeptMatch : public MatchTableTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptMatch, TheResumedTableTakesUpTheKeptMatchOrNone) {
    const KeptCase& c = GetParam();
    choose(c.chosen);
    keep(c.saved);
    startTable(4);
    EXPECT_FALSE(Constants::of(*app).RESUME_MATCH) << "taken once";
    ASSERT_EQ(table->round.match.has_value(), c.target > 0);
    if (c.target == 0) {
        EXPECT_TRUE(stored().empty());
        return;
    }
    EXPECT_EQ(table->round.match->target(), c.target);
    EXPECT_EQ(table->round.match->roundsPlayed(), c.rounds);
    EXPECT_EQ(stored(), table->round.match->saved());
}

INSTANTIATE_TEST_SUITE_P(
    Store, KeptMatch,
    ::testing::Values(KeptCase{"InProgress", "1000,3,1,30,1,2,400,1,3,0,1,4,0,1", 0, 1000, 3},
                      KeptCase{"Damaged", "1000,3,1,30", 0, 0, 0},
                      KeptCase{"NotNumbers", "x,y", 500, 500, 0},
                      KeptCase{"AlreadyWon", "200,4,1,210,1,2,0,1,3,0,1,4,0,1", 0, 0, 0},
                      KeptCase{"OtherSeats", "500,2,1,30,1,2,0,1,7,0,1,8,9,1", 0, 0, 0},
                      KeptCase{"FewerSeats", "500,2,1,30,1,2,0,1", 200, 200, 0}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kaz::testing
