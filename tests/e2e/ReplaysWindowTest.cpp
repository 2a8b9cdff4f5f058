// The "Replays" screen in the game's window: two kept rounds in the data folder (one as the
// table kept it, a newer one whose check of the table was changed after), the title's
// button to the list, the newest first, the older played back at 8x to its end with equal
// digests, the newer stopped with the message that it differs, and the way back to the
// title. The screenshots stay in the test's folder when it fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Simulator.h"
#include "data/Replay.h"
#include "e2e/E2eSupport.h"

namespace {

namespace fs = std::filesystem;
using kaz::test::fields;

class ReplaysWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
        }
        mDir = fs::temp_directory_path() / ("kaz-replays-window-" + std::to_string(getpid()));
        fs::remove_all(mDir);
        fs::create_directories(mDir / "data");
        mDisplay = std::make_unique<kaz::test::VirtualDisplay>(mDir / "xvfb.log");
        ASSERT_TRUE(mDisplay->ok()) << kaz::test::readFile(mDir / "xvfb.log");
    }
    void TearDown() override {
        mDisplay.reset();
        if (!HasFailure() && !mDir.empty()) {
            fs::remove_all(mDir);
        }
    }

    fs::path mDir;
    std::unique_ptr<kaz::test::VirtualDisplay> mDisplay;
};

TEST_F(ReplaysWindowTest, TheListPlaysARoundBackAndStopsOneThatDiffers) {
    const fs::path folder = mDir / "data" / "replays";
    {
        kaz::SimOptions options;
        options.seats = 3;
        options.seed = 12;
        options.replays = folder;
        kaz::Simulator sim(options);
        ASSERT_FALSE(sim.run().stuck);
    }
    const auto files = kaz::replayFiles(folder);
    ASSERT_EQ(files.size(), 1U);
    const kaz::ReplayRead read = kaz::readReplayFile(files.front());
    ASSERT_TRUE(read.replay) << read.error;
    kaz::Replay changed = *read.replay;
    ASSERT_GT(changed.checks.size(), 3U);
    changed.checks[2].digest ^= 0x10U;
    std::string error;
    ASSERT_TRUE(kaz::storeReplay(folder, changed, 50, error)) << error;

    auto shot = [this](const char* name) { return "shot " + (mDir / name).string() + "\n"; };
    const std::string script = std::string() +
                               "until ProfileDoneBtn\n"
                               "tap ProfileDoneBtn\n"
                               "until PlayBtn\n"
                               "wait 0.5\n"
                               "tap ReplaysBtn\n"
                               "until ReplayRow1\n"
                               "wait 0.3\n" +
                               shot("list.png") +
                               // The older round, as it was kept.
                               "tap ReplayRow1\n"
                               "until-scene ReplayTable\n"
                               "wait 4\n" +
                               shot("playing.png") +
                               "tap ReplaySpeed8\n"
                               "until ContinueBtn 120\n" +
                               shot("end.png") +
                               "tap ReplayLeave\n"
                               "until ReplayRow0\n"
                               // The newer, whose check was changed.
                               "tap ReplayRow0\n"
                               "until-scene ReplayTable\n"
                               "tap ReplaySpeed8\n"
                               "until ReplayMessage 120\n"
                               "wait 0.3\n" +
                               shot("differs.png") + "report ReplayMessage\n" +
                               "tap ReplayLeave\n"
                               "until ReplayRow0\n"
                               "tap ReplaysBack\n"
                               "until PlayBtn\n"
                               "quit\n";
    const std::string log = kaz::test::playScript(mDir, mDisplay->name(), script, {}, 240.0);
    ASSERT_NE(log.find("script: done"), std::string::npos) << log;

    const auto first = log.find("replays: playing back " + files.front().filename().string());
    ASSERT_NE(first, std::string::npos) << "the second row is the older round";
    const auto end = log.find(
        "replay: the end, digests equal: " + std::to_string(read.replay->calls.size()) + " calls");
    EXPECT_NE(end, std::string::npos) << log;
    const auto second = log.find("replays: playing back 000000000002.kazr");
    ASSERT_NE(second, std::string::npos) << "the first row is the newest";
    EXPECT_LT(first, second);
    const std::string told = "replay: the table's digest differs from the replay's at call " +
                             std::to_string(changed.checks[2].calls);
    EXPECT_NE(log.find(told, second), std::string::npos) << log;
    const auto message = fields(log, "script: report ReplayMessage ");
    EXPECT_FALSE(message.empty()) << "the message is drawn";
    for (const char* name : {"list.png", "playing.png", "end.png", "differs.png"}) {
        EXPECT_GT(fs::file_size(mDir / name), 10000U) << name;
    }
}

}  // namespace
