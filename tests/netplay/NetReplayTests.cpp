// A networked round kept as a replay on every device of the room, and each device's replay
// played back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "NetFixture.h"
#include "ReplayPlayback.h"
#include "data/Replay.h"
#include "table/ReplayRecorder.h"

namespace kaz::test {
namespace {

TEST(NetReplay, EveryDeviceKeepsTheRoundAsItsOwnTableSawIt) {
    constexpr int kSeats = 3;
    const auto folder =
        std::filesystem::temp_directory_path() / ("kaz-net-replays-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    TestServer server(lockstepLimits());
    NetTable table(tableOptions(server, NetTableOptions::Match::Random, kSeats, kSeats, 31));
    std::vector<std::optional<Replay>> kept(kSeats);
    std::vector<Subscription> subscriptions;
    for (int i = 0; i < kSeats; ++i) {
        App& app = *table.device(i).app;
        ReplayRecorder::useFolder(app, folder / std::to_string(i));
        subscriptions.push_back(ReplayRecorder::onKept(app).subscribe(
            [&kept, i](const Replay& replay, const std::optional<std::filesystem::path>& file) {
                EXPECT_TRUE(file.has_value());
                kept[static_cast<std::size_t>(i)] = replay;
            }));
    }
    ASSERT_TRUE(table.runUntil([&] { return table.allSawResults(); }, 1800.0))
        << ::testing::PrintToString(table.failures());

    std::set<std::int32_t> actors;
    for (int i = 0; i < kSeats; ++i) {
        SCOPED_TRACE("device " + std::to_string(i));
        const auto files = replayFiles(folder / std::to_string(i));
        ASSERT_EQ(files.size(), 1U);
        const ReplayRead read = readReplayFile(files.front());
        ASSERT_TRUE(read.replay) << read.error;
        ASSERT_TRUE(kept[static_cast<std::size_t>(i)]);
        const Replay& replay = *read.replay;
        EXPECT_EQ(replay, *kept[static_cast<std::size_t>(i)]) << "the file is the round kept";
        EXPECT_EQ(replay.mode, ReplayMode::Random);
        ASSERT_EQ(replay.seats.size(), static_cast<std::size_t>(kSeats));
        for (const ReplaySeat& seat : replay.seats) {
            EXPECT_TRUE(seat.person);
        }
        actors.insert(replay.ownActor);
        std::set<std::int32_t> senders;
        for (const ReplayCall& call : replay.calls) {
            senders.insert(call.sender);
        }
        EXPECT_GE(senders.size(), static_cast<std::size_t>(kSeats)) << "the others' moves too";
        EXPECT_GT(replay.checks.size(), 2U);
        EXPECT_LT(encodeReplay(replay).size(), 4000U);
        // Each device's replay plays back by its calls on a fresh table, as that device saw
        // the round (its own player at seat 0).
        const PlaybackResult played = playBack(replay);
        EXPECT_TRUE(played.digestsEqual) << played.difference;
        EXPECT_EQ(played.calls, replay.calls.size());
        EXPECT_EQ(played.checks, replay.checks.size());
        if (i > 0) {
            const Replay& first = *kept[0];
            EXPECT_EQ(replay.cardOrder, first.cardOrder);
            EXPECT_EQ(replay.finishOrder, first.finishOrder);
            // The k-th check of every device is of the same turn, and the last one, at the
            // round's end, of the same finished table.
            ASSERT_EQ(replay.checks.size(), first.checks.size());
            for (std::size_t k = 0; k < replay.checks.size(); ++k) {
                EXPECT_EQ(replay.checks[k].digest, first.checks[k].digest) << "check " << k;
            }
        }
    }
    EXPECT_EQ(actors.size(), static_cast<std::size_t>(kSeats)) << "each device its own player";
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kaz::test
