// The table's server goes away (it stops, or a drain's time is over): every device ends its
// round as the departure of every other player would, with the player-left dialog, at once
// rather than waiting on a connection that will not come back; a device still waiting for
// its room to fill falls back to computer players at once.
#include <gtest/gtest.h>

#include "NetFixture.h"
#include "cards/Player.h"
#include "platform/Node.h"

namespace kaz::test {
namespace {

using Match = NetTableOptions::Match;

TEST(ServerGoingAway, EveryDeviceEndsTheRoundWithThePlayerLeftDialog) {
    TestServer server(lockstepLimits());
    NetTableOptions options = tableOptions(server, Match::Random, 3, 3, 91);
    NetTable table(options);
    ASSERT_TRUE(table.runUntil([&] { return table.device(0).turnsSeen >= 3; }, 600.0))
        << ::testing::PrintToString(table.failures());

    server.server().stop("server stopped (SIGTERM)");
    const double stopped = table.gameTime();
    const auto ended = [&] {
        for (int i = 0; i < table.deviceCount(); ++i) {
            const GameScene* t = table.device(i).table();
            if (t == nullptr || !t->round.gameEnded || t->view.playerLeftDialog == nullptr ||
                !t->view.playerLeftDialog->activeSelf()) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(table.runUntil(ended, 30.0));
    EXPECT_LT(table.gameTime() - stopped, 5.0);
    for (int i = 0; i < table.deviceCount(); ++i) {
        GameScene* t = table.device(i).table();
        EXPECT_FALSE(t->view.connectionLostDialog != nullptr &&
                     t->view.connectionLostDialog->activeSelf())
            << "device " << i;
        EXPECT_TRUE(t->mPhotonMgr->client()->serverWentAway()) << "device " << i;
        for (std::size_t seat = 1; seat < t->seats().size(); ++seat) {
            EXPECT_FALSE(t->seats()[seat]->mIsActive) << "device " << i << " seat " << seat;
        }
    }
}

TEST(ServerGoingAway, ADeviceWaitingForItsRoomPlaysComputersAtOnce) {
    TestServer server(lockstepLimits());
    NetTable table(tableOptions(server, Match::Random, 1, 2, 92));
    ASSERT_TRUE(table.runUntil([&] { return allSeated(table, 1); }, 30.0));
    server.server().stop("server stopped (SIGTERM)");
    const double stopped = table.gameTime();
    ASSERT_TRUE(
        table.runUntil([&] { return table.device(0).table()->mIsFakeAIGameStarted; }, 60.0));
    // Well before the wait for players (20 s) or the main timer (50 s) would have ended it.
    EXPECT_LT(table.gameTime() - stopped, 5.0);
}

}  // namespace
}  // namespace kaz::test
