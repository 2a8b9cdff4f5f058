// A match in a private room: the creator's target reaches every joiner through the room,
// and every device ends each round with the same table, standing included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "NetFixture.h"
#include "data/Replay.h"
#include "table/ReplayRecorder.h"
#include "table/TableDigest.h"

namespace kaz::test {
namespace {

struct RoomMatchCase {
    const char* name;
    int seats;
    std::int32_t target;
    std::uint64_t seed;
    int rounds;  // played on through the room's play-again
};

class RoomMatch : public ::testing::TestWithParam<RoomMatchCase> {};

TEST_P(RoomMatch, EveryDevicePlaysTheRoomsTargetAndEndsTheRoundWithOneTable) {
    const RoomMatchCase& c = GetParam();
    const auto folder = std::filesystem::temp_directory_path() /
                        ("kaz-net-match-" + std::to_string(::getpid()) + "-" + c.name);
    std::filesystem::remove_all(folder);
    TestServer server(lockstepLimits());
    NetTableOptions options =
        tableOptions(server, NetTableOptions::Match::Private, c.seats, c.seats, c.seed);
    options.matchTarget = c.target;
    NetTable table(options);
    std::vector<std::optional<Replay>> kept(static_cast<std::size_t>(c.seats));
    std::vector<Subscription> subscriptions;
    for (int i = 0; i < c.seats; ++i) {
        App& app = *table.device(i).app;
        ReplayRecorder::useFolder(app, folder / std::to_string(i));
        subscriptions.push_back(ReplayRecorder::onKept(app).subscribe(
            [&kept, i](const Replay& replay, const std::optional<std::filesystem::path>&) {
                kept[static_cast<std::size_t>(i)] = replay;
            }));
    }
    ASSERT_TRUE(table.runUntil([&] { return table.allSawResults(c.rounds); }, 3600.0))
        << ::testing::PrintToString(table.failures());

    const GameScene* creator = table.device(0).table();
    ASSERT_NE(creator, nullptr);
    for (int i = 0; i < c.seats; ++i) {
        SCOPED_TRACE("device " + std::to_string(i));
        const GameScene* seen = table.device(i).table();
        ASSERT_NE(seen, nullptr);
        const RoundState& round = seen->round;
        if (c.target == 0) {
            EXPECT_FALSE(round.match.has_value()) << "a room without a target plays single rounds";
            continue;
        }
        ASSERT_TRUE(round.match.has_value());
        EXPECT_EQ(round.match->target(), c.target) << "the room's, not the device's own choice";
        EXPECT_EQ(round.match->roundsPlayed(), c.rounds);
        EXPECT_EQ(round.match->standing(), creator->round.match->standing());
        // The round's end: the digest every device keeps last is the same table.
        ASSERT_TRUE(kept[static_cast<std::size_t>(i)].has_value());
        ASSERT_TRUE(kept[0].has_value());
        ASSERT_FALSE(kept[static_cast<std::size_t>(i)]->checks.empty());
        EXPECT_EQ(kept[static_cast<std::size_t>(i)]->checks.back().digest,
                  kept[0]->checks.back().digest);
        EXPECT_EQ(firstDifference(digestOf(round), digestOf(creator->round)), std::nullopt);
    }
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Rooms, RoomMatch,
                         ::testing::Values(RoomMatchCase{"TwoTo200", 2, 200, 41, 1},
                                           RoomMatchCase{"ThreeTo500", 3, 500, 31, 2},
                                           RoomMatchCase{"FourTo1000", 4, 1000, 57, 1},
                                           RoomMatchCase{"SingleRounds", 3, 0, 31, 1}),
                         [](const auto& param) { return std::string(param.param.name); });

// A member that leaves mid-match: every device still there leaves it in the standing
// alike, behind the members still playing, and the round ends at one table everywhere.
struct MatchLeaveCase {
    const char* name;
    int seats;
    int leaver;  // device 0 made the room and is its master client
};

class MatchDeparture : public ::testing::TestWithParam<MatchLeaveCase> {};

TEST_P(MatchDeparture, TheStandingLeavesTheMemberAlikeOnEveryDevice) {
    const MatchLeaveCase& c = GetParam();
    TestServer server(lockstepLimits());
    NetTableOptions options =
        tableOptions(server, NetTableOptions::Match::Private, c.seats, c.seats, 90U + c.seats);
    options.matchTarget = 500;
    options.resume = false;  // a dropped device is a departure at once
    NetTable table(options);
    const int watcher = c.leaver == 0 ? 1 : 0;
    ASSERT_TRUE(table.runUntil([&] { return table.device(watcher).turnsSeen >= 5; }, 600.0))
        << ::testing::PrintToString(table.failures());
    const std::int32_t leaverActor =
        table.device(c.leaver).client->inner().localMember()->actorNumber;
    table.drop(c.leaver);
    ASSERT_TRUE(table.runUntil([&] { return table.allSawResults(); }, 1800.0))
        << ::testing::PrintToString(table.failures());
    EXPECT_EQ(table.desyncs(), 0U);
    const GameScene* first = table.device(watcher).table();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->round.match.has_value());
    for (int i = 0; i < c.seats; ++i) {
        if (i == c.leaver) {
            continue;
        }
        SCOPED_TRACE("device " + std::to_string(i));
        const RoundState& round = table.device(i).table()->round;
        ASSERT_TRUE(round.match.has_value());
        EXPECT_EQ(round.match->roundsPlayed(), 1);
        const std::vector<MatchStanding> standing = round.match->standing();
        ASSERT_EQ(standing.size(), static_cast<std::size_t>(c.seats));
        EXPECT_EQ(standing.back().actor, leaverActor);
        EXPECT_FALSE(standing.back().active);
        EXPECT_EQ(standing, first->round.match->standing());
        EXPECT_EQ(firstDifference(digestOf(round), digestOf(first->round)), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, MatchDeparture,
                         ::testing::Values(MatchLeaveCase{"AMember", 4, 2},
                                           MatchLeaveCase{"TheMaster", 3, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

// A member whose link fails mid-match comes back to its seat by resuming, and the match goes
// on with it: the second round ends with one standing on every device, the member's total
// among them.
TEST(MatchResume, AMemberCutOffInTheSecondRoundResumesIntoTheSameStanding) {
    constexpr int kSeats = 3;
    constexpr int kCut = 1;
    TestServer server(lockstepLimits(), ServerTime::Manual);
    NetTableOptions options =
        tableOptions(server, NetTableOptions::Match::Private, kSeats, kSeats, 31U);
    options.matchTarget = 500;
    options.faultProxy = true;
    NetTable table(options);
    ASSERT_TRUE(table.runUntil(
        [&] {
            const NetTable::Device& device = table.device(kCut);
            const GameScene* view = device.table();
            return device.results >= 1 && !device.resultUp && view != nullptr &&
                   view->round.match.has_value() && view->round.match->roundsPlayed() == 1 &&
                   device.turnsSeen >= 4;
        },
        1800.0))
        << ::testing::PrintToString(table.failures());
    const std::int32_t actor = table.device(kCut).client->inner().localMember()->actorNumber;
    const std::vector<MatchStanding> before = table.device(0).table()->round.match->standing();
    table.proxy()->setFault(kCut, FaultProxy::Fault::Cut);
    table.runUntil([] { return false; }, 5.0);
    table.proxy()->setFault(kCut, FaultProxy::Fault::None);
    ASSERT_TRUE(table.runUntil([&] { return table.allSawResults(2); }, 2400.0))
        << ::testing::PrintToString(table.failures());

    EXPECT_EQ(table.desyncs(), 0U);
    EXPECT_GE(table.resumes(), 1U);
    EXPECT_EQ(table.device(kCut).client->inner().localMember()->actorNumber, actor);
    const RoundState& master = table.device(0).table()->round;
    ASSERT_TRUE(master.match.has_value());
    EXPECT_EQ(master.match->roundsPlayed(), 2);
    EXPECT_NE(master.match->standing(), before) << "the second round was scored";
    for (int i = 0; i < kSeats; ++i) {
        SCOPED_TRACE("device " + std::to_string(i));
        const RoundState& round = table.device(i).table()->round;
        ASSERT_TRUE(round.match.has_value());
        const std::vector<MatchStanding> standing = round.match->standing();
        EXPECT_EQ(standing, master.match->standing());
        const auto seat =
            std::find_if(standing.begin(), standing.end(),
                         [actor](const MatchStanding& s) { return s.actor == actor; });
        ASSERT_NE(seat, standing.end());
        EXPECT_TRUE(seat->active) << "the member that resumed is still in the match";
    }
}

}  // namespace
}  // namespace kaz::test
