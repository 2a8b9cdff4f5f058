// kaz-server as operators run it: settings from a TOML file, log lines in its log file,
// and a clean exit: SIGINT at once, SIGTERM after a drain (at once on a second signal),
// every connection closed with a reason as going away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "MpFixture.h"
#include "ServerProcess.h"

namespace kaz::test {
namespace {

// How the server is stopped: its first signal, a second one once the first is seen in the
// log (0: none), and whether the room's members leave meanwhile.
struct StopCase {
    const char* name;
    int signal;
    int second;
    bool membersLeave;
    const char* reason;
    const char* logged;  // a line of the stop's own
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class MpServerProcess : public ::testing::TestWithParam<StopCase> {};

TEST_P(MpServerProcess, StopsCleanlyClosingEveryConnectionAsGoingAway) {
    const StopCase& c = GetParam();
    const auto dir = std::filesystem::path(::testing::TempDir()) /
                     ("kaz-server-" + std::to_string(getpid()) + "-" + c.name);
    std::filesystem::create_directories(dir);
    const auto config = dir / "server.toml";
    const auto log = dir / "server.log";
    {
        std::ofstream file(config);
        file << "listen = \"127.0.0.1:0\"\nlog_file = \"" << log.string()
             << "\"\ndrain_timeout = 25\n[limits]\nmax_rooms = 5\n";
    }
    ServerProcess server({"--config", config.string()});
    const std::uint16_t port = server.port();
    ASSERT_NE(port, 0);
    const std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/";
    Peer a(url), b(url), late(url);
    connectAll({&a, &b, &late});
    seat({&a, &b}, "room");

    server.signal(c.signal);
    if (c.signal == SIGTERM) {
        // Draining: the room plays on, a new game is refused.
        ASSERT_TRUE(pumpUntil({&a, &b}, [&] {
            return readFile(log).find("draining: server stopped (SIGTERM)") != std::string::npos;
        }));
        roundTrip(a);
        ASSERT_TRUE(late->joinRandomRoom({}, 0));
        ASSERT_TRUE(pumpUntil({&late}, [&] { return late.sawPrefix("lost:"); }));
        EXPECT_TRUE(late.sawPrefix("randomFailed:"));
        EXPECT_TRUE(late->serverWentAway());
    }
    if (c.second != 0) {
        server.signal(c.second);
    }
    if (c.membersLeave) {
        a->leaveRoom();
        b->leaveRoom();
    }
    ASSERT_TRUE(
        pumpUntil({&a, &b, &late}, [&] { return a.sawPrefix("lost:") && b.sawPrefix("lost:"); }));
    for (Peer* peer : {&a, &b}) {
        EXPECT_EQ(peer->events.back(), std::string("lost:") + c.reason);
        EXPECT_TRUE((*peer)->serverWentAway());
    }
    EXPECT_EQ(server.waitExit(5), 0);

    const std::string text = readFile(log);
    EXPECT_NE(text.find("listening on 127.0.0.1:"), std::string::npos);
    EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    EXPECT_NE(text.find("stopped\n"), std::string::npos);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, MpServerProcess,
    ::testing::Values(StopCase{"SIGINT", SIGINT, 0, false, "server stopped (SIGINT)",
                               "closing 3 connections"},
                      StopCase{"SIGTERMTwice", SIGTERM, SIGTERM, false, "server stopped (SIGTERM)",
                               "closing 2 connections"},
                      StopCase{"SIGTERMThenSIGINT", SIGTERM, SIGINT, false,
                               "server stopped (SIGINT)", "closing 2 connections"},
                      StopCase{"SIGTERMDrainsTillTheRoomEmpties", SIGTERM, 0, true,
                               "server stopped (SIGTERM)", "drain done: no room left"}),
    [](const ::testing::TestParamInfo<StopCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST(MpServerProcess, BadSettingsExitWithAMessage) {
    ServerProcess server({"--listen", "nowhere"});
    EXPECT_EQ(server.port(), 0);
    EXPECT_EQ(server.waitExit(5), 2);
}

}  // namespace
}  // namespace kaz::test
