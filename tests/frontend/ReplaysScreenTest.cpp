// The "Replays" screen: the title's button, the rows newest first with what each shows, a
// file that cannot be read listed and not opened, the pages, and the ways back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TitleFixture.h"
#include "frontend/ReplaysScreen.h"

namespace kaz {
namespace {

using R = ReplaysLayout;

Replay keptRound(std::int64_t startedAt, ReplayMode mode, std::string winner) {
    Replay replay;
    replay.startedAt = startedAt;
    replay.mode = mode;
    replay.seats = {{2, false, "Cody"}, {1, true, "Ann"}, {3, true, winner}};
    replay.ownActor = 1;
    replay.finishOrder = {3, 1, 2};
    return replay;
}

class ReplaysScreenTest : public TitleFixture {
protected:
    void SetUp() override {
        TitleFixture::SetUp();
        mFolder = std::filesystem::temp_directory_path() /
                  ("kaz-replays-screen-" + std::to_string(::getpid()));
        std::filesystem::remove_all(mFolder);
        app->global<ReplayShelf>().folder = mFolder;
        app->scenes().add(std::string(R::PLAYBACK_SCENE),
                          [](Node& root) { root.createChild("Playback"); });
        returningPlayer();
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    void keep(const Replay& replay) {
        std::string error;
        ASSERT_TRUE(storeReplay(mFolder, replay, 50, error)) << error;
    }
    std::string rowText(std::size_t row, std::string_view part) {
        return node(R::numbered(R::ROW, row)).find(part)->getComponent<Text>()->text();
    }
    void openScreen() {
        startTitle();
        tap(R::TITLE_BUTTON);
        ASSERT_EQ(app->sceneName(), R::SCENE);
        app->runFrame();
    }

    std::filesystem::path mFolder;
};

TEST_F(ReplaysScreenTest, ListsTheKeptRoundsNewestFirstAndOpensTheChosenOne) {
    keep(keptRound(1'798'000'000, ReplayMode::Computers, "Bo"));
    keep(keptRound(1'798'003'600, ReplayMode::Random, "Dee"));
    openScreen();
    EXPECT_FALSE(shows(R::EMPTY));
    struct Row {
        std::size_t row;
        const char* date;
        const char* mode;
        const char* winner;
    };
    for (const Row& r : {Row{0, "2026-12-23 05:26", "Online", "Winner: Dee"},
                         Row{1, "2026-12-23 04:26", "Computers", "Winner: Bo"}}) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(rowText(r.row, "Date"), r.date);
        EXPECT_EQ(rowText(r.row, "Mode"), r.mode);
        EXPECT_EQ(rowText(r.row, "Winner"), r.winner);
    }
    EXPECT_EQ(rowText(0, "Players"), "Ann, Cody, Dee") << "the own player first";
    EXPECT_FALSE(shows(R::numbered(R::ROW, 2)));
    EXPECT_FALSE(shows(R::MORE));

    tap(R::numbered(R::ROW, 1));
    EXPECT_EQ(app->sceneName(), R::PLAYBACK_SCENE);
    const ReplayShelf& shelf = app->global<ReplayShelf>();
    ASSERT_TRUE(shelf.chosen);
    EXPECT_EQ(shelf.chosen->winnerName(), "Bo");
    EXPECT_EQ(shelf.leaveTo, R::SCENE);
}

TEST_F(ReplaysScreenTest, AFileThatCannotBeReadIsListedAndNotOpened) {
    keep(keptRound(1'798'000'000, ReplayMode::Friends, "Bo"));
    std::ofstream(mFolder / "000000000002.kazr") << "KAZR not really";
    openScreen();
    EXPECT_EQ(rowText(0, "Mode"), "Cannot be read");
    EXPECT_NE(rowText(0, "Winner").find("format version"), std::string::npos)
        << rowText(0, "Winner");
    EXPECT_EQ(rowText(1, "Mode"), "Friends");
    tap(R::numbered(R::ROW, 0));
    EXPECT_EQ(app->sceneName(), R::SCENE) << "nothing to play";
    tap(R::BACK);
    EXPECT_EQ(app->sceneName(), TitleLayout::SCENE);
}

TEST_F(ReplaysScreenTest, PagesThroughManyRoundsAndSaysWhenThereAreNone) {
    openScreen();
    EXPECT_TRUE(shows(R::EMPTY));
    EXPECT_FALSE(shows(R::numbered(R::ROW, 0)));
    back();
    EXPECT_EQ(app->sceneName(), TitleLayout::SCENE) << "the back key returns to the title";

    for (int i = 0; i < 8; ++i) {
        keep(keptRound(1'798'000'000 + i * 60, ReplayMode::Computers,
                       std::string(1, 'P').append(std::to_string(i))));
    }
    tap(R::TITLE_BUTTON);
    app->runFrame();
    EXPECT_EQ(rowText(0, "Winner"), "Winner: P7");
    ASSERT_TRUE(shows(R::MORE));
    EXPECT_FALSE(shows(R::LESS));
    tap(R::MORE);
    EXPECT_EQ(rowText(0, "Winner"), "Winner: P1");
    EXPECT_EQ(rowText(1, "Winner"), "Winner: P0");
    EXPECT_FALSE(shows(R::numbered(R::ROW, 2)));
    EXPECT_FALSE(shows(R::MORE));
    tap(R::LESS);
    EXPECT_EQ(rowText(0, "Winner"), "Winner: P7");
}

}  // namespace
}  // namespace kaz
