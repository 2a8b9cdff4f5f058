// Members who leave a started networked game: the others play on without the seat, the
// master's role moves on, a deal that was under way still begins its round, the last
// opponent's going ends the game with the player-left dialog, and a client that goes in
// the frame it left in still leaves.
#include <gtest/gtest.h>

#include "NetFixture.h"
#include "cards/Player.h"
#include "platform/Node.h"

namespace kaz::test {
namespace {

using Match = NetTableOptions::Match;

// When the device leaves: after some turns, or while the first deal is still going.
enum class When : std::uint8_t { MidTurn, MidDeal };

struct LeaveCase {
    const char* name;
    int seats;
    int leaver;  // device 0 made the room and is its master client
    When when;
};

class Departures : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(Departures, TheOthersPlayOnToTheResultWithEqualDigests) {
    const LeaveCase& c = GetParam();
    TestServer server(lockstepLimits());
    NetTableOptions options = tableOptions(server, Match::Random, c.seats, c.seats, 40U + c.seats);
    options.resume = false;  // a dropped device is a departure at once
    NetTable table(options);
    const int watcher = c.leaver == 0 ? 1 : 0;
    const bool reached = table.runUntil(
        [&] {
            return c.when == When::MidTurn ? table.device(watcher).turnsSeen >= 5
                                           : table.device(watcher).dealing();
        },
        600.0);
    ASSERT_TRUE(reached) << ::testing::PrintToString(table.failures());
    const std::int32_t leaverActor =
        table.device(c.leaver).client->inner().localMember()->actorNumber;
    table.drop(c.leaver);
    ASSERT_TRUE(table.runUntil([&] { return table.allSawResults(); }, 1800.0))
        << ::testing::PrintToString(table.failures());
    EXPECT_EQ(table.desyncs(), 0U);
    EXPECT_TRUE(table.failures().empty()) << ::testing::PrintToString(table.failures());
    for (int i = 0; i < c.seats; ++i) {
        if (i == c.leaver) {
            continue;
        }
        NetTable::Device& device = table.device(i);
        EXPECT_EQ(device.droppedCalls(), 0U) << "device " << i;
        const Player* gone = device.table()->playerById(leaverActor);
        ASSERT_NE(gone, nullptr);
        EXPECT_FALSE(gone->mIsActive) << "device " << i;
        EXPECT_EQ(device.table()->mPhotonMgr->mNumOfActivePlayers, c.seats - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Departures,
                         ::testing::Values(LeaveCase{"AMemberMidTurn", 4, 2, When::MidTurn},
                                           LeaveCase{"TheMasterMidTurn", 3, 0, When::MidTurn},
                                           LeaveCase{"TheMasterMidDeal", 3, 0, When::MidDeal},
                                           LeaveCase{"AMemberMidDeal", 4, 3, When::MidDeal}),
                         [](const ::testing::TestParamInfo<LeaveCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

struct LastCase {
    int seats;
    const char* message;
};

class LastOpponent : public ::testing::TestWithParam<LastCase> {};

TEST_P(LastOpponent, LeavingEndsTheGameWithThePlayerLeftDialog) {
    const LastCase& c = GetParam();
    TestServer server(lockstepLimits());
    NetTableOptions options = tableOptions(server, Match::Random, c.seats, c.seats, 60U + c.seats);
    options.resume = false;
    NetTable table(options);
    ASSERT_TRUE(table.runUntil([&] { return table.device(0).turnsSeen >= 3; }, 600.0));
    for (int i = 1; i < c.seats; ++i) {
        table.drop(i);
        table.runUntil([] { return false; }, 2.0);
    }
    GameScene* mine = table.device(0).table();
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->round.gameEnded);
    ASSERT_NE(mine->view.playerLeftDialog, nullptr);
    EXPECT_TRUE(mine->view.playerLeftDialog->activeSelf());
    EXPECT_EQ(table.desyncs(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Seats, LastOpponent,
                         ::testing::Values(LastCase{2, "Oops! Opponent has left the game!"},
                                           LastCase{3, "Oops! All players have left the game!!"}));

// A person who quits sends its last calls, leaves and disconnects, and its table (the
// client with it) goes in the same frame: the leave still reaches the server behind the
// calls, so the others see a departure at once, not a seat kept for the resume window;
// straight to the server, and through the harness's fault proxy, which then reads the
// last frames and the end of the connection at once.
class GoingAtOnce : public ::testing::TestWithParam<bool> {};

TEST_P(GoingAtOnce, AClientThatGoesRightAfterItsLastCallStillLeaves) {
    TestServer server;
    FaultProxy proxy("127.0.0.1", server.port());
    const int gate = proxy.addGate();
    Peer stays(server.url());
    auto goes = std::make_unique<Peer>(GetParam() ? proxy.url(gate) : server.url());
    connectAll({&stays, goes.get()});
    seat({&stays, goes.get()}, "room");
    ASSERT_TRUE((*goes)->call("last", {}, CallTarget::Others));
    ASSERT_TRUE((*goes)->leaveRoom());
    (*goes)->disconnect();
    goes.reset();
    ASSERT_TRUE(
        pumpUntil({&stays}, [&] { return stays.saw("memberLeft:2") || stays.saw("away:2"); }));
    EXPECT_TRUE(stays.saw("call:last:2"));
    EXPECT_TRUE(stays.saw("memberLeft:2"));
    EXPECT_FALSE(stays.saw("away:2"));
}

INSTANTIATE_TEST_SUITE_P(Paths, GoingAtOnce, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& path) {
                             return std::string(path.param ? "ThroughTheProxy" : "Straight");
                         });

}  // namespace
}  // namespace kaz::test
