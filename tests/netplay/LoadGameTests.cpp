// `kaz-load --game` as an operator runs it, briefly: a few headless devices in two worker
// processes play rounds against the real server; the last line holds the figures.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "NetFixture.h"

extern char** environ;

namespace kaz::test {
namespace {

// Runs kaz-load with `args`; its exit status and everything it printed on stdout.
std::pair<int, std::string> runLoad(std::vector<std::string> args) {
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    args.insert(args.begin(), KAZ_LOAD_BINARY);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, KAZ_LOAD_BINARY, &actions, nullptr, argv.data(), environ), 0);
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
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The key=value pairs of the last line.
std::map<std::string, std::string> lastLine(const std::string& out) {
    std::istringstream lines(out);
    std::string line;
    std::string last;
    while (std::getline(lines, line)) {
        if (!line.empty()) {
            last = line;
        }
    }
    std::map<std::string, std::string> figures;
    std::istringstream words(last);
    std::string word;
    while (words >> word) {
        const auto eq = word.find('=');
        if (eq != std::string::npos) {
            figures[word.substr(0, eq)] = word.substr(eq + 1);
        }
    }
    return figures;
}

TEST(LoadGame, AFewDevicesPlayRoundsInTheirRoomsAndAgreeOnEveryTurn) {
    TestServer server(lockstepLimits());
    const auto [status, out] =
        runLoad({"--game", "--clients", "6", "--room-size", "2", "--seconds", "6", "--speed",
                 "10", "--processes", "2", "--server", server.url()});
    const auto figures = lastLine(out);
    for (const char* key : {"clients", "rooms", "rounds", "desyncs", "stuck", "dropped_calls",
                            "p50_turn_ms", "p99_turn_ms"}) {
        EXPECT_TRUE(figures.contains(key)) << key << " missing in: " << out;
    }
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(figures.at("clients"), "6");
    EXPECT_EQ(figures.at("desyncs"), "0");
    EXPECT_EQ(figures.at("stuck"), "0");
    EXPECT_EQ(figures.at("dropped_calls"), "0");
    EXPECT_GE(std::stoi(figures.at("rooms")), 1) << out;
    EXPECT_GE(std::stoi(figures.at("rounds")), 1) << out;
    EXPECT_GT(std::stod(figures.at("p99_turn_ms")), 0.0) << out;
}

TEST(LoadGame, WithFaultsDevicesComeBackAndNoCallIsLostOrRepeated) {
    TestServer server(lockstepLimits());
    const auto [status, out] =
        runLoad({"--game", "--faults", "--fault-gap", "0.5", "--clients", "6", "--room-size",
                 "3", "--seconds", "8", "--speed", "10", "--processes", "1", "--server",
                 server.url()});
    const auto figures = lastLine(out);
    for (const char* key : {"resumed", "left", "lost_calls", "repeated_calls", "desyncs"}) {
        ASSERT_TRUE(figures.contains(key)) << key << " missing in: " << out;
    }
    EXPECT_EQ(figures.at("desyncs"), "0") << out;
    EXPECT_EQ(figures.at("stuck"), "0") << out;
    EXPECT_EQ(figures.at("lost_calls"), "0") << out;
    EXPECT_EQ(figures.at("repeated_calls"), "0") << out;
    EXPECT_GE(std::stoi(figures.at("resumed")), 1) << out;
    EXPECT_EQ(status, 0) << out;
}

TEST(LoadGame, RoomsOfMoreThanFourAreRefused) {
    TestServer server(lockstepLimits());
    const auto [status, out] = runLoad({"--game", "--clients", "5", "--room-size", "5",
                                        "--seconds", "1", "--server", server.url()});
    EXPECT_NE(status, 0);
    EXPECT_EQ(out.find("clients="), std::string::npos) << out;
}

}  // namespace
}  // namespace kaz::test
