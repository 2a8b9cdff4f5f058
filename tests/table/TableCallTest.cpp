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
    // Y7 and R1 share neither colour nor rank with G4.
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

// The call in the turn's last moment: the press lands before the timer runs out, the
// release just after (a tap takes a frame or a few); or the whole tap in the last frame.
// Either way the call is made, the card the timer plays leaves one, and nobody is caught.
struct LateCall {
    const char* name;
    double pressAt;  // seconds into the turn
    double releaseAt;
};

class LateCallTest : public CallTest, public ::testing::WithParamInterface<LateCall> {};

TEST_P(LateCallTest, ACallMadeAsTheTimerRunsOutIsKept) {
    const LateCall& c = GetParam();
    stack("G7 R1", "G4");
    const double start = app->time();
    run(0.12);
    ASSERT_TRUE(button().activeSelf());
    ASSERT_TRUE(runUntil([&] { return app->time() - start >= c.pressAt - 1e-6; }, 20.0));
    ASSERT_FALSE(logged("onPlayTimeOutEx")) << "pressed after the time-out";
    const Vec2 at = button().worldPosition();
    app->input().pointerDown(at);
    ASSERT_TRUE(runUntil([&] { return app->time() - start >= c.releaseAt - 1e-6; }, 20.0));
    app->input().pointerUp(at);
    run(kFrame);
    ASSERT_TRUE(runUntil([this] { return table->round.turn == 1; }, 5.0));
    EXPECT_TRUE(logged("onPlayTimeOut: 21"));  // the timer played G7 for the player
    EXPECT_EQ(describe(hand(0)), "R1");
    EXPECT_FALSE(logged("onCatchToPlayer"));
    EXPECT_FALSE(caughtBadgeShows(0));
}

INSTANTIATE_TEST_SUITE_P(Moments, LateCallTest,
                         ::testing::Values(LateCall{"InTheLastHalfSecond", 14.6, 14.7},
                                           LateCall{"InTheLastFrames", 14.94, 14.97},
                                           LateCall{"PressedBeforeReleasedAfter", 14.95, 15.1},
                                           LateCall{"ReleasedWhileTheCardLands", 14.9, 15.25}),
                         [](const auto& moment) { return std::string(moment.param.name); });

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
