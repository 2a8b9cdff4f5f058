// kaz-attack as an operator runs it, briefly, against the real server: the attack is
// answered as the server's limits say, and the honest room loses nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "MpFixture.h"

namespace kaz::test {
namespace {

// Runs kaz-attack with `args`: its exit status and the key=value pairs of its last line.
std::pair<int, std::map<std::string, std::string>> runAttack(std::vector<std::string> args) {
    const testing::ChildOutput run = testing::runProgram(KAZ_ATTACK_BINARY, std::move(args));
    return {run.status, testing::lastLineFigures(run.out)};
}

TEST(AttackTool, GuessingFromOneAddressGetsItsBudgetAndTheHonestRoomLosesNothing) {
    TestServer server;
    const auto [status, figures] =
        runAttack({"--server", server.url(), "--mode", "guess", "--count", "3", "--seconds", "1"});
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(figures.contains("answered")) << "no figures";
    // The address's budget of failed named joins, and a little refill.
    EXPECT_GE(std::stoi(figures.at("answered")), server::Limits{}.failedJoinsPerMinutePerAddress);
    EXPECT_LE(std::stoi(figures.at("answered")),
              server::Limits{}.failedJoinsPerMinutePerAddress + 2);
    EXPECT_EQ(figures.at("honest_lost"), "0");
    EXPECT_EQ(figures.at("honest_out_of_order"), "0");
    EXPECT_EQ(figures.at("honest_sent"),
              std::to_string(std::stoi(figures.at("honest_received")) / 2));
}

TEST(AttackTool, PropertyUpdatesComeOutAsSmallAsTheyWentIn) {
    TestServer server;
    const auto [status, figures] =
        runAttack({"--server", server.url(), "--mode", "properties", "--seconds", "1"});
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(figures.contains("bytes_out_per_byte_in")) << "no figures";
    EXPECT_EQ(figures.at("big_keys_accepted"), "0");
    EXPECT_LT(std::stod(figures.at("bytes_out_per_byte_in")), 6.0);
    EXPECT_EQ(figures.at("members_closed"), "0");
    EXPECT_EQ(figures.at("honest_lost"), "0");
}

TEST(AttackTool, OnlyLoopbackServers) {
    const auto [status, figures] =
        runAttack({"--server", "ws://192.0.2.1:7350/", "--mode", "guess", "--seconds", "1"});
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(figures.empty());
}

}  // namespace
}  // namespace kaz::test
