// The table's sounds through the long-lived sound manager: the win or lose effect half a
// second after the round ends, and the table playing on when there is no manager at all
// (every other test runs without one).
#include "TableFixture.h"
#include "frontend/SoundManager.h"
#include "platform/audio/Audio.h"

namespace kaz::testing {
namespace {

class SoundTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        SoundManager::addTo(app->persistentRoot());
    }
    SilentAudioDevice& device() const { return *AudioService::of(*app).silent(); }
    [[nodiscard]] int startsOf(std::string_view clip) const {
        int count = 0;
        for (const auto& start : device().starts()) {
            count += start.clip == clip ? 1 : 0;
        }
        return count;
    }
    void endRound(int winnerSeat) {
        startTable(2);
        setHand(0, winnerSeat == 0 ? "G7" : "R1 R2");
        setHand(1, winnerSeat == 0 ? "R1 R2" : "G7");
        setOpenCard("G4");
        restartTurn(winnerSeat);
        if (winnerSeat == 0) {
            ASSERT_TRUE(tapCard("G7"));
        }
        ASSERT_TRUE(runUntil([this] { return table->round.over; }, 5.0));
    }
};

TEST_F(SoundTest, TheTableFindsTheManagerAndDealsWithTheCardSound) {
    startTable(4);
    EXPECT_NE(table->mSoundMgr, nullptr);
    EXPECT_GE(startsOf("sfx/card"), 8);  // seat 0's seven cards and the opening card
}

TEST_F(SoundTest, TheWinEffectPlaysHalfASecondAfterTheRoundEnds) {
    endRound(0);
    run(0.45);
    EXPECT_EQ(startsOf("sfx/win"), 0);
    run(0.1);
    EXPECT_EQ(startsOf("sfx/win"), 1);
    EXPECT_EQ(startsOf("sfx/lose"), 0);
}

TEST_F(SoundTest, TheLoseEffectPlaysWhenAnotherSeatWins) {
    endRound(1);
    run(0.55);
    EXPECT_EQ(startsOf("sfx/lose"), 1);
    EXPECT_EQ(startsOf("sfx/win"), 0);
}

}  // namespace
}  // namespace kaz::testing
