// Playing cards and their effects, driven by taps at the table: number cards, skip and
// reverse at two and four seats, the draw penalties and their skips, and the colour
// choice of the local player and of a computer.
#include "TableFixture.h"

namespace kaz::testing {
namespace {

// A four-seat table at the person's turn, hands stacked by the test.
class PlayTest : public TableTest {
protected:
    // Card names are a colour letter and a rank: G7 is the green seven, 10 is skip, 11 reverse, 12
    // draw two, 13 wild draw four and 14 wild. The turn is restarted last so that it begins with
    // the stacked hand and open card. Other seats keep the hands they were dealt.
    void stack(int seats, const std::string& mine, const std::string& open) {
        startTable(seats);
        setHand(0, mine);
        setOpenCard(open);
        restartTurn(0);
    }
};

TEST_F(PlayTest, ANumberCardLandsOnThePileAndThePlayPassesOn) {
    stack(4, "G7 R1 B2 Y3", "G4");
    EXPECT_EQ(describe(tappable()), "G7");
    ASSERT_TRUE(tapCard("G7"));
    EXPECT_TRUE(table->round.cardMoving);
    EXPECT_FALSE(table->view.timers[0]->coolingDown);
    run(0.35);
    EXPECT_EQ(describe(table->getLastDroppedCard()), "G7");
    EXPECT_EQ(table->round.color, CARD_COLORS::COLOR_GREEN);
    EXPECT_EQ(table->round.rank, 7);
    EXPECT_TRUE(table->round.ownMoveDone);
    EXPECT_EQ(table->round.turn, 1);
    EXPECT_EQ(table->round.lastAction, ACTION_CARDS::None);
    EXPECT_EQ(hand(0).size(), 3U);
    EXPECT_TRUE(invariantsHold());
}

TEST_F(PlayTest, ADimmedCardAndASecondTapAreIgnored) {
    stack(4, "G7 G8 R1", "G4");
    ASSERT_TRUE(tapCard("R1"));  // dimmed: the tap reaches it and does nothing
    run(0.5);
    EXPECT_EQ(hand(0).size(), 3U);
    EXPECT_EQ(table->round.turn, 0);
    ASSERT_TRUE(tapCard("G7"));
    app->input().tap(findIn(hand(0), parseCard("G8"))->node());
    run(0.5);
    EXPECT_EQ(hand(0).size(), 2U);
    EXPECT_EQ(describe(table->getLastDroppedCard()), "G7");
}

struct TurnCase {
    const char* name;
    int seats;
    const char* card;
    int nextSeat;   // whose turn follows the move
    int direction;  // the direction of play afterwards
};

class TurnAfterAction : public PlayTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(TurnAfterAction, GoesToTheRightSeat) {
    const TurnCase& c = GetParam();
    stack(c.seats, std::string(c.card) + " R1 B2", "G4");
    ASSERT_TRUE(tapCard(c.card));
    run(0.3 + 0.8 + 0.05);
    EXPECT_EQ(table->round.turn, c.nextSeat) << c.name;
    EXPECT_EQ(table->round.direction, c.direction) << c.name;
    EXPECT_TRUE(invariantsHold());
}

// With two seats a reverse flips the direction yet leaves the turn at seat 0, while with four it
// goes from 0 back to 3. The test names use the index because GoogleTest does not accept the
// spaces and commas of the descriptions.
INSTANTIATE_TEST_SUITE_P(
    Cases, TurnAfterAction,
    ::testing::Values(TurnCase{"skip, two seats: the player again", 2, "G10", 0, 0},
                      TurnCase{"reverse, two seats: the player again", 2, "G11", 0, 1},
                      TurnCase{"skip, four seats: seat 2", 4, "G10", 2, 0},
                      TurnCase{"reverse, four seats: the seat before", 4, "G11", 3, 1}),
    [](const auto& caseInfo) { return std::to_string(caseInfo.index); });

TEST_F(PlayTest, SkipShowsTheBadgeOnTheSkippedSeat) {
    stack(4, "G10 R1", "G4");
    ASSERT_TRUE(tapCard("G10"));
    run(0.3 + 0.5 + 0.05);
    EXPECT_EQ(table->round.lastSkipSeat, 1);
    EXPECT_FLOAT_EQ(seatNode(TableLayout::SKIP_BADGE, 1).scale().x, 1.0F);
}

TEST_F(PlayTest, ReverseTurnsTheArrow) {
    stack(4, "G11 R1", "G4");
    ASSERT_TRUE(tapCard("G11"));
    run(0.35);
    EXPECT_TRUE(table->view.directions[1]->activeSelf());
    run(0.9);
    EXPECT_FALSE(table->view.directions[1]->activeSelf());
}

TEST_F(PlayTest, DrawTwoGivesTheNextSeatTwoCardsHalfASecondApartAndSkipsIt) {
    stack(4, "G12 R1 B2", "G4");
    const std::size_t before = hand(1).size();
    ASSERT_TRUE(tapCard("G12"));
    run(0.3);
    EXPECT_EQ(hand(1).size(), before + 1);  // the first card at once
    EXPECT_EQ(table->round.lastPlusSeat, 1);
    run(0.45);
    EXPECT_EQ(hand(1).size(), before + 1);
    run(0.1);
    EXPECT_EQ(hand(1).size(), before + 2);
    // The deal waits 0.5 s after each card, then the turn ends 0.8 s later.
    run(1.2);
    EXPECT_EQ(table->round.turn, 0);
    run(0.15);
    EXPECT_EQ(table->round.turn, 2);
    EXPECT_EQ(hand(1).size(), before + 2);
    EXPECT_TRUE(invariantsHold());
}

TEST_F(PlayTest, DrawTwoAsTheLastCardEndsTheRoundWithNoCardsDrawn) {
    stack(4, "G12", "G4");
    const std::size_t before = hand(1).size();
    ASSERT_TRUE(tapCard("G12"));
    run(0.3 + 0.45);
    EXPECT_FALSE(table->round.over);
    run(0.1);
    EXPECT_TRUE(table->round.over);
    EXPECT_EQ(hand(0).size(), 0U);
    EXPECT_EQ(table->getWinner(), &seat(0));
    EXPECT_EQ(table->playerById(2)->mCards.size(), before);
}

TEST_F(PlayTest, WildDrawFourOpensThePickerAndTheChoiceDealsFourToTheNextSeat) {
    stack(4, "W13 R1 B2", "G4");
    const std::size_t before = hand(1).size();
    ASSERT_TRUE(tapCard("W13"));
    run(0.3);
    ASSERT_TRUE(table->round.choosingColor);
    run(20.0);  // no timer runs while the person chooses
    EXPECT_EQ(table->round.turn, 0);
    EXPECT_EQ(hand(1).size(), before);
    ASSERT_TRUE(tap(*table->view.colorButtons[2]));
    EXPECT_FALSE(table->round.choosingColor);
    EXPECT_EQ(table->round.color, CARD_COLORS::COLOR_BLUE);
    app->input().tap(*table->view.colorButtons[0]);  // the picker is still closing: ignored
    run(1.6);
    EXPECT_EQ(hand(1).size(), before + 4);
    EXPECT_EQ(table->round.color, CARD_COLORS::COLOR_BLUE);
    EXPECT_EQ(table->round.turn, 0);
    run(1.3);
    EXPECT_EQ(table->round.turn, 2);
    EXPECT_FALSE(table->view.colorPicker->activeSelf());
    EXPECT_TRUE(invariantsHold());
}

TEST_F(PlayTest, WildTakesTheChosenColourAndPassesToTheNextSeat) {
    stack(4, "W14 R1", "G4");
    ASSERT_TRUE(tapCard("W14"));
    run(0.3);
    ASSERT_TRUE(tap(*table->view.colorButtons[3]));
    EXPECT_EQ(table->round.color, CARD_COLORS::COLOR_YELLOW);
    run(0.55);
    EXPECT_EQ(table->round.turn, 1);
    EXPECT_FALSE(table->round.choosingColor);
    EXPECT_FALSE(table->view.colorPicker->activeSelf());
}

TEST_F(PlayTest, AComputersWildPicksOneOfTheFourColours) {
    stack(2, "R1 B2", "G4");
    setHand(1, "W14 Y5 Y6");
    setOpenCard("G4");
    restartTurn(1);
    ASSERT_TRUE(runUntil([this] { return table->getLastDroppedCard()->RANK == 14; }, 3.0));
    run(0.35);
    EXPECT_NE(table->round.color, CARD_COLORS::COLOR_BLACK);
    EXPECT_TRUE(Constants::isSuit(static_cast<std::int32_t>(table->round.color)));
    EXPECT_FALSE(table->round.choosingColor);
    run(0.55);
    EXPECT_EQ(table->round.turn, 0);
}

}  // namespace
}  // namespace kaz::testing
