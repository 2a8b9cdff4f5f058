// A device whose client, besides its honest play, sends spoofed, illegal, out-of-turn and
// malformed calls: the honest devices drop every one and the game goes on unharmed.
#include <gtest/gtest.h>

#include "NetFixture.h"

namespace kaz::test {
namespace {

// One forged call. `args` is a function because the actor numbers it needs exist only once the
// devices are seated in a room.
struct BadCall {
    const char* why;
    std::string method;
    std::function<std::vector<CallValue>(std::int32_t me, std::int32_t other)> args;
};

std::vector<BadCall> badCalls() {
    using V = std::vector<CallValue>;
    return {
        {"too few arguments", "onColorChangedByPlayer", [](auto, auto) { return V{}; }},
        {"an argument of the wrong kind", "onAckTurnOver",
         [](auto, auto) {
             return V{std::string("x"), 0};
         }},
        {"an unknown name", "onNoSuchMessage", [](auto me, auto) { return V{me}; }},
        {"a colour out of range", "onCardDroppedByOtherPlayer",
         [](auto me, auto) {
             return V{me, 9, 1, 0, 1};
         }},
        {"a rank out of range", "onCardDroppedByOtherPlayer",
         [](auto me, auto) {
             return V{me, 0, 99, 0, 1};
         }},
        {"an action out of range", "onCardDroppedByOtherPlayer",
         [](auto me, auto) {
             return V{me, 0, 1, 7, 1};
         }},
        {"a card order that is no permutation", "setCardIndices",
         [](auto, auto) { return V{std::vector<std::int32_t>(54, 0)}; }},
        {"a call naming another player", "onKAZannouncedByPlayer",
         [](auto, auto other) { return V{other}; }},
        {"a master's call from another", "onReloadDeck", [](auto, auto) { return V{}; }},
        {"a turn given by another than the master", "setNextPlayerTurn",
         [](auto me, auto) { return V{me}; }},
    };
}

TEST(ModifiedClient, HonestDevicesDropEveryBadCallAndPlayOn) {
    TestServer server(lockstepLimits());
    NetTable table(tableOptions(server, NetTableOptions::Match::Random, 3, 3, 41));
    // Device 2 joins last, so it is not the master.
    ASSERT_TRUE(table.runUntil([&] { return table.device(2).turnsSeen > 2; }, 600.0));
    HarnessClient& cheat = *table.device(2).client;
    // The last two rows are bad only because the sender is not the master.
    ASSERT_FALSE(cheat.isMasterClient());
    const std::int32_t me = cheat.localMember()->actorNumber;
    const std::int32_t other = table.device(0).client->localMember()->actorNumber;
    // Baselines, so that only drops from here on are counted.
    const std::uint64_t before0 = table.device(0).droppedCalls();
    const std::uint64_t before1 = table.device(1).droppedCalls();
    for (const BadCall& bad : badCalls()) {
        ASSERT_TRUE(cheat.inject(bad.method, bad.args(me, other), CallTarget::Others)) << bad.why;
    }
    const auto injected = static_cast<std::uint64_t>(badCalls().size());
    // Playing to the results gives the injected calls time to arrive before the counters are read.
    ASSERT_TRUE(table.runUntil([&] { return table.allSawResults(); }, 3600.0))
        << ::testing::PrintToString(table.failures());
    // Equality works both ways: with ten rows, a rise of 9 means a bad call was accepted, 11 that
    // an honest one was refused.
    EXPECT_EQ(table.device(0).droppedCalls() - before0, injected);
    EXPECT_EQ(table.device(1).droppedCalls() - before1, injected);
    EXPECT_EQ(table.desyncs(), 0U);
    EXPECT_TRUE(table.failures().empty()) << ::testing::PrintToString(table.failures());
}

}  // namespace
}  // namespace kaz::test
