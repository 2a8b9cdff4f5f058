// kaz-attack as an operator runs it, briefly, against the real server: the attack is
// answered as the server's limits say, and the honest room loses nothing.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "MpFixture.h"

extern char** environ;

namespace kaz::test {
namespace {

// Runs kaz-attack with `args`: its exit status and the key=value pairs of its last line.
std::pair<int, std::map<std::string, std::string>> runAttack(std::vector<std::string> args) {
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    args.insert(args.begin(), KAZ_ATTACK_BINARY);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, KAZ_ATTACK_BINARY, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::map<std::string, std::string> figures;
    std::istringstream words(out);
    std::string word;
    while (words >> word) {
        const auto eq = word.find('=');
        if (eq != std::string::npos) {
            figures[word.substr(0, eq)] = word.substr(eq + 1);
        }
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, figures};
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
