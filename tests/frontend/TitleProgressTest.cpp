// The player's progress on the title: the level and coins beside the badge, a game's
// entry that the player cannot pay (told so, offered the video, whose reward lets the game
// go on), the records by mode on the profile screen, and a level reached that was never
// told, told once at the title.
#include "TitleFixture.h"
#include "ads/AdSettings.h"
#include "data/ProgressStore.h"
#include "frontend/TitleAds.h"
#include "frontend/TitleProgress.h"
#include "platform/ads/HouseAdView.h"

namespace kaz {
namespace {

using TP = TitleProgress;

struct TitleProgressTest : TitleFixture {
    std::string textOf(std::string_view parent, std::string_view child) {
        Node* line = node(parent).find(child);
        Text* text = line != nullptr ? line->getComponent<Text>() : nullptr;
        return text != nullptr ? text->text() : "(none)";
    }
    int levelSounds() const {
        int count = 0;
        for (const auto& start : device->starts()) {
            count += start.clip == clipName(Sfx::LEVEL_UP) ? 1 : 0;
        }
        return count;
    }
};

TEST_F(TitleProgressTest, TheBadgeShowsTheLevelTheWayToTheNextAndTheCoinsWithAdsOff) {
    returningPlayer();
    PM::setPlayerXP(*app, 450);  // level 3: 150 of 300 to level 4
    PM::setAdsEnabled(*app, false);
    PM::setCoins_guest(*app, 777);
    startTitle();
    EXPECT_EQ(textOf(TP::BADGE, "Level"), "Level 3");
    EXPECT_EQ(textOf(TP::BADGE, "Xp"), "150 / 300 XP to level 4");
    EXPECT_EQ(textOf(TP::BADGE, "Coins"), "777 coins");
    EXPECT_TRUE(node(TP::BADGE).find("Coins")->activeSelf());
    const Node& fill = *node(TP::BADGE).find("Bar")->find("Fill");
    EXPECT_FLOAT_EQ(fill.size().x, 65.0F);  // half of the bar
}

TEST_F(TitleProgressTest, AnEntryThePlayerCannotPayIsRefusedWithTheVideoOffered) {
    struct Case {
        std::string_view button;
        std::string_view message;
    };
    const std::vector<Case> cases{
        {L::PLAY_ONLINE, "A random game costs 100 coins to enter; you have 40."},
        {L::PLAY_FRIENDS, "A game with friends costs 50 coins to enter; you have 40."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        SetUp();
        returningPlayer();
        PM::setCoins_guest(*app, 40);
        startTitle();
        tap(L::PLAY_BUTTON);
        tap(c.button);
        EXPECT_TRUE(dialogOpen(TP::ENTRY_DIALOG));
        Text* message = node(TP::ENTRY_DIALOG)
                            .find(L::DIALOG_PANEL)
                            ->find(TP::ENTRY_MESSAGE)
                            ->getComponent<Text>();
        EXPECT_EQ(message->text(), c.message);
        EXPECT_EQ(node(TP::ENTRY_DIALOG)
                      .find(L::DIALOG_PANEL)
                      ->find(TP::ENTRY_OFFER)
                      ->getComponent<Text>()
                      ->text(),
                  "Watch a video for 1000 coins?");
        EXPECT_FALSE(shows(L::SELECT_PLAYERS_DIALOG));
        EXPECT_FALSE(shows(L::PRIVATE_ROOM_DIALOG));
        EXPECT_EQ(PM::coins_guest(*app), 40) << "refusing costs nothing";
    }
}

TEST_F(TitleProgressTest, TheVideoOfferedForAnEntryPaysThroughTheRewardAndTheGameGoesOn) {
    returningPlayer();
    PM::setCoins_guest(*app, 40);
    startTitle();
    app->advance(2.0);
    tap(L::PLAY_BUTTON);
    tap(L::PLAY_ONLINE);
    ASSERT_TRUE(dialogOpen(TP::ENTRY_DIALOG));
    ASSERT_TRUE(
        app->input().tap(*node(TP::ENTRY_DIALOG).find(L::DIALOG_PANEL)->find(TP::ENTRY_VIDEO)));
    app->advance(1.2);
    EXPECT_FALSE(shows(TP::ENTRY_DIALOG));
    const HouseAdView* view = HouseAdView::find(*app);
    ASSERT_TRUE(view != nullptr && view->fullScreenShowing());
    app->advance(AdSettings::of(*app).rewardedSeconds);
    EXPECT_EQ(PM::coins_guest(*app), 40 + TitleAds::REWARD_COINS);
    tap("AdRewardCollectBtn");
    tap(L::PLAY_ONLINE);
    EXPECT_FALSE(shows(TP::ENTRY_DIALOG));
    EXPECT_TRUE(shows(L::SELECT_PLAYERS_DIALOG));
}

TEST_F(TitleProgressTest, AGameAgainstTheComputerNeedsNoCoins) {
    returningPlayer();
    PM::setCoins_guest(*app, 0);
    startTitle();
    tap(L::PLAY_BUTTON);
    tap(L::PLAY_LOCAL);
    app->advance(0.1);
    EXPECT_EQ(app->sceneName(), "GameScene");
}

TEST_F(TitleProgressTest, TheProfileScreenShowsTheRecordsByMode) {
    returningPlayer();
    Records random;
    random.roundsPlayed = 12;
    random.roundsWon = 5;
    random.longestWinStreak = 3;
    random.secondsPlayed = 3 * 3600 + 7 * 60;
    PM::setRecords_random(*app, formatRecords(random));
    Records friends;
    friends.catchesMade = 4;
    friends.secondsPlayed = 42;
    PM::setRecords_friends(*app, formatRecords(friends));
    startTitle();
    tap(L::PROFILE_BADGE);
    tap(TP::RECORDS_BUTTON);
    ASSERT_TRUE(dialogOpen(TP::RECORDS_DIALOG));
    Node& panel = *node(TP::RECORDS_DIALOG).find(L::DIALOG_PANEL);
    const auto cell = [&](std::size_t row, const char* mode) {
        return panel.find("Row" + std::to_string(row))->find(mode)->getComponent<Text>()->text();
    };
    struct Case {
        std::size_t row;
        const char* caption;
        std::string computers, random, friends;
    };
    const std::vector<Case> cases{
        {0, "Rounds played", "0", "12", "0"},
        {1, "Rounds won", "0", "5", "0"},
        {3, "Longest winning streak", "0", "3", "0"},
        {4, "Catches made", "0", "0", "4"},
        {8, "Time played", "0 s", "3 h 07 min", "42 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(panel.find("Row" + std::to_string(c.row))
                      ->find("Caption")
                      ->getComponent<Text>()
                      ->text(),
                  c.caption);
        EXPECT_EQ(cell(c.row, "computers"), c.computers);
        EXPECT_EQ(cell(c.row, "random"), c.random);
        EXPECT_EQ(cell(c.row, "friends"), c.friends);
    }
}

TEST_F(TitleProgressTest, ALevelNeverToldIsToldOnceAtTheTitleWithItsSound) {
    returningPlayer();
    PM::setLevelShown(*app, 2);
    PM::setPlayerXP(*app, 320);  // level 3, stored by a round whose screen never showed
    startTitle();
    app->advance(0.5);
    EXPECT_TRUE(shows(TP::LEVEL_UP_NOTE));
    EXPECT_EQ(node(TP::LEVEL_UP_NOTE).getComponent<Text>()->text(), "Level 3 reached!");
    EXPECT_EQ(levelSounds(), 1);
    app->advance(TP::LEVEL_NOTE_TIME);
    EXPECT_FALSE(shows(TP::LEVEL_UP_NOTE));
    startTitle();
    app->advance(0.5);
    EXPECT_FALSE(shows(TP::LEVEL_UP_NOTE));
    EXPECT_EQ(levelSounds(), 1);
}

}  // namespace
}  // namespace kaz
