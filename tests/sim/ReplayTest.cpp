// Rounds kept as replays by the headless tool and played again on a fresh table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "ReplayPlayback.h"
#include "Simulator.h"
#include "data/Replay.h"
#include "session/Messages.h"

namespace kaz {
namespace {

class Replays : public ::testing::Test {
protected:
    void SetUp() override {
        mFolder = std::filesystem::temp_directory_path() /
                  ("kaz-sim-replays-" + std::to_string(::getpid()));
        std::filesystem::remove_all(mFolder);
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    // The replay of one round of the tool, read back from its file.
    Replay keptRound(int seats, std::uint64_t seed) {
        SimOptions options;
        options.seats = seats;
        options.seed = seed;
        options.replays = mFolder;
        Simulator sim(options);
        const SimResult result = sim.run();
        EXPECT_FALSE(result.stuck);
        const auto files = replayFiles(mFolder);
        EXPECT_EQ(files.size(), 1U);
        const ReplayRead read = readReplayFile(files.back());
        EXPECT_TRUE(read.replay) << read.error;
        std::filesystem::remove_all(mFolder);
        return read.replay.value_or(Replay{});
    }

    std::filesystem::path mFolder;
};

TEST_F(Replays, ALocalRoundPlaysBackWithEqualDigests) {
    for (const int seats : {2, 4}) {
        SCOPED_TRACE(seats);
        const Replay replay = keptRound(seats, 40 + static_cast<std::uint64_t>(seats));
        ASSERT_EQ(replay.seats.size(), static_cast<std::size_t>(seats));
        EXPECT_EQ(replay.mode, ReplayMode::Computers);
        EXPECT_EQ(replay.cardOrder.size(), 54U);
        EXPECT_FALSE(replay.winnerName().empty());
        EXPECT_GT(replay.checks.size(), 2U);
        std::size_t drops = 0;
        for (const ReplayCall& call : replay.calls) {
            drops += call.message == static_cast<std::uint8_t>(Msg::onCardDroppedByOtherPlayer);
        }
        EXPECT_GT(drops, 5U) << "the computer game's cards are among the calls";
        EXPECT_LT(encodeReplay(replay).size(), 1500U);

        const PlaybackResult played = playBack(replay);
        EXPECT_TRUE(played.digestsEqual) << played.difference;
        EXPECT_EQ(played.calls, replay.calls.size());
        EXPECT_EQ(played.checks, replay.checks.size());
    }
}

// A replay that the fresh table does not follow is told where, and the playback stops there.
TEST_F(Replays, APlaybackThatPartsFromTheReplaySaysWhereAndStops) {
    const Replay good = keptRound(3, 7);
    ASSERT_GT(good.checks.size(), 3U);
    struct Case {
        const char* what;
        std::function<void(Replay&)> change;
        const char* told;
    };
    const std::vector<Case> cases = {
        {"a digest", [](Replay& r) { r.checks[2].digest ^= 1U; }, "digest after call"},
        {"a call's argument",
         [](Replay& r) {
             for (ReplayCall& call : r.calls) {
                 if (call.message == static_cast<std::uint8_t>(Msg::setNextPlayerTurn)) {
                     call.args[0] = std::get<std::int32_t>(call.args[0]) + 1;
                     return;
                 }
             }
         },
         "setNextPlayerTurn"},
        {"calls cut off",
         [](Replay& r) {
             r.calls.resize(r.calls.size() / 2);
             std::erase_if(r.checks,
                           [&r](const ReplayCheck& c) { return c.calls > r.calls.size(); });
         },
         "after the replay's last"},
        {"another seed", [](Replay& r) { r.seed += 1000; }, "call 0 is setCardIndices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Replay changed = good;
        c.change(changed);
        const PlaybackResult played = playBack(changed);
        EXPECT_FALSE(played.digestsEqual);
        EXPECT_NE(played.difference.find(c.told), std::string::npos) << played.difference;
        EXPECT_LT(played.calls, good.calls.size()) << "stopped at the difference";
    }
}

TEST_F(Replays, OnlyARoundOfThisToolCanBePlayedAgain) {
    Replay replay = keptRound(2, 3);
    replay.mode = ReplayMode::Friends;
    const PlaybackResult played = playBack(replay);
    EXPECT_FALSE(played.digestsEqual);
    EXPECT_NE(played.difference.find("cannot be played again"), std::string::npos);
}

}  // namespace
}  // namespace kaz
