// kaz-server as operators run it: settings from a TOML file, log lines in its log file,
// and a clean exit: SIGINT at once, SIGTERM after a drain (at once on a second signal),
// every connection closed with a reason as going away; SIGHUP for log rotation and a
// reload of the limits; --check-config.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "ChildProcess.h"
#include "MpFixture.h"
#include "RawPeer.h"
#include "ServerProcess.h"
#include "WireVersion.h"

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
    const char* logged;   // a line of the stop's own
    const char* or_else;  // another form of it, or null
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
    EXPECT_TRUE(text.find(c.logged) != std::string::npos ||
                (c.or_else != nullptr && text.find(c.or_else) != std::string::npos))
        << text;
    EXPECT_NE(text.find("stopped\n"), std::string::npos);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, MpServerProcess,
    ::testing::Values(StopCase{"SIGINT", SIGINT, 0, false, "server stopped (SIGINT)",
                               "closing 3 connections", nullptr},
                      // The refused late peer may still be closing when the second
                      // signal comes: the two members are closed, and it perhaps.
                      StopCase{"SIGTERMTwice", SIGTERM, SIGTERM, false, "server stopped (SIGTERM)",
                               "closing 2 connections", "closing 3 connections"},
                      StopCase{"SIGTERMThenSIGINT", SIGTERM, SIGINT, false,
                               "server stopped (SIGINT)", "closing 2 connections",
                               "closing 3 connections"},
                      StopCase{"SIGTERMDrainsTillTheRoomEmpties", SIGTERM, 0, true,
                               "server stopped (SIGTERM)", "drain done: no room left", nullptr}),
    [](const ::testing::TestParamInfo<StopCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path);
    file << text;
}

std::filesystem::path scratchDir(const std::string& name) {
    auto dir = std::filesystem::path(::testing::TempDir()) /
               ("kaz-server-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Every line of a plain log: its time ("2027-01-04T01:02:03Z"), then its level, then words.
// (Read by hand: GCC's sanitizer build finds a false "uninitialized" in std::regex.)
bool levelledLine(const std::string& text) {
    constexpr std::string_view shape = "dddd-dd-ddTdd:dd:ddZ ";
    if (text.size() <= shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) {
            return false;
        }
    }
    const std::string_view rest = std::string_view(text).substr(shape.size());
    for (const std::string_view level : {"info ", "warning ", "error "}) {
        if (rest.starts_with(level) && rest.size() > level.size()) {
            return true;
        }
    }
    return false;
}

void expectLevels(const std::string& log) {
    std::istringstream lines(log);
    std::string text;
    while (std::getline(lines, text)) {
        EXPECT_TRUE(levelledLine(text)) << text;
    }
}

// A rotation moves the log away and sends SIGHUP: the server goes on (its games too),
// writes to a new file by the old name, takes the limits it can change at once and names
// in one line those that wait for a restart; a reload of a broken file changes nothing.
TEST(MpServerProcess, SighupOpensTheMovedLogAgainAndReloadsTheLimits) {
    const auto dir = scratchDir("hup");
    const auto config = dir / "server.toml";
    const auto log = dir / "server.log";
    const std::string logSetting = "log_file = \"" + log.string() + "\"\n";
    writeFile(config, "listen = \"127.0.0.1:0\"\n" + logSetting + "[limits]\nmax_rooms = 5\n");
    ServerProcess server({"--config", config.string()});
    const std::uint16_t port = server.port();
    ASSERT_NE(port, 0);
    const std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/";
    Peer a(url), b(url);
    connectAll({&a, &b});
    seat({&a, &b}, "room");

    std::filesystem::rename(log, dir / "server.log.1");
    writeFile(config, "listen = \"127.0.0.1:1\"\n" + logSetting +
                          "[limits]\nmax_rooms = 5\nmax_connections_per_address = 2\n"
                          "max_name_bytes = 32\n");
    server.signal(SIGHUP);
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] {
        return readFile(log).find("kept until a restart") != std::string::npos;
    })) << readFile(log);

    const std::string before = readFile(dir / "server.log.1");
    EXPECT_NE(before.find("info SIGHUP: reloading the settings\n"), std::string::npos) << before;
    const std::string after = readFile(log);
    EXPECT_NE(after.find("info reopened the log file " + log.string()), std::string::npos) << after;
    EXPECT_NE(after.find("info reload: limits.max_connections_per_address 0 -> 2"),
              std::string::npos)
        << after;
    EXPECT_NE(after.find("warning reload: kept until a restart (a running server cannot change "
                         "them): listen, limits.max_name_bytes\n"),
              std::string::npos)
        << after;
    EXPECT_EQ(after.find("max_rooms"), std::string::npos) << "unchanged: not named";

    // The new cap holds at once: a third connection from this address is refused, while
    // the room plays on.
    RawPeer third(url);
    wire::ClientMessage hello;
    hello.mutable_hello()->set_game_version("v2.3");
    hello.mutable_hello()->set_wire_version(kaz::wire::kWireVersion);
    third.send(hello);
    ASSERT_TRUE(third.pumpUntil([&] { return third.closed; }, {&a, &b}));
    EXPECT_EQ(third.fatalError(), "too_many_connections");
    roundTrip(a);
    EXPECT_FALSE(a.sawPrefix("lost:"));
    EXPECT_FALSE(b.sawPrefix("lost:"));

    writeFile(config, logSetting + "[limits]\nmax_rooms = 5\nmax_conections = 9\n");
    server.signal(SIGHUP);
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] {
        return readFile(log).find("reload refused") != std::string::npos;
    })) << readFile(log);
    EXPECT_NE(readFile(log).find("error reload refused: " + config.string() +
                                 ":4: unknown setting \"limits.max_conections\"; the running "
                                 "settings are kept"),
              std::string::npos)
        << readFile(log);

    server.signal(SIGINT);  // at once: SIGTERM would drain the room
    EXPECT_EQ(server.waitExit(5), 0);
    expectLevels(readFile(dir / "server.log.1"));
    expectLevels(readFile(log));
    std::filesystem::remove_all(dir);
}

// The package's log rotation, its paths moved into a scratch folder and its signal sent
// to this server: the old lines end up in the rotated file, the new ones in a new file
// the server made.
TEST(MpServerProcess, TheShippedLogRotationRotatesARunningServersLog) {
    if (std::system("command -v logrotate >/dev/null 2>&1") != 0 &&
        !std::filesystem::exists("/usr/sbin/logrotate")) {
        GTEST_SKIP() << "logrotate is not installed";
    }
    const auto dir = scratchDir("rotate");
    const auto config = dir / "server.toml";
    const auto logDir = dir / "var/log/kaz-server";
    std::filesystem::create_directories(logDir);
    const auto log = logDir / "kaz-server.log";
    writeFile(config, "listen = \"127.0.0.1:0\"\nlog_file = \"" + log.string() + "\"\n");
    ServerProcess server({"--config", config.string()});
    ASSERT_NE(server.port(), 0);

    std::string rotation = readFile(KAZ_LOGROTATE_FILE);
    const std::string signal =
        "systemctl kill --kill-whom=main --signal=HUP kaz-server.service 2>/dev/null || true";
    ASSERT_NE(rotation.find(signal), std::string::npos) << "the rotation signals the server";
    rotation.replace(rotation.find(signal), signal.size(),
                     "kill -HUP " + std::to_string(server.pid()));
    const std::string pattern = "\n/var/log/kaz-server/*.log {";
    ASSERT_NE(rotation.find(pattern), std::string::npos);
    rotation.replace(rotation.find(pattern), pattern.size(), "\n" + (logDir / "*.log {").string());
    writeFile(dir / "rotation.conf", rotation);
    const std::string command = "logrotate --force --state " + (dir / "state").string() + " " +
                                (dir / "rotation.conf").string() + " 2>&1";
    const auto run = testing::runProgram("/bin/sh", {"-c", "PATH=$PATH:/usr/sbin " + command});
    ASSERT_EQ(run.status, 0) << run.out;
    ASSERT_TRUE(std::filesystem::exists(logDir / "kaz-server.log.1")) << run.out;
    EXPECT_NE(readFile(logDir / "kaz-server.log.1").find("listening on"), std::string::npos);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (readFile(log).find("reload: no setting changed") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(readFile(log).find("info reopened the log file " + log.string()), std::string::npos)
        << readFile(log);
    EXPECT_NE(readFile(log).find("reload: no setting changed"), std::string::npos);
    server.signal(SIGINT);
    EXPECT_EQ(server.waitExit(5), 0);
    EXPECT_NE(readFile(log).find("info stopped\n"), std::string::npos) << readFile(log);
    std::filesystem::remove_all(dir);
}

TEST(MpServerProcess, JsonLogLinesCarryTheConnectionAndAddress) {
    const auto dir = scratchDir("json");
    const auto config = dir / "server.toml";
    const auto log = dir / "server.log";
    writeFile(config, "listen = \"127.0.0.1:0\"\nlog_format = \"json\"\nlog_file = \"" +
                          log.string() + "\"\n[limits]\nmax_connections_per_address = 1\n");
    ServerProcess server({"--config", config.string()});
    const std::uint16_t port = server.port();
    ASSERT_NE(port, 0);
    const std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/";
    Peer a(url);
    connectAll({&a});
    RawPeer refused(url);
    ASSERT_TRUE(refused.pumpUntil([&] { return refused.closed; }, {&a}));
    ASSERT_TRUE(pumpUntil(
        {&a}, [&] { return readFile(log).find("closing connection") != std::string::npos; }));
    server.signal(SIGINT);
    EXPECT_EQ(server.waitExit(5), 0);
    const std::string text = readFile(log);
    EXPECT_NE(text.find(R"("level":"info","message":"closing connection: too many connections )"
                        R"(from this address","address":"127.0.0.1"})"),
              std::string::npos)
        << text;
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_TRUE(line.starts_with(R"({"time":")") && line.ends_with("}")) << line;
        EXPECT_NE(line.find(R"(","level":")"), std::string::npos) << line;
    }
    EXPECT_GE(count, 4);
    std::filesystem::remove_all(dir);
}

// --check-config: what the server would run with and 0, or the error (with its key and
// line, or the file and the cause) and not 0, without starting.
TEST(MpServerProcess, CheckConfigSaysWhatItWouldRunWithOrWhy) {
    const auto dir = scratchDir("check");
    struct Case {
        const char* name;
        std::string toml;
        int status;
        std::string says;
    };
    const std::string missing = (dir / "missing.pem").string();
    const std::vector<Case> cases = {
        {"valid", "listen = \"0.0.0.0:7400\"\n[limits]\nmax_rooms = 12\n", 0,
         "listen = \"0.0.0.0:7400\"\n"},
        {"valid", "[limits]\nmax_rooms = 12\n", 0, "[limits]\nmax_message_bytes = 16384\n"},
        {"typo", "listen = \"0.0.0.0:7400\"\n[limits]\nmax_roms = 12\n", 2,
         ":3: unknown setting \"limits.max_roms\""},
        {"tls", "[tls]\ncertificate = \"" + missing + "\"\nkey = \"" + missing + "\"\n", 2,
         "cannot load the TLS certificate " + missing + ": No such file or directory"},
        {"name", "listen = \"localhost:7350\"\n", 2, "listen: not an IP address: localhost"},
    };
    for (const Case& c : cases) {
        const auto config = dir / (std::string(c.name) + ".toml");
        writeFile(config, c.toml);
        const auto run =
            testing::runProgram("/bin/sh", {"-c", std::string(KAZ_SERVER_BINARY) + " --config " +
                                                      config.string() + " --check-config 2>&1"});
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.name << ": " << run.out;
        if (c.status == 0) {
            EXPECT_NE(run.out.find("max_rooms = 12\n"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("listening on"), std::string::npos) << "it does not start";
        } else {
            EXPECT_NE(run.out.find(" error "), std::string::npos) << "a log line: " << run.out;
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(MpServerProcess, BadSettingsExitWithAMessage) {
    ServerProcess server({"--listen", "nowhere"});
    // With no listening line, port() reads until stderr closes and then gives 0.
    EXPECT_EQ(server.port(), 0);
    EXPECT_EQ(server.waitExit(5), 2);
}

}  // namespace
}  // namespace kaz::test
