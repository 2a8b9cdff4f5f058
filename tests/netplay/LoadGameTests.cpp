// kaz-load as an operator runs it, briefly, against real servers in the process: protocol
// clients spread over two servers, and (`--game`) a few headless devices in two worker
// processes playing rounds; the last line holds the figures.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "NetFixture.h"
#include "server/RedisServer.h"

namespace kaz::test {
namespace {

// Runs kaz-load with `args`; its exit status and everything it printed on stdout.
std::pair<int, std::string> runLoad(std::vector<std::string> args) {
    testing::ChildOutput run = testing::runProgram(KAZ_LOAD_BINARY, std::move(args));
    return {run.status, std::move(run.out)};
}

using testing::lastLineFigures;

// The figures of the first line that begins with `lead`.
std::map<std::string, std::string> lineFigures(const std::string& out, const std::string& lead) {
    const std::string text = "\n" + out;
    const auto at = text.find("\n" + lead);
    if (at == std::string::npos) {
        return {};
    }
    return lastLineFigures(text.substr(at + 1, text.find('\n', at + 1) - at - 1));
}

// The figures of the line that begins with "server=URL ".
std::map<std::string, std::string> serverLine(const std::string& out, const std::string& url) {
    return lineFigures(out, "server=" + url + " ");
}

TEST(LoadTool, RoomsGoRoundTheServersWholeAndEachServerHasItsFigures) {
    std::vector<std::unique_ptr<TestServer>> servers;
    std::vector<std::string> args = {"--clients", "24", "--room-size", "4",
                                     "--seconds", "1",  "--processes", "2"};
    for (int s = 0; s < 2; ++s) {
        server::ServerSettings settings;
        settings.admin = true;
        servers.push_back(std::make_unique<TestServer>(settings));
        args.insert(args.end(),
                    {"--server", servers.back()->url(), "--admin",
                     "127.0.0.1:" + std::to_string(servers.back()->server().adminPort())});
    }
    const auto [status, out] = runLoad(args);
    EXPECT_EQ(status, 0) << out;
    const auto total = lastLineFigures(out);
    ASSERT_TRUE(total.contains("clients")) << out;
    EXPECT_EQ(total.at("clients"), "24");
    EXPECT_EQ(total.at("rooms"), "6");
    EXPECT_EQ(total.at("errors"), "0");
    std::uint64_t delivered = 0;
    std::uint64_t rss = 0;
    for (const auto& server : servers) {
        const auto figures = serverLine(out, server->url());
        ASSERT_TRUE(figures.contains("rooms")) << "no line of " << server->url() << " in " << out;
        // Six rooms in two workers, three each: the second worker's first room goes where
        // the first worker's last did not, so each server has three.
        EXPECT_EQ(figures.at("clients"), "12") << out;
        EXPECT_EQ(figures.at("rooms"), "3") << out;
        EXPECT_EQ(figures.at("errors"), "0") << out;
        EXPECT_GT(std::stoull(figures.at("calls_delivered")), 0U) << out;
        EXPECT_GT(std::stoull(figures.at("server_rss_kb")), 0U) << out;
        delivered += std::stoull(figures.at("calls_delivered"));
        rss += std::stoull(figures.at("server_rss_kb"));
        // And the server itself relayed them.
        EXPECT_GT(server->server().stats().callsRelayed, 0U);
    }
    EXPECT_EQ(std::to_string(delivered), total.at("calls_delivered"));
    // The rate a saturation run is read by closes the line: one second of sending.
    ASSERT_TRUE(total.contains("delivered_per_second")) << out;
    EXPECT_EQ(total.at("delivered_per_second"), total.at("calls_delivered"));
    EXPECT_GT(rss, 0U);
}

TEST(LoadTool, OneServerGivenTwiceTakesTwoSharesAndHasOneLine) {
    TestServer a;
    TestServer b;
    const auto [status, out] =
        runLoad({"--clients", "24", "--room-size", "4", "--seconds", "1", "--server", a.url(),
                 "--server", a.url(), "--server", b.url()});
    EXPECT_EQ(status, 0) << out;
    const auto first = serverLine(out, a.url());
    const auto second = serverLine(out, b.url());
    ASSERT_TRUE(first.contains("rooms") && second.contains("rooms")) << out;
    EXPECT_EQ(first.at("rooms"), "4") << out;
    EXPECT_EQ(second.at("rooms"), "2") << out;
    EXPECT_EQ(out.find("server=" + a.url()), out.rfind("server=" + a.url())) << out;
    EXPECT_EQ(lastLineFigures(out).at("errors"), "0") << out;
}

// Two nodes that share their rooms through a real Redis: every room still fills on the
// node its members connected to (a joiner asks only for its own node's rooms, so none is
// sent elsewhere, which the tool's plain clients would not follow).
TEST(LoadTool, OverNodesSharingARedisEveryRoomFillsOnItsOwnNode) {
    RedisServer redis;
    if (RedisServer::program().empty()) {
        GTEST_SKIP() << "redis-server is not installed (Debian package redis-server)";
    }
    ASSERT_TRUE(redis.start()) << "redis-server did not start";
    std::vector<std::unique_ptr<TestServer>> servers;
    std::vector<std::string> args = {"--clients", "48", "--room-size", "4",
                                     "--seconds", "1",  "--processes", "1"};
    for (int s = 0; s < 2; ++s) {
        server::ServerSettings settings;
        settings.scale.redis = "redis://127.0.0.1:" + std::to_string(redis.port());
        settings.scale.nodeId = "node-" + std::to_string(s);
        servers.push_back(std::make_unique<TestServer>(settings));
        args.insert(args.end(), {"--server", servers.back()->url()});
    }
    for (const auto& server : servers) {
        const auto up = [&] {
            return server->server().statusText().find("redis: up\n") != std::string::npos;
        };
        for (int i = 0; i < 500 && !up(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(up()) << server->server().statusText();
    }
    const auto [status, out] = runLoad(args);
    EXPECT_EQ(status, 0) << out;
    const auto total = lastLineFigures(out);
    ASSERT_TRUE(total.contains("errors")) << out;
    EXPECT_EQ(total.at("errors"), "0") << out;
    EXPECT_EQ(total.at("rooms"), "12") << out;
    for (const auto& server : servers) {
        const auto figures = serverLine(out, server->url());
        ASSERT_TRUE(figures.contains("rooms")) << out;
        EXPECT_EQ(figures.at("rooms"), "6") << out;
        EXPECT_EQ(figures.at("errors"), "0") << out;
        EXPECT_GT(server->server().stats().callsRelayed, 0U);
    }
}

TEST(LoadTool, OneServerPrintsNoServerLines) {
    TestServer server;
    const auto [status, out] =
        runLoad({"--clients", "8", "--room-size", "4", "--seconds", "1", "--server", server.url()});
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("server="), std::string::npos) << out;
    const auto figures = lastLineFigures(out);
    ASSERT_TRUE(figures.contains("errors")) << out;
    EXPECT_EQ(figures.at("clients"), "8");
    EXPECT_EQ(figures.at("rooms"), "2");
    EXPECT_EQ(figures.at("errors"), "0");
}

TEST(LoadGame, AFewDevicesPlayRoundsInTheirRoomsAndAgreeOnEveryTurn) {
    server::ServerSettings settings;
    settings.limits = lockstepLimits();
    settings.admin = true;
    TestServer server(settings);
    const auto [status, out] =
        runLoad({"--game", "--clients", "6", "--room-size", "2", "--seconds", "6", "--speed", "10",
                 "--processes", "2", "--server", server.url(), "--admin",
                 "127.0.0.1:" + std::to_string(server.server().adminPort())});
    const auto figures = lastLineFigures(out);
    for (const char* key :
         {"clients", "rooms", "rounds", "desyncs", "stuck", "dropped_calls", "p50_turn_ms",
          "p99_turn_ms", "server_turn_calls", "server_p50_turn_ms", "server_p99_turn_ms"}) {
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
    // The server's own figure: its relay of the call that begins each turn, one per turn
    // that reached the room's other device.
    EXPECT_GE(std::stoull(figures.at("server_turn_calls")), std::stoull(figures.at("rounds")))
        << out;
    EXPECT_GT(std::stod(figures.at("server_p99_turn_ms")), 0.0) << out;
    EXPECT_LE(std::stod(figures.at("server_p50_turn_ms")),
              std::stod(figures.at("server_p99_turn_ms")))
        << out;
}

TEST(LoadGame, WithFaultsDevicesComeBackAndNoCallIsLostOrRepeated) {
    TestServer server(lockstepLimits());
    const auto [status, out] =
        runLoad({"--game", "--faults", "--fault-gap", "0.5", "--clients", "6", "--room-size", "3",
                 "--seconds", "8", "--speed", "10", "--processes", "1", "--server", server.url()});
    const auto figures = lastLineFigures(out);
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

// The server's memory is read with no room left on it: fresh, after the warm-up rounds
// and after the run, which waits for the members cut off at the end to give up.
TEST(LoadGame, WithFaultsTheServersMemoryIsReadOnceItsRoomsHaveDrained) {
    server::ServerSettings settings;
    settings.limits = lockstepLimits();
    settings.limits.resumeWindow = 3.0;
    settings.admin = true;
    TestServer server(settings);
    const auto [status, out] =
        runLoad({"--game",           "--faults",
                 "--fault-gap",      "0.5",
                 "--clients",        "4",
                 "--room-size",      "2",
                 "--seconds",        "20",
                 "--rounds",         "1",
                 "--warm-up-rounds", "1",
                 "--speed",          "30",
                 "--processes",      "1",
                 "--drain-seconds",  "15",
                 "--server",         server.url(),
                 "--admin",          "127.0.0.1:" + std::to_string(server.server().adminPort())});
    EXPECT_EQ(status, 0) << out;
    const auto warm = lineFigures(out, "warm_up_rounds=");
    ASSERT_TRUE(warm.contains("warm_up_rounds")) << out;
    EXPECT_GE(std::stoi(warm.at("warm_up_rounds")), 1) << out;
    const auto memory = lineFigures(out, "faults=");
    for (const char* key : {"server_rss_fresh_kb", "server_rss_start_kb", "server_rss_end_kb",
                            "server_heap_fresh_kb", "server_heap_start_kb", "server_heap_end_kb"}) {
        ASSERT_TRUE(memory.contains(key)) << key << " missing in: " << out;
        EXPECT_GT(std::stoull(memory.at(key)), 0U) << key << " in: " << out;
    }
    EXPECT_LT(std::stod(memory.at("drain_s")), 15.0) << out;
    // Read after the drain: nothing was left on the server when the tool ended.
    EXPECT_EQ(server.server().stats().rooms, 0U) << out;
    EXPECT_EQ(server.server().stats().awayMembers, 0U) << out;
}

TEST(LoadGame, RoomsOfMoreThanFourAreRefused) {
    TestServer server(lockstepLimits());
    const auto [status, out] = runLoad({"--game", "--clients", "5", "--room-size", "5", "--seconds",
                                        "1", "--server", server.url()});
    EXPECT_NE(status, 0);
    EXPECT_EQ(out.find("clients="), std::string::npos) << out;
}

}  // namespace
}  // namespace kaz::test
