// A device whose frames stop for a while, as a phone's whose thread stalls, and come back:
// its clock has moved on by the whole stall, its game by one frame's cap, and what the room
// sent meanwhile waits for it. Whoever it is and however long (within the server's resume
// window), the round plays to its result with the tables equal on every turn.
#include <gtest/gtest.h>

#include "NetFixture.h"
#include "platform/App.h"

namespace kaz::test {
namespace {

struct StallCase {
    const char* name;
    int device;      // device 0 made the room and is its master client
    bool ownTurn;    // the stall begins in the device's own turn
    double seconds;  // game seconds of the table without a frame of the device
};

class Stalls : public ::testing::TestWithParam<StallCase> {};

TEST_P(Stalls, TheDeviceComesBackToTheSameTable) {
    const StallCase& c = GetParam();
    TestServer server(lockstepLimits(), ServerTime::Manual);
    NetTable table(tableOptions(server, NetTableOptions::Match::Random, 4, 4, 90));
    NetTable::Device& device = table.device(c.device);
    ASSERT_TRUE(table.runUntil(
        [&] {
            const GameScene* mine = device.table();
            return device.turnsSeen >= 6 &&
                   (!c.ownTurn || (mine != nullptr && mine->round.turn == 0));
        },
        1200.0))
        << ::testing::PrintToString(table.failures());
    table.starve(c.device, c.seconds);
    const int other = c.device == 3 ? 2 : 3;
    table.runUntil([] { return false; }, c.seconds + 1.0);
    // Back a stall behind the table in game time, and, past the silence limit, by way of
    // a dropped link taken back.
    EXPECT_GT(table.device(other).app->time() - device.app->time(), c.seconds - 2.5);
    EXPECT_EQ(device.frames().resumes, c.seconds > 6.0 ? 1U : 0U);
    ASSERT_TRUE(table.runUntil([&] { return table.allSawResults(); }, 3600.0))
        << ::testing::PrintToString(table.failures());
    EXPECT_EQ(table.desyncs(), 0U);
    EXPECT_TRUE(table.failures().empty()) << ::testing::PrintToString(table.failures());
    const CallFigures calls = table.calls();
    EXPECT_EQ(calls.lost, 0U) << ::testing::PrintToString(calls.lostCalls);
    EXPECT_EQ(calls.repeated, 0U);
    for (int i = 0; i < table.deviceCount(); ++i) {
        EXPECT_FALSE(table.device(i).table()->mIsFakeAIGameStarted) << "device " << i;
    }
}

// 3 s: the link is only in doubt; 9 s: past the client's silence limit; 20 s: past the
// master's acknowledgement deadline as well.
INSTANTIATE_TEST_SUITE_P(Cases, Stalls,
                         ::testing::Values(StallCase{"MasterShort", 0, false, 3.0},
                                           StallCase{"MasterPastSilence", 0, false, 9.0},
                                           StallCase{"MasterPastDeadline", 0, false, 20.0},
                                           StallCase{"MemberShort", 2, false, 3.0},
                                           StallCase{"MemberPastSilence", 2, false, 9.0},
                                           StallCase{"MemberPastDeadline", 2, false, 20.0},
                                           StallCase{"TurnHolderShort", 1, true, 3.0},
                                           StallCase{"TurnHolderPastSilence", 1, true, 9.0},
                                           StallCase{"TurnHolderPastDeadline", 1, true, 20.0}),
                         [](const ::testing::TestParamInfo<StallCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace kaz::test
