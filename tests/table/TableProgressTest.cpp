// The round's end as the player's own progress: what the table counts of the local
// player's round (cards played, calls forgotten, catches), the round stored once however
// the end reaches the table, what the result screen shows of it, and a level reached told
// once with its sound.
#include "TableFixture.h"
#include "data/PreferenceManager.h"
#include "data/ProgressStore.h"
#include "data/ResultScreen.h"
#include "frontend/SoundManager.h"
#include "platform/Widgets.h"
#include "platform/audio/Audio.h"

namespace kaz::testing {
namespace {

using PM = PreferenceManager;

class ProgressTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        SoundManager::addTo(app->persistentRoot());
        PM::SetupGamePreferenceOnFirstLaunch(*app);
    }

    // Seat 0 plays its last card and wins; the others hold the given hands.
    void winWithLastCard(const std::vector<std::string>& others) {
        startTable(static_cast<int>(others.size()) + 1);
        setHand(0, "G7");
        for (std::size_t i = 0; i < others.size(); ++i) {
            setHand(static_cast<std::int32_t>(i) + 1, others[i]);
        }
        setOpenCard("G4");
        restartTurn(0);
        ASSERT_TRUE(tapCard("G7"));
        ASSERT_TRUE(runUntil([this] { return table->round.over; }, 5.0));
        run(0.1);
    }
    [[nodiscard]] Records computers() const {
        return ProgressStore::records(*app, PlayMode::Computers);
    }
    [[nodiscard]] std::string payText(std::string_view child) const {
        Node* pay = table->view.resultScreen->node().find(ResultScreen::PAY_OBJECT);
        Node* line = pay != nullptr ? pay->find(child) : nullptr;
        Text* text = line != nullptr ? line->getComponent<Text>() : nullptr;
        return text != nullptr ? text->text() : "(none)";
    }
    [[nodiscard]] int levelSounds() const {
        int count = 0;
        for (const auto& start : AudioService::of(*app).silent()->starts()) {
            count += start.clip == clipName(Sfx::LEVEL_UP) ? 1 : 0;
        }
        return count;
    }
};

TEST_F(ProgressTest, AWonLocalRoundIsStoredOnceAndShownOnTheResultScreen) {
    winWithLastCard({"R1 R2 R3", "B5"});
    const Records records = computers();
    EXPECT_EQ(records.roundsPlayed, 1);
    EXPECT_EQ(records.roundsWon, 1);
    EXPECT_EQ(records.winStreak, 1);
    EXPECT_EQ(records.cardsPlayed, 1);
    EXPECT_EQ(records.bestRoundScore, 1 + 2 + 3 + 5);
    EXPECT_EQ(PM::coins_guest(*app), 10030);
    EXPECT_EQ(PM::playerXP(*app), 102);
    EXPECT_EQ(payText("Coins"), "+30 coins (10030)");
    EXPECT_EQ(payText("Experience"), "+102 XP, +1 ticket");  // level 2 reached
    EXPECT_TRUE(table->view.resultScreen->node().find(ResultScreen::PAY_OBJECT)->activeSelf());

    // The result as the master would send it reaches the table after its own end: the
    // round is already counted.
    std::vector<std::int32_t> order;
    for (const Player* player : table->round.seats) {
        order.push_back(player->mID);
    }
    table->showResult(order);
    table->onGameOver();
    EXPECT_EQ(computers().roundsPlayed, 1);
    EXPECT_EQ(PM::coins_guest(*app), 10030);
}

TEST_F(ProgressTest, AResultThatComesFirstStoresTheRoundWithItsPlace) {
    startTable(3);
    std::vector<std::int32_t> order;
    for (const std::int32_t seatIndex : {2, 0, 1}) {
        order.push_back(seat(seatIndex).mID);
    }
    table->showResult(order);  // a round the master ended early
    const Records records = computers();
    EXPECT_EQ(records.roundsPlayed, 1);
    EXPECT_EQ(records.roundsWon, 0);
    EXPECT_EQ(PM::coins_guest(*app), 10015);  // second of three against the computer
}

TEST_F(ProgressTest, CatchesAndAForgottenCallAreCountedForTheLocalPlayerOnly) {
    startTable(4);
    table->onCatch(0);
    table->onCatch(2);
    table->onCatch(3);
    setHand(0, "G7 R1");
    setOpenCard("G4");
    restartTurn(0);
    seat(0).mIsKAZdisplayed = true;  // the call was offered and not made
    ASSERT_TRUE(tapCard("G7"));
    table->onGameOver();
    const Records records = computers();
    EXPECT_EQ(records.catchesSuffered, 1);
    EXPECT_EQ(records.catchesMade, 2);
    EXPECT_EQ(records.callsForgotten, 1);
    EXPECT_EQ(records.cardsPlayed, 1);
}

TEST_F(ProgressTest, LeavingARoundUnderWayCountsItAsLostAndNothingElse) {
    struct Case {
        const char* what;
        bool endedFirst;          // the round had its result before the player left
        bool endedWithoutResult;  // the others left or the connection went
        std::int64_t played, won;
    };
    const std::vector<Case> cases{
        {"under way", false, false, 1, 0},
        {"after its end", true, false, 1, 1},
        {"ended without a result", false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app = App::headless(1234);  // a fresh start and store for each case
        SetUp();
        startTable(3);
        setHand(0, "G7 R1");
        setOpenCard("G4");
        restartTurn(0);
        ASSERT_TRUE(tapCard("G7"));
        if (c.endedFirst) {
            setHand(1, "R1 R2");
            setHand(2, "B3 B4");
            hand(0).clear();
            table->onGameOver();
        }
        table->round.gameEnded = c.endedWithoutResult;
        table->onQuitGameYes();
        const Records records = computers();
        EXPECT_EQ(records.roundsPlayed, c.played);
        EXPECT_EQ(records.roundsWon, c.won);
        if (!c.endedFirst) {
            EXPECT_EQ(PM::playerXP(*app), 0) << "leaving earns nothing";
            EXPECT_EQ(records.cardsPlayed, c.played);
        }
    }
}

TEST_F(ProgressTest, ALevelReachedIsShownOnceWithItsSound) {
    PM::setPlayerXP(*app, 90);
    winWithLastCard({"R1 R2"});  // 90 + 100 + 2: level 2
    Node* levelUp =
        table->view.resultScreen->node().find(ResultScreen::PAY_OBJECT)->find("LevelUp");
    ASSERT_NE(levelUp, nullptr);
    EXPECT_TRUE(levelUp->activeSelf());
    EXPECT_EQ(levelUp->getComponent<Text>()->text(), "Level 2 reached!");
    run(1.5);
    EXPECT_EQ(levelSounds(), 1);
    EXPECT_EQ(PM::tickets(*app), 1);

    // The next round reaches no level (192 + 102): nothing is told again.
    table->resetForNewGame();
    EXPECT_FALSE(table->view.resultScreen->node().find(ResultScreen::PAY_OBJECT)->activeSelf());
    winWithLastCard({"R1 R2"});
    levelUp = table->view.resultScreen->node().find(ResultScreen::PAY_OBJECT)->find("LevelUp");
    run(1.5);
    EXPECT_EQ(computers().roundsPlayed, 2);
    EXPECT_FALSE(levelUp->activeSelf());
    EXPECT_EQ(levelSounds(), 1);
}

}  // namespace
}  // namespace kaz::testing
