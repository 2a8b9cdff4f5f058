// The table scene's start in a local game: seating, the deal, the opening card and the
// first turn, for each size of table.
#include "TableFixture.h"

namespace kaz::testing {
namespace {

// Starts a local table with two, three and four seats and checks the state left by the deal, then
// which profile panels show and where names and pictures come from. The parameter is the number of
// seats, and the expected pile and player counts are worked out from it. The tests after the suite
// use the plain fixture, because they need particular table sizes.
class TableStart : public TableTest, public ::testing::WithParamInterface<int> {};

TEST_P(TableStart, SeatsDealsAndGivesThePersonTheFirstTurn) {
    const int seats = GetParam();
    startTable(seats);
    ASSERT_EQ(table->round.seats.size(), static_cast<std::size_t>(seats));
    for (int i = 0; i < seats; ++i) {
        EXPECT_EQ(seat(i).mSeatID, i);
        EXPECT_EQ(seat(i).mID, i + 1);  // the person is actor 1, the computers follow
        EXPECT_EQ(hand(i).size(), 7U);
    }
    EXPECT_EQ(table->round.drawPile.size(), static_cast<std::size_t>(54 - 7 * seats - 1));
    ASSERT_EQ(table->round.discards.size(), 1U);
    EXPECT_EQ(table->round.discards.back()->ACTION, ACTION_CARDS::None);
    EXPECT_EQ(table->round.rank, table->round.discards.back()->RANK);
    EXPECT_EQ(session().numOfFakePlayers, seats);
    EXPECT_EQ(session().mNumOfActivePlayers, seats);
    EXPECT_TRUE(table->mIsFakeAIGameStarted);
    EXPECT_EQ(session().client(), nullptr);  // a local game makes no connection
    EXPECT_TRUE(invariantsHold());
    EXPECT_TRUE(table->view.timers[0]->coolingDown);
    EXPECT_TRUE(seatNode(TableLayout::PROFILE_GLOW, 0).activeSelf());
    EXPECT_FALSE(node(TableLayout::NOTIFICATION).activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Seats, TableStart, ::testing::Values(2, 3, 4));

TEST_F(TableTest, ThreeSeatsHideTheFourthBadgeAndTwoShowPanelsZeroAndTwo) {
    startTable(3);
    EXPECT_FALSE(seatNode(TableLayout::PROFILE, 3).activeSelf());
    EXPECT_TRUE(seatNode(TableLayout::PROFILE, 2).activeSelf());

    // Starting again in the same test must also undo the earlier layout: panel 1 goes dark
    // although three seats had used it.
    startTable(2);
    EXPECT_TRUE(seatNode(TableLayout::PROFILE, 0).activeSelf());
    EXPECT_FALSE(seatNode(TableLayout::PROFILE, 1).activeSelf());
    EXPECT_TRUE(seatNode(TableLayout::PROFILE, 2).activeSelf());
    EXPECT_FALSE(seatNode(TableLayout::PROFILE, 3).activeSelf());
}

TEST_F(TableTest, SeatNamesComeFromTheSettingsAndTheStoredProfile) {
    // The name is stored first, so that it is there when the seats are filled.
    PreferenceManager::setPlayerName(*app, "Ana");
    startTable(3);
    EXPECT_EQ(seat(0).mName, "Ana");
    EXPECT_EQ(seat(1).mName, Constants::of(*app).mNames[1]);
    EXPECT_EQ(seat(2).mName, Constants::of(*app).mNames[2]);
    // Pictures count from one, so seat 1 gets number 2, while its name is taken at index 1.
    EXPECT_EQ(seat(1).mProfileTexture, "avatars/2");
}

}  // namespace
}  // namespace kaz::testing
