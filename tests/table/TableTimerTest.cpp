// The turn timer: its about-to-end and time-out signals, a pause that uses the turn up,
// and what a time-out does for the local seat.
#include "TableFixture.h"
#include "platform/Widgets.h"

namespace kaz::testing {
namespace {

class TimerTest : public TableTest {
protected:
    void stack(const std::string& mine, const std::string& open) {
        startTable(4);
        setHand(0, mine);
        setOpenCard(open);
        restartTurn(0);
    }
};

TEST_F(TimerTest, SignalsTheLastFractionOnEveryFrameAndTimesOutOnce) {
    startTable(4);
    Timer& timer = *table->view.timers[0];
    int aboutToEnd = 0;
    int timeOuts = 0;
    float firstWarning = -1.0F;
    auto warn = Timer::onTimerAboutToEnd(*app).subscribe([&](std::int32_t id) {
        EXPECT_EQ(id, 0);
        if (aboutToEnd++ == 0) {
            firstWarning = timer.onlineTimer;
        }
    });
    auto out = Timer::onTimeOut(*app).subscribe([&](std::int32_t) { ++timeOuts; });
    timer.startTimer();
    EXPECT_FLOAT_EQ(Timer::getTimer(*app), 15.0F);
    run(14.0);
    EXPECT_EQ(aboutToEnd, 0);
    EXPECT_NEAR(timer.timerImage->fillAmount(), 1.0F / 15.0F, 0.01F);
    run(1.1);
    EXPECT_EQ(timeOuts, 1);
    EXPECT_GT(firstWarning, 0.0F);
    EXPECT_LE(firstWarning, 0.45F);
    EXPECT_NEAR(aboutToEnd, 27, 1);  // every frame of the last 0.45 s
    run(2.0);
    EXPECT_EQ(timeOuts, 1);
    EXPECT_FALSE(timer.coolingDown);
}

TEST_F(TimerTest, APauseOfTwentySecondsWithTenLeftEndsTheTurnOnTheFirstFrameAfter) {
    stack("G7 R1 B2", "G4");
    run(5.0);
    ASSERT_EQ(table->round.turn, 0);
    ASSERT_NEAR(table->view.timers[0]->onlineTimer, 10.0F, 0.02F);
    app->setPaused(true);
    app->manualClock()->skip(20.0);
    app->runFrame();  // a paused app runs no frames
    app->setPaused(false);
    EXPECT_TRUE(table->view.timers[0]->coolingDown);  // the turn runs on until the next frame
    app->advance(kFrame);
    EXPECT_FALSE(table->view.timers[0]->coolingDown);
    EXPECT_TRUE(table->round.timedOut);
    run(0.35);  // the time-out plays the card for the person
    EXPECT_EQ(describe(table->getLastDroppedCard()), "G7");
    EXPECT_EQ(table->round.turn, 1);
}

TEST_F(TimerTest, ATimedOutNumberCardIsPlayedForThePerson) {
    stack("G7 R1 B2", "G4");
    run(14.6);
    EXPECT_TRUE(table->round.timedOut);  // the last 0.45 s block taps
    EXPECT_FALSE(table->view.drawPileTap->interactive());
    run(0.45);
    EXPECT_TRUE(table->round.landing);  // played for the person, on its way to the pile
    EXPECT_EQ(describe(hand(0)), "R1 B2");
    run(0.35);
    EXPECT_EQ(describe(table->getLastDroppedCard()), "G7");
    EXPECT_EQ(table->round.turn, 1);
}

TEST_F(TimerTest, ATimedOutActionCardMeansOneDrawnCardAndThePassAfterEightTenths) {
    stack("G10 R1 B2", "G4");
    setDrawOrder("Y9");
    run(15.05);
    EXPECT_TRUE(table->round.timedOut);
    EXPECT_EQ(describe(hand(0)), "R1 B2 Y9 G10");  // an action card is never played for one
    EXPECT_EQ(describe(table->getLastDroppedCard()), "G4");
    run(0.7);
    EXPECT_EQ(table->round.turn, 0);
    run(0.15);
    EXPECT_EQ(table->round.turn, 1);
    EXPECT_EQ(table->round.lastAction, ACTION_CARDS::None);
    EXPECT_TRUE(invariantsHold());
}

TEST_F(TimerTest, ATapOnThePileAfterTheTimeOutIsIgnored) {
    stack("R1 B2", "G4");
    run(14.0);
    app->advance(1.05, 1.05);  // one long frame: no about-to-end frame came first
    ASSERT_TRUE(table->round.timedOut);
    ASSERT_EQ(hand(0).size(), 3U);  // nothing to play: the time-out drew a card
    app->input().tap(*table->view.drawPileTap);
    run(1.0);
    EXPECT_EQ(hand(0).size(), 3U);  // the time-out's draw only
    EXPECT_EQ(table->round.turn, 1);
}

// The one place the table's log lines are checked: the lines a timed-out turn and the
// move to the next seat print, in the order they come. Every other test reads the state.
TEST_F(TimerTest, ATimedOutTurnPrintsTheLinesOfTheTimeOutAndOfTheNextSeat) {
    stack("G7 R1 B2", "G4");
    logLines.clear();
    run(15.4);
    const std::vector<std::string> expected{
        "onPlayTimeOutEx", "onPlayTimeOut: 0", "onPlayTimeOut: 2", "onPlayTimeOut: 21",
        "setTurnOver",     "order: 1 2 3 4 ",  "playerIndex: 1",   "NextPlayer: 2 isActive: True",
    };
    auto at = logLines.begin();
    for (const std::string& line : expected) {
        at = std::find(at, logLines.end(), line);
        ASSERT_NE(at, logLines.end()) << "missing, or out of order: " << line;
    }
}

}  // namespace
}  // namespace kaz::testing
