// The one-card call: offered with two cards and one or two playable, made, withdrawn by a
// draw, and caught when the player plays without it; computers always call.
#include "TableFixture.h"
#include "platform/ClipPlayer.h"

namespace kaz::testing {
namespace {

class CallTest : public TableTest {
protected:
    void stack(const std::string& mine, const std::string& open) {
        startTable(4);
        setHand(0, mine);
        setOpenCard(open);
        restartTurn(0);
    }
    Node& button() const { return *table->view.callButton; }
    // A caught seat's badge grows in at once and shrinks away two seconds later.
    bool caughtBadgeShows(std::int32_t seatIndex) const {
        return seatNode(TableLayout::CAUGHT_BADGE, seatIndex).scale().x > 0.0F;
    }
};

TEST_F(CallTest, TheButtonShowsATenthOfASecondAfterTheTurnStartsWithTheHintOnce) {
    stack("G7 R1", "G4");
    EXPECT_FALSE(button().activeSelf());
    run(0.12);
    EXPECT_TRUE(button().activeSelf());
    EXPECT_TRUE(seat(0).mIsKAZdisplayed);
    EXPECT_TRUE(table->mIsTavInfoShown);
    run(0.35);
    EXPECT_FLOAT_EQ(table->view.callHint->scale().x, 1.0F);
    run(3.0);
    EXPECT_FLOAT_EQ(table->view.callHint->scale().x, 0.0F);
}

TEST_F(CallTest, NoButtonWithoutAPlayableCard) {
    stack("Y7 R1", "G4");
    run(0.2);
    EXPECT_FALSE(button().activeSelf());
    EXPECT_FALSE(seat(0).mIsKAZdisplayed);
}

TEST_F(CallTest, CallingThenPlayingCostsNothing) {
    stack("G7 R1", "G4");
    run(0.12);
    ASSERT_TRUE(tap(button()));
    EXPECT_FALSE(button().activeSelf());
    EXPECT_FALSE(seat(0).mIsKAZdisplayed);
    EXPECT_TRUE(table->view.callBadges[0]->getComponent<ClipPlayer>()->isPlaying());
    ASSERT_TRUE(tapCard("G7"));
    run(0.35);
    EXPECT_EQ(table->round.turn, 1);
    EXPECT_EQ(hand(0).size(), 1U);
    EXPECT_FALSE(caughtBadgeShows(0));
}

TEST_F(CallTest, PlayingWithoutTheCallIsCaughtAndTheNextSeatPlaysASecondLater) {
    stack("G7 R1", "G4");
    run(0.12);
    ASSERT_TRUE(tapCard("G7"));
    EXPECT_FALSE(button().activeSelf());  // gone with the card, the flag stays
    run(0.3);
    EXPECT_TRUE(logged("onCatchToPlayer"));
    EXPECT_TRUE(caughtBadgeShows(0));
    EXPECT_FALSE(seat(0).mIsKAZdisplayed);
    EXPECT_EQ(hand(0).size(), 2U);  // the first penalty card at once
    run(0.5);
    EXPECT_EQ(hand(0).size(), 3U);
    EXPECT_FLOAT_EQ(seatNode(TableLayout::CAUGHT_BADGE, 0).scale().x, 1.0F);
    EXPECT_EQ(table->round.turn, 0);
    run(0.5);
    EXPECT_EQ(table->round.turn, 1);
    run(1.1);
    EXPECT_FLOAT_EQ(seatNode(TableLayout::CAUGHT_BADGE, 0).scale().x, 0.0F);
    EXPECT_TRUE(invariantsHold());
}

TEST_F(CallTest, DrawingWithTheButtonShowingWithdrawsTheCall) {
    stack("G7 R1", "G4");
    setDrawOrder("Y9");
    run(0.12);
    ASSERT_TRUE(button().activeSelf());
    ASSERT_TRUE(tap(*table->view.drawPileTap));
    EXPECT_FALSE(button().activeSelf());
    EXPECT_FALSE(seat(0).mIsKAZdisplayed);
    run(0.85);
    ASSERT_TRUE(tapCard("G7"));
    run(0.35);
    EXPECT_FALSE(caughtBadgeShows(0));
    EXPECT_EQ(hand(0).size(), 2U);
    EXPECT_EQ(table->round.turn, 1);
}

TEST_F(CallTest, AComputerGoingDownToOneCardCallsAndIsNeverCaught) {
    stack("R1 B2 Y3", "G4");
    setHand(1, "G7 R9");
    setOpenCard("G4");
    restartTurn(1);
    ASSERT_TRUE(runUntil([this] { return hand(1).size() == 1; }, 3.0));
    EXPECT_TRUE(table->view.callBadges[1]->getComponent<ClipPlayer>()->isPlaying());
    run(0.5);
    EXPECT_FALSE(caughtBadgeShows(1));
    EXPECT_EQ(hand(1).size(), 1U);
    EXPECT_EQ(table->round.turn, 2);
}

}  // namespace
}  // namespace kaz::testing
