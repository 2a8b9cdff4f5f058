#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "net/Config.h"

namespace kaz::server {
namespace {

std::optional<ServerOptions> parse(std::vector<const char*> args, std::string* printed = nullptr) {
    args.insert(args.begin(), "kaz-server");
    std::ostringstream out;
    auto options = parseCommandLine(static_cast<int>(args.size()), args.data(), out);
    if (printed != nullptr) {
        *printed = out.str();
    }
    return options;
}

TEST(ServerConfig, FlagsGiveEndpointsAndLimits) {
    const auto options =
        parse({"--listen", "0.0.0.0:9000", "--admin", "[::1]:9001", "--calls-per-second", "7",
               "--ping-timeout", "2.5", "--log-file", "/tmp/x.log"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->server.listenHost, "0.0.0.0");
    EXPECT_EQ(options->server.listenPort, 9000);
    EXPECT_TRUE(options->server.admin);
    EXPECT_EQ(options->server.adminHost, "::1");
    EXPECT_EQ(options->server.adminPort, 9001);
    EXPECT_EQ(options->server.limits.callsPerSecond, 7);
    EXPECT_EQ(options->server.limits.pingTimeout, 2.5);
    EXPECT_EQ(options->logFile, "/tmp/x.log");
    EXPECT_EQ(options->server.limits.maxRooms, Limits{}.maxRooms);
}

TEST(ServerConfig, DefaultsAreSafe) {
    const auto options = parse({});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->server.listenHost, "127.0.0.1");
    EXPECT_EQ(options->server.listenPort, 7350);
    EXPECT_FALSE(options->server.admin);
    EXPECT_EQ(options->server.limits.pingTimeout, 10.0);
    EXPECT_TRUE(options->server.tlsCertificate.empty());
}

TEST(ServerConfig, FileThenFlags) {
    const std::string path = ::testing::TempDir() + "kaz-server-test.toml";
    {
        std::ofstream file(path);
        file << "listen = \"127.0.0.1:7000\"\nadmin = \"127.0.0.1:7001\"\nlog_file = \"s.log\"\n"
                "[tls]\ncertificate = \"c.pem\"\nkey = \"k.pem\"\n"
                "[limits]\ncalls_per_second = 11\nmax_rooms = 50\nping_timeout = 4\n";
    }
    const auto options = parse({"--config", path.c_str(), "--max-rooms", "60"});
    std::remove(path.c_str());
    ASSERT_TRUE(options);
    EXPECT_EQ(options->server.listenPort, 7000);
    EXPECT_EQ(options->server.adminPort, 7001);
    EXPECT_EQ(options->logFile, "s.log");
    EXPECT_EQ(options->server.tlsCertificate, "c.pem");
    EXPECT_EQ(options->server.tlsKey, "k.pem");
    EXPECT_EQ(options->server.limits.callsPerSecond, 11);
    EXPECT_EQ(options->server.limits.maxRooms, 60) << "the flag wins";
    EXPECT_EQ(options->server.limits.pingTimeout, 4.0);
}

TEST(ServerConfig, BadSettingsAreRefusedWithTheirName) {
    struct Case {
        std::vector<const char*> args;
        std::string toml;
        const char* mentions;
    };
    const std::vector<Case> cases = {
        {{"--listen", "nohost"}, "", "HOST:PORT"},
        {{"--listen", "127.0.0.1:70000"}, "", "port"},
        {{"--max-rooms", "0"}, "", "max_rooms"},
        {{"--bogus"}, "", "bogus"},
        {{"--tls-cert", "c.pem"}, "", "TLS"},
        {{}, "[limits]\nmax_roms = 3\n", "max_roms"},
        {{}, "[limits]\ncalls_per_second = -4\n", "calls_per_second"},
        {{}, "listen = 5\n", "listen"},
        {{}, "listen = \"127.0.0.1:1\n", "kaz.toml"},
        {{"--max-buffered-bytes", "900000"}, "", "max_buffered_bytes"},
        {{"--max-lobby-properties", "9"}, "", "max_lobby_properties"},
        {{"--max-message-bytes", "100"}, "", "max_message_bytes"},
        {{}, "[limits]\nwrite_timeout = 0\n", "write_timeout"},
        {{"--redis", "127.0.0.1:6379"}, "", "redis"},
        {{}, "redis = \"redis://h/x\"\n", "redis"},
        {{"--node-address", "http://a:1"}, "", "node_address"},
        {{"--heartbeat-expiry", "0"}, "", "heartbeat_expiry"},
        {{}, "claim_expiry = \"ten\"\n", "claim_expiry"},
    };
    for (const Case& c : cases) {
        try {
            if (c.toml.empty()) {
                parse(c.args);
            } else {
                ServerOptions options;
                applyToml(c.toml, "kaz.toml", options);
            }
            ADD_FAILURE() << "accepted: " << c.mentions;
        } catch (const ConfigError& error) {
            EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos)
                << error.what();
        }
    }
}

TEST(ServerConfig, TheLimitsAgainstAttacksAreSettings) {
    const auto options =
        parse({"--write-timeout", "3", "--max-connections-per-address", "0",
               "--failed-joins-per-minute-per-address", "9", "--max-buffered-bytes", "1000"});
    ASSERT_TRUE(options);
    const Limits& limits = options->server.limits;
    EXPECT_EQ(limits.writeTimeout, 3.0);
    EXPECT_EQ(limits.maxConnectionsPerAddress, 0) << "0 turns the cap off";
    EXPECT_EQ(limits.failedJoinsPerMinutePerAddress, 9);
    EXPECT_EQ(limits.maxBufferedBytes, 1000U);
    ServerOptions fromFile;
    applyToml("[limits]\nmax_connections_per_address = 50\nmax_room_properties_bytes = 4096\n",
              "kaz.toml", fromFile);
    EXPECT_EQ(fromFile.server.limits.maxConnectionsPerAddress, 50);
    EXPECT_EQ(fromFile.server.limits.maxRoomPropertiesBytes, 4096U);
}

TEST(ServerConfig, SharingRoomsThroughRedisIsOffByDefaultAndSetByFileOrFlag) {
    const auto plain = parse({});
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->server.scale.redis.empty());
    EXPECT_EQ(plain->server.scale.heartbeatExpiry, 3.0);
    EXPECT_EQ(plain->server.scale.claimExpiry, 10.0);
    EXPECT_EQ(plain->server.scale.redisPrefix, "kaz:");

    const std::string path = ::testing::TempDir() + "kaz-server-scale.toml";
    {
        std::ofstream file(path);
        file << "redis = \"redis://10.0.0.5:6380/1\"\nnode_id = \"a\"\n"
                "node_address = \"wss://a.example/\"\nheartbeat_expiry = 5\n"
                "claim_expiry = 4.5\nredis_prefix = \"k2:\"\n";
    }
    const auto options = parse({"--config", path.c_str(), "--node-id", "b", "--claim-expiry", "2"});
    std::remove(path.c_str());
    ASSERT_TRUE(options);
    const ScaleSettings& scale = options->server.scale;
    EXPECT_EQ(scale.redis, "redis://10.0.0.5:6380/1");
    EXPECT_EQ(scale.nodeId, "b") << "the flag wins";
    EXPECT_EQ(scale.nodeAddress, "wss://a.example/");
    EXPECT_EQ(scale.heartbeatExpiry, 5.0);
    EXPECT_EQ(scale.claimExpiry, 2.0);
    EXPECT_EQ(scale.redisPrefix, "k2:");
}

TEST(ServerConfig, TheDrainTimeoutIsATopLevelSettingAndAFlag) {
    EXPECT_EQ(parse({})->server.drainTimeout, 25.0);
    const std::string path = ::testing::TempDir() + "kaz-server-drain.toml";
    {
        std::ofstream file(path);
        file << "drain_timeout = 10\n";
    }
    EXPECT_EQ(parse({"--config", path.c_str()})->server.drainTimeout, 10.0);
    EXPECT_EQ(parse({"--config", path.c_str(), "--drain-timeout", "0"})->server.drainTimeout, 0.0)
        << "the flag wins; 0 stops at once";
    {
        std::ofstream file(path);
        file << "drain_timeout = \"soon\"\n";
    }
    EXPECT_THROW(parse({"--config", path.c_str()}), ConfigError);
    std::remove(path.c_str());
    EXPECT_THROW(parse({"--drain-timeout", "-1"}), ConfigError);
}

TEST(ServerConfig, HelpAndVersionPrintAndStop) {
    std::string printed;
    EXPECT_FALSE(parse({"--help"}, &printed));
    EXPECT_NE(printed.find("--listen"), std::string::npos);
    EXPECT_FALSE(parse({"--version"}, &printed));
    EXPECT_EQ(printed, std::string("kaz-server ") + KAZ_VERSION + "\n");
}

}  // namespace
}  // namespace kaz::server
