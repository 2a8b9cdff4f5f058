// The bytes of a networked round at 4 seats, from the server's own counts on its status
// page: a card play end to end (the player's frame and the three relayed ones) and a
// turn, every message of the round included, stay within their ceilings. A size, not a
// time: the devices speak the game's own wire (no delivery numbers).
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "NetFixture.h"
#include "session/Messages.h"

namespace kaz::test {
namespace {

std::map<std::string, std::uint64_t> statusFigures(const std::string& page) {
    std::map<std::string, std::uint64_t> out;
    std::istringstream lines(page);
    std::string line;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            out[line.substr(0, equals)] = std::strtoull(line.c_str() + equals + 1, nullptr, 10);
        }
    }
    return out;
}

TEST(WireBytes, ARoundAtFourSeatsStaysUnderItsCeilings) {
    TestServer server(lockstepLimits());
    NetTableOptions options = tableOptions(server, NetTableOptions::Match::Random, 4, 4, 23);
    options.deliveryNumbers = false;
    NetTable table(options);
    ASSERT_TRUE(table.runUntil([&] { return table.allSawResults(); }, 1800.0))
        << ::testing::PrintToString(table.failures());
    EXPECT_EQ(table.desyncs(), 0U);
    const std::uint64_t turns = table.device(0).turnsSeen;
    ASSERT_GT(turns, 4U);

    auto figures = statusFigures(server.server().statusText());
    const std::string card = std::to_string(messageRow(Msg::onCardDroppedByOtherPlayer).number());
    const std::uint64_t plays = figures["call_in_" + card + "_frames"];
    ASSERT_GT(plays, 0U);
    // Every play reaches the three others.
    EXPECT_EQ(figures["call_out_" + card + "_frames"], 3 * plays);
    const double perPlay = static_cast<double>(figures["call_in_" + card + "_bytes"] +
                                               figures["call_out_" + card + "_bytes"]) /
                           static_cast<double>(plays);
    const double perTurn =
        static_cast<double>(figures["wire_in_bytes"] + figures["wire_out_bytes"]) /
        static_cast<double>(turns);
    RecordProperty("bytes_per_card_play", std::to_string(perPlay));
    RecordProperty("bytes_per_turn", std::to_string(perTurn));
    EXPECT_LE(perPlay, 64.0);
    EXPECT_LE(perTurn, 400.0);
    // The turn's acknowledgements go to the master alone: three relayed, one each.
    const std::string ack = std::to_string(messageRow(Msg::onAckTurnOver).number());
    EXPECT_LE(figures["call_out_" + ack + "_frames"], figures["call_in_" + ack + "_frames"]);
}

}  // namespace
}  // namespace kaz::test
