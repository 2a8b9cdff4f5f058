// Devices whose network fails for a while: each reaches the server through a gate of a
// fault-injecting proxy, which cuts, blackholes or stalls its connections on command. A
// device cut off for less than the resume window comes back to its own seat (same room,
// same actor number) and the round plays on to its result with equal digests on every
// turn and no call lost or heard twice; one cut off for longer leaves as any leaver does.
#include <gtest/gtest.h>

#include "NetFixture.h"
#include "cards/Player.h"
#include "platform/Node.h"

namespace kaz::test {
namespace {

using Fault = FaultProxy::Fault;
using Match = NetTableOptions::Match;

// The moment of the cut.
enum class When : std::uint8_t { MidTurn, OwnTurn, MidDeal, PlayAgain };

struct CutCase {
    const char* name;
    Match match;
    int seats;
    std::vector<int> cut;  // devices; device 0 made the room and is its master client
    When when;
    Fault fault;
    double seconds;  // game seconds the network stays failed
};

bool momentCame(NetTable& table, const CutCase& c) {
    NetTable::Device& first = table.device(c.cut.front());
    switch (c.when) {
        case When::MidTurn:
            return table.device(0).turnsSeen >= 6;
        case When::OwnTurn: {
            const GameScene* mine = first.table();
            return first.turnsSeen >= 3 && mine != nullptr && mine->round.turn == 0;
        }
        case When::MidDeal:
            return first.dealing();
        case When::PlayAgain:
            // Between the result and the next deal: the requests to play again are on
            // their way.
            return first.results >= 1 && first.resultUp;
    }
    return false;
}

class Cuts : public ::testing::TestWithParam<CutCase> {};

TEST_P(Cuts, TheDeviceTakesItsSeatBackAndTheRoundPlaysToItsResult) {
    const CutCase& c = GetParam();
    // The server's timers on the table's game time: the default window holds every cut.
    TestServer server(lockstepLimits(), ServerTime::Manual);
    NetTableOptions options = tableOptions(server, c.match, c.seats, c.seats, 70U + c.seats);
    options.faultProxy = true;
    NetTable table(options);
    ASSERT_TRUE(table.runUntil([&] { return momentCame(table, c); }, 1200.0))
        << ::testing::PrintToString(table.failures());

    std::vector<std::int32_t> actors;
    std::vector<std::string> rooms;
    for (const int device : c.cut) {
        actors.push_back(table.device(device).client->inner().localMember()->actorNumber);
        rooms.push_back(table.device(device).client->inner().roomName());
        table.proxy()->setFault(device, c.fault);
    }
    const int watcher = c.cut.front() == 0 ? 1 : 0;
    table.runUntil([] { return false; }, c.seconds);
    // The others were told (a cut is heard at once; a blackhole or stall once the device
    // gives its link up): the seat is marked while it is away.
    if (c.fault == Fault::Cut) {
        const GameScene* view = table.device(watcher).table();
        ASSERT_NE(view, nullptr);
        const Player* away = view->playerById(actors.front());
        ASSERT_NE(away, nullptr);
        EXPECT_TRUE(
            view->view.reconnectingMarks[static_cast<std::size_t>(away->mSeatID)]->activeSelf());
    }
    for (const int device : c.cut) {
        table.proxy()->setFault(device, Fault::None);
    }
    const int results = c.when == When::PlayAgain ? 2 : 1;
    ASSERT_TRUE(table.runUntil([&] { return table.allSawResults(results); }, 2400.0))
        << ::testing::PrintToString(table.failures());

    EXPECT_EQ(table.desyncs(), 0U);
    EXPECT_TRUE(table.failures().empty()) << ::testing::PrintToString(table.failures());
    EXPECT_GE(table.resumes(), c.cut.size());
    const CallFigures calls = table.calls();
    EXPECT_GT(calls.sent, 0U);
    EXPECT_EQ(calls.lost, 0U);
    EXPECT_EQ(calls.repeated, 0U);
    for (std::size_t k = 0; k < c.cut.size(); ++k) {
        NetClient& client = table.device(c.cut[k]).client->inner();
        EXPECT_EQ(client.localMember()->actorNumber, actors[k]) << "same member";
        EXPECT_EQ(client.roomName(), rooms[k]) << "same room";
    }
    for (int i = 0; i < c.seats; ++i) {
        NetTable::Device& device = table.device(i);
        EXPECT_EQ(device.droppedCalls(), 0U) << "device " << i;
        EXPECT_EQ(sessionOf(device)->mNumOfActivePlayers, c.seats) << "nobody left";
        for (const Player* player : device.table()->round.seats) {
            EXPECT_TRUE(player->mIsActive) << "device " << i;
            EXPECT_FALSE(device.table()
                             ->view.reconnectingMarks[static_cast<std::size_t>(player->mSeatID)]
                             ->activeSelf())
                << "device " << i << " still marks seat " << player->mSeatID;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cuts,
    ::testing::Values(
        CutCase{"AMemberMidTurn", Match::Random, 3, {2}, When::MidTurn, Fault::Cut, 5.0},
        CutCase{"AMemberInItsOwnTurn", Match::Random, 3, {1}, When::OwnTurn, Fault::Cut, 5.0},
        CutCase{"AMemberMidDeal", Match::Random, 4, {3}, When::MidDeal, Fault::Cut, 5.0},
        CutCase{"AMemberInThePlayAgainHandshake",
                Match::Private,
                3,
                {2},
                When::PlayAgain,
                Fault::Cut,
                5.0},
        CutCase{"TheMaster", Match::Random, 3, {0}, When::MidTurn, Fault::Cut, 5.0},
        CutCase{"TwoMembersAtOnce", Match::Random, 4, {1, 3}, When::MidTurn, Fault::Cut, 5.0},
        CutCase{"AMemberBlackholed", Match::Random, 3, {2}, When::MidTurn, Fault::Blackhole, 8.0},
        CutCase{"TheMasterStalled", Match::Random, 3, {0}, When::MidTurn, Fault::Stall, 8.0},
        CutCase{"EveryMemberStalled",
                Match::Random,
                4,
                {0, 1, 2, 3},
                When::MidTurn,
                Fault::Stall,
                30.0},
        CutCase{"EveryMemberStalledInAnOwnTurn",
                Match::Random,
                4,
                {1, 0, 2, 3},
                When::OwnTurn,
                Fault::Stall,
                30.0},
        CutCase{"EveryMemberBlackholed",
                Match::Random,
                4,
                {0, 1, 2, 3},
                When::MidTurn,
                Fault::Blackhole,
                30.0}),
    [](const ::testing::TestParamInfo<CutCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

// Past the window the place is gone: the others play on without the seat, and the device
// itself is told the connection is lost.
TEST(LongCut, PastTheWindowTheSeatLeavesAsToday) {
    TestServer server(lockstepLimits(), ServerTime::Manual);  // the window in game time
    NetTableOptions options = tableOptions(server, Match::Random, 3, 3, 91);
    options.faultProxy = true;
    NetTable table(options);
    ASSERT_TRUE(table.runUntil([&] { return table.device(0).turnsSeen >= 5; }, 1200.0));
    const std::int32_t actor = table.device(2).client->inner().localMember()->actorNumber;
    table.proxy()->setFault(2, Fault::Cut);
    // The cut lasts until the server has let the seat go, once its window is over.
    const auto left = [&] {
        const Player* seat = table.device(0).table()->playerById(actor);
        return seat != nullptr && !seat->mIsActive;
    };
    const double cutAt = table.elapsed();
    ASSERT_TRUE(table.runUntil(left, 120.0));
    EXPECT_GE(table.elapsed() - cutAt, server::Limits{}.resumeWindow);
    table.proxy()->setFault(2, Fault::None);
    ASSERT_TRUE(table.runUntil(
        [&] { return table.device(0).results >= 1 && table.device(1).results >= 1; }, 2400.0))
        << ::testing::PrintToString(table.failures());
    EXPECT_EQ(table.desyncs(), 0U);
    EXPECT_EQ(sessionOf(table.device(0))->mNumOfActivePlayers, 2);
    EXPECT_EQ(sessionOf(table.device(1))->mNumOfActivePlayers, 2);
    // The device cut off gave up: its table shows the connection-lost dialog.
    GameScene* lost = table.device(2).table();
    ASSERT_NE(lost, nullptr);
    ASSERT_NE(lost->view.connectionLostDialog, nullptr);
    EXPECT_TRUE(lost->view.connectionLostDialog->activeInHierarchy());
    EXPECT_FALSE(table.device(2).client->isConnected());
    EXPECT_EQ(table.calls().repeated, 0U);
}

// The master's connection goes as the round's last card reaches it: the result it sends is
// lost with the connection, and the master never comes back. Once its window is over the
// master's role moves on, and the new master owes the room the result.
TEST(LongCut, TheMasterLostAtTheRoundsEndLeavesTheResultToTheNextMaster) {
    TestServer server(lockstepLimits(), ServerTime::Manual);  // the window in game time
    NetTableOptions options = tableOptions(server, Match::Random, 3, 3, 93);
    options.faultProxy = true;
    NetTable table(options);
    // A hand has just emptied on the master's table, and its round is not over yet.
    const auto lastCardIn = [&] {
        const GameScene* master = table.device(0).table();
        if (master == nullptr || master->isRoundOver() || master->round.turn < 0) {
            return false;
        }
        for (const Player* player : master->round.seats) {
            if (player->mCards.empty()) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(table.runUntil(lastCardIn, 2400.0)) << ::testing::PrintToString(table.failures());
    table.proxy()->setFault(0, Fault::Cut);
    ASSERT_TRUE(table.runUntil(
        [&] { return table.device(1).results >= 1 && table.device(2).results >= 1; }, 2400.0))
        << ::testing::PrintToString(table.failures());
    EXPECT_EQ(table.desyncs(), 0U);
    EXPECT_TRUE(table.device(1).client->isMasterClient() ||
                table.device(2).client->isMasterClient());
}

}  // namespace
}  // namespace kaz::test
