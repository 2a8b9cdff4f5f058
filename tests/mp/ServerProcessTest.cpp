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

extern char** environ;

namespace kaz::test {
namespace {

class ServerProcess {
public:
    explicit ServerProcess(const std::vector<std::string>& args) {
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        std::vector<char*> argv;
        std::vector<std::string> owned = args;
        owned.insert(owned.begin(), KAZ_SERVER_BINARY);
        for (std::string& arg : owned) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&mPid, KAZ_SERVER_BINARY, &actions, nullptr, argv.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        mErr = fdopen(pipeFds[0], "r");
    }
    ~ServerProcess() {
        if (mPid > 0 && !mExited) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        if (mErr != nullptr) {
            fclose(mErr);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The port from the server's "listening on HOST:PORT" line; 0 if it never came.
    std::uint16_t port() {
        char line[512];
        while (fgets(line, sizeof line, mErr) != nullptr) {
            const std::string text(line);
            const auto at = text.find("listening on ");
            if (at != std::string::npos) {
                return static_cast<std::uint16_t>(std::stoi(text.substr(text.rfind(':') + 1)));
            }
        }
        return 0;
    }
    void signal(int number) { kill(mPid, number); }
    // The exit status once it has exited by itself within `seconds`; -1 otherwise.
    int waitExit(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(mPid, &status, WNOHANG) == mPid) {
                mExited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

private:
    pid_t mPid = -1;
    bool mExited = false;
    FILE* mErr = nullptr;
};

struct StopCase {
    int signal;
    const char* reason;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.reason;
}

class MpServerProcess : public ::testing::TestWithParam<StopCase> {};

TEST_P(MpServerProcess, StopsCleanlyClosingEveryConnectionWithAReason) {
    const auto dir =
        std::filesystem::path(::testing::TempDir()) /
        ("kaz-server-" + std::to_string(getpid()) + "-" + std::to_string(GetParam().signal));
    std::filesystem::create_directories(dir);
    const auto config = dir / "server.toml";
    const auto log = dir / "server.log";
    {
        std::ofstream file(config);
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
    EXPECT_EQ(server.port(), 0);
    EXPECT_EQ(server.waitExit(5), 2);
}

}  // namespace
}  // namespace kaz::test
