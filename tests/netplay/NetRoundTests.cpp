// Whole networked rounds between headless devices, played by bots through the inputs, with
// every device's table digest compared after every turn.
#include <gtest/gtest.h>

#include "NetFixture.h"

namespace kaz::test {
namespace {

using Match = NetTableOptions::Match;

void expectClean(NetTable& table) {
    EXPECT_EQ(table.desyncs(), 0U);
    EXPECT_TRUE(table.failures().empty()) << ::testing::PrintToString(table.failures());
    for (int i = 0; i < table.deviceCount(); ++i) {
        if (table.alive(i)) {
            EXPECT_EQ(table.device(i).droppedCalls(), 0U) << "device " << i;
        }
    }
}

class RandomMatches : public ::testing::TestWithParam<int> {};

TEST_P(RandomMatches, PlayToTheResultWithEqualDigestsOnEveryTurn) {
    const int seats = GetParam();
    TestServer server(lockstepLimits());
    auto options = tableOptions(server, Match::Random, seats, seats, 11U + seats);
    if (std::getenv("NETPLAY_LOG") != nullptr) {
        options.log = [](int d, std::string_view line) { std::printf("%d: %.*s\n", d, static_cast<int>(line.size()), line.data()); };
    }
    NetTable table(options);
    ASSERT_TRUE(table.runUntil([&] { return table.allSawResults(); }, 1800.0))
        << ::testing::PrintToString(table.failures()) << " results " << table.device(0).results
        << "/" << table.device(1).results << " titles " << table.device(0).titleVisits << "/"
        << table.device(1).titleVisits << " t=" << table.gameTime();
    expectClean(table);
    EXPECT_EQ(table.roomsSeen(), 1U);
    const std::uint64_t turns = table.device(0).turnsSeen;
    EXPECT_GT(turns, static_cast<std::uint64_t>(seats));
    for (int i = 0; i < seats; ++i) {
        NetTable::Device& device = table.device(i);
        EXPECT_EQ(device.turnsSeen, turns) << "device " << i;
        // A game between people, not a fall-back to computer players.
        EXPECT_FALSE(device.table()->mIsFakeAIGameStarted) << "device " << i;
        EXPECT_EQ(device.watch->counts().rounds, 1U) << "device " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Seats, RandomMatches, ::testing::Values(2, 3, 4));

}  // namespace
}  // namespace kaz::test
