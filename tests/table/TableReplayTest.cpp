// The table keeps each finished round as a replay in the data folder's replays folder; a
// round left before its end is not kept.
#include <unistd.h>

#include <filesystem>

#include "TableFixture.h"
#include "data/PreferenceManager.h"
#include "data/Replay.h"
#include "frontend/SoundManager.h"
#include "table/ReplayRecorder.h"

namespace kaz::testing {
namespace {

class TableReplayTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        mFolder = std::filesystem::temp_directory_path() /
                  ("kaz-table-replays-" + std::to_string(::getpid()));
        std::filesystem::remove_all(mFolder);
        PreferenceManager::useDataFolder(*app, mFolder);
        SoundManager::addTo(app->persistentRoot());
        PreferenceManager::SetupGamePreferenceOnFirstLaunch(*app);
    }
    void TearDown() override {
        std::filesystem::remove_all(mFolder);
        TableTest::TearDown();
    }
    [[nodiscard]] std::vector<std::filesystem::path> kept() const {
        return replayFiles(mFolder / ReplayRecorder::FOLDER);
    }

    std::filesystem::path mFolder;
};

TEST_F(TableReplayTest, AFinishedLocalRoundIsKeptInTheDataFolder) {
    startTable(3);
    setHand(0, "G7");
    setHand(1, "R1 R2");
    setHand(2, "B3");
    setOpenCard("G4");
    restartTurn(0);
    ASSERT_TRUE(tapCard("G7"));
    ASSERT_TRUE(runUntil([this] { return table->round.over; }, 5.0));
    run(0.1);
    const auto files = kept();
    ASSERT_EQ(files.size(), 1U);
    const ReplayRead read = readReplayFile(files.front());
    ASSERT_TRUE(read.replay) << read.error;
    EXPECT_EQ(read.replay->seats.size(), 3U);
    EXPECT_EQ(read.replay->winnerName(), seat(0).mName);
    EXPECT_EQ(read.replay->cardOrder.size(), 54U);
    EXPECT_FALSE(read.replay->calls.empty());
}

TEST_F(TableReplayTest, ARoundLeftBeforeItsEndIsNotKept) {
    startTable(3);
    setHand(0, "G7 R1");
    setOpenCard("G4");
    restartTurn(0);
    ASSERT_TRUE(tapCard("G7"));
    table->onQuitGameYes();
    run(0.1);
    EXPECT_TRUE(kept().empty());
}

}  // namespace
}  // namespace kaz::testing
