// The player's progress at a networked table: every device stores its own player's round,
// once, at the place its own table gives it, and nothing of the other players.
#include <gtest/gtest.h>

#include <algorithm>

#include "NetFixture.h"
#include "data/PreferenceManager.h"
#include "data/Progress.h"
#include "data/ProgressStore.h"

namespace kaz::test {
namespace {

using PM = PreferenceManager;

// The place of the device's own seat in its table's finishing order, from 1.
std::int32_t ownPlace(const GameScene& table) {
    const auto& order = table.round.seats;
    const auto mine = std::find_if(order.begin(), order.end(),
                                   [](const Player* player) { return player->mSeatID == 0; });
    return static_cast<std::int32_t>(mine - order.begin()) + 1;
}

TEST(NetProgress, EveryDeviceStoresItsOwnPlayersRandomRoundOnce) {
    constexpr int kSeats = 3;
    TestServer server(lockstepLimits());
    NetTable table(tableOptions(server, NetTableOptions::Match::Random, kSeats, kSeats, 23));
    ASSERT_TRUE(table.runUntil([&] { return table.allSawResults(); }, 1800.0))
        << ::testing::PrintToString(table.failures());
    int winners = 0;
    std::vector<std::int32_t> places;
    for (int i = 0; i < kSeats; ++i) {
        SCOPED_TRACE("device " + std::to_string(i));
        NetTable::Device& device = table.device(i);
        ASSERT_NE(device.table(), nullptr);
        const std::int32_t place = ownPlace(*device.table());
        places.push_back(place);
        App& app = *device.app;
        const Records random = ProgressStore::records(app, PlayMode::Random);
        EXPECT_EQ(random.roundsPlayed, 1);
        EXPECT_EQ(random.roundsWon, place == 1 ? 1 : 0);
        winners += static_cast<int>(random.roundsWon);
        EXPECT_EQ(ProgressStore::records(app, PlayMode::Computers), Records{});
        EXPECT_EQ(PM::coins_guest(app), 10000 - progress::entryFor(PlayMode::Random) +
                                            progress::payoutFor(PlayMode::Random, place, kSeats));
        EXPECT_EQ(2 * random.cardsPlayed, PM::playerXP(app) - progress::xpFor(place, kSeats, 0))
            << "experience by place and by the player's own cards";
    }
    EXPECT_EQ(winners, 1);
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<std::int32_t>{1, 2, 3})) << "each device its own place";
}

}  // namespace
}  // namespace kaz::test
