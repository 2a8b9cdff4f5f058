// kaz-server as operators run it: settings from a TOML file, log lines in its log file,
// and a clean exit on SIGINT and SIGTERM that closes every connection with a reason.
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

// Each test starts the built server as a child process and judges it from outside, by its stderr,
// its exit status and, in the stop test, its peers and log file. port() has to come first: it
// blocks until the listening line appears and gives the port the peers need. The stop test then
// seats two peers, sends the signal from its StopCase and waits until both have lost the
// connection before it asks for the exit status.
struct StopCase {
    int signal;
    const char* reason;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.reason;
}

class MpServerProcess : public ::testing::TestWithParam<StopCase> {};

TEST_P(MpServerProcess, StopsCleanlyClosingEveryConnectionWithAReason) {
    // The process id and the signal number keep parallel runs and the two cases in separate
    // directories.
    const auto dir =
        std::filesystem::path(::testing::TempDir()) /
        ("kaz-server-" + std::to_string(getpid()) + "-" + std::to_string(GetParam().signal));
    std::filesystem::create_directories(dir);
    const auto config = dir / "server.toml";
    const auto log = dir / "server.log";
    {
        std::ofstream file(config);
        // Port 0 lets the system pick a free port, so the real one is known only from the
        // listening line.
        file << "listen = \"127.0.0.1:0\"\nlog_file = \"" << log.string()
             << "\"\n[limits]\nmax_rooms = 5\n";
    }
    ServerProcess server({"--config", config.string()});
    const std::uint16_t port = server.port();
    ASSERT_NE(port, 0);
    const std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/";
    Peer a(url), b(url);
    connectAll({&a, &b});
    seat({&a, &b}, "room");

    server.signal(GetParam().signal);
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.sawPrefix("lost:") && b.sawPrefix("lost:"); }));
    EXPECT_EQ(a.events.back(), std::string("lost:") + GetParam().reason);
    // waitExit() gives -1 for a process killed by a signal, so 0 means the server handled it and
    // exited by itself.
    EXPECT_EQ(server.waitExit(5), 0);

    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("listening on 127.0.0.1:"), std::string::npos);
    EXPECT_NE(text.str().find("closing 2 connections"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("stopped\n"), std::string::npos);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, MpServerProcess,
                         ::testing::Values(StopCase{SIGINT, "server stopped (SIGINT)"},
                                           StopCase{SIGTERM, "server stopped (SIGTERM)"}),
                         [](const ::testing::TestParamInfo<StopCase>& caseInfo) {
                             return caseInfo.param.signal == SIGINT ? "SIGINT" : "SIGTERM";
                         });

TEST(MpServerProcess, BadSettingsExitWithAMessage) {
    ServerProcess server({"--listen", "nowhere"});
    // With no listening line, port() reads until stderr closes and then gives 0.
    EXPECT_EQ(server.port(), 0);
    EXPECT_EQ(server.waitExit(5), 2);
}

}  // namespace
}  // namespace kaz::test
