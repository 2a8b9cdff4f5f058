#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "net/Config.h"

namespace kaz::server {
namespace {

// Takes the arguments by value, so putting the program name in front leaves the caller's list as
// it was. Unlike main's argv, the array has no null entry after the last argument; only the count
// bounds it. If parsing throws, `printed` keeps its old contents.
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
    // The brackets only keep the address's own colons apart from the port's, so they are not part
    // of the stored host.
    EXPECT_EQ(options->server.adminHost, "::1");
    EXPECT_EQ(options->server.adminPort, 9001);
    EXPECT_EQ(options->server.limits.callsPerSecond, 7);
    // Exact comparison works because 2.5 has an exact binary representation.
    EXPECT_EQ(options->server.limits.pingTimeout, 2.5);
    EXPECT_EQ(options->logFile, "/tmp/x.log");
    // Compared with a fresh Limits instead of a number, so this holds for whatever the default is:
    // a limit that no flag names keeps it.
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
        // The inner scope closes the stream, which flushes the text to disk before the parser
        // opens the file.
        std::ofstream file(path);
        // The top-level keys have to come before [tls], since in TOML a key after a table header
        // belongs to that table.
        file << "listen = \"127.0.0.1:7000\"\nadmin = \"127.0.0.1:7001\"\nlog_file = \"s.log\"\n"
                "[tls]\ncertificate = \"c.pem\"\nkey = \"k.pem\"\n"
                "[limits]\ncalls_per_second = 11\nmax_rooms = 50\nping_timeout = 4\n";
    }
    const auto options = parse({"--config", path.c_str(), "--max-rooms", "60"});
    // Removed ahead of the ASSERT, which would leave the test at once on failure.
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
    // A case uses either `args` or `toml`: an empty `toml` selects the command line. `mentions`
    // must occur somewhere in the error's text.
    struct Case {
        std::vector<const char*> args;
        std::string toml;
        const char* mentions;
    };
    // A bad flag value is reported under the setting's underscored name, so --max-rooms 0 must
    // mention max_rooms. The unclosed string has no setting to blame, so its error must carry the
    // file name given to applyToml.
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
            // Reached only when nothing was thrown. It is a non-fatal failure, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted: " << c.mentions;
        } catch (const ConfigError& error) {
            EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos)
                << error.what();
        }
    }
}

// A typo in any group of the file stops the server with the key as written and its line,
// never a server that runs without the setting (plain ws:// for a misspelt [tls] key).
TEST(ServerConfig, UnknownKeysAndTablesInEveryGroupAreRefusedWithKeyAndLine) {
    struct Case {
        const char* toml;
        const char* says;  // the key or table named
        int line;
    };
    const std::vector<Case> cases = {
        {"lisen = \"127.0.0.1:7350\"\n", "unknown setting \"lisen\"", 1},
        {"listen = \"127.0.0.1:7350\"\nredis_url = \"redis://h\"\n",
         "unknown setting \"redis_url\"", 2},
        {"log_fromat = \"json\"\n", "unknown setting \"log_fromat\"", 1},
        {"[tls]\ncert = \"c.pem\"\nkey = \"k.pem\"\n", "unknown setting \"tls.cert\"", 2},
        {"[tls]\ncertificate = \"c.pem\"\nkey_file = \"k.pem\"\n",
         "unknown setting \"tls.key_file\"", 3},
        {"[limits]\nmax_rooms = 5\nmax_roms = 3\n", "unknown setting \"limits.max_roms\"", 3},
        {"listen = \"127.0.0.1:7350\"\n\n[limit]\nmax_rooms = 5\n", "unknown table [limit]", 3},
        {"[tsl]\ncertificate = \"c.pem\"\n", "unknown table [tsl]", 1},
        {"[limits.rooms]\nmax = 5\n", "unknown table [limits.rooms]", 1},
        {"[[limits]]\nmax_rooms = 5\n", "limits must be a table", 1},
        {"tls = \"on\"\n", "tls must be a table", 1},
        {"# the status page\nadmin = 7351\n", "admin must be a \"HOST:PORT\" string", 2},
        {"log_format = \"xml\"\n", "log_format must be \"plain\" or \"json\"", 1},
        {"[limits]\nmax_rooms = \"many\"\n", "limits.max_rooms must be a positive number", 2},
        {"node_id = 7\n", "node_id must be a string", 1},
    };
    for (const Case& c : cases) {
        ServerOptions options;
        try {
            applyToml(c.toml, "kaz.toml", options);
            ADD_FAILURE() << "accepted: " << c.toml;
        } catch (const ConfigError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
            EXPECT_EQ(text.rfind("kaz.toml:" + std::to_string(c.line) + ": ", 0), 0) << text;
        }
    }
}

TEST(ServerConfig, TheLogFormatIsASettingAndAFlag) {
    ServerOptions options;
    applyToml("log_format = \"json\"\n", "kaz.toml", options);
    EXPECT_EQ(options.logFormat, LogFormat::json);
    const auto flagged = parse({"--log-format", "json"});
    ASSERT_TRUE(flagged);
    EXPECT_EQ(flagged->logFormat, LogFormat::json);
    EXPECT_EQ(parse({})->logFormat, LogFormat::plain);
    EXPECT_THROW(parse({"--log-format", "xml"}), ConfigError);
}

// What --check-config prints is itself a settings file that reads back to the same
// settings.
TEST(ServerConfig, TheSettingsDescribedReadBackTheSame) {
    const auto options =
        parse({"--listen", "[::1]:9000", "--admin", "127.0.0.1:9001", "--max-rooms", "77",
               "--ping-timeout", "2.5", "--redis-prefix", "a\"b", "--log-format", "json",
               "--allowed-origins", "https://a.example", "https://b.example:8443"});
    ASSERT_TRUE(options);
    const std::string text = describeSettings(*options);
    EXPECT_NE(text.find("max_rooms = 77\n"), std::string::npos) << text;
    EXPECT_NE(text.find("allowed_origins = [\"https://a.example\", \"https://b.example:8443\"]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("listen = \"[::1]:9000\"\n"), std::string::npos) << text;
    ServerOptions again;
    applyToml(text, "described", again);
    EXPECT_TRUE(compareSettings(*options, again).empty()) << text;
    // An address that is off is shown so, and stays off when read back.
    const std::string plain = describeSettings(*parse({}));
    EXPECT_NE(plain.find("# admin: off\n"), std::string::npos) << plain;
    ServerOptions off;
    applyToml(plain, "described", off);
    EXPECT_FALSE(off.server.admin);
}

// A reload takes the budgets, caps and timeouts and keeps what a running server cannot
// change (and says which they are).
TEST(ServerConfig, AReloadTakesTheLiveSettingsAndKeepsTheRest) {
    const auto running = parse({"--max-rooms", "10"});
    ASSERT_TRUE(running);
    ServerOptions next = *running;
    next.server.limits.maxRooms = 20;
    next.server.limits.callsPerSecond = 99;
    next.logFile = "/var/log/kaz.log";
    next.server.listenPort = 9999;
    next.server.limits.maxNameBytes = 10;
    next.server.tlsCertificate = "c.pem";
    next.server.tlsKey = "k.pem";

    std::map<std::string, bool> changed;
    for (const SettingChange& change : compareSettings(*running, next)) {
        changed[change.name] = change.live;
    }
    const std::map<std::string, bool> expected = {
        {"limits.max_rooms", true}, {"limits.calls_per_second", true}, {"log_file", true},
        {"listen", false},          {"limits.max_name_bytes", false},  {"tls.certificate", false},
        {"tls.key", false}};
    EXPECT_EQ(changed, expected);

    const ServerOptions taken = takeLiveSettings(*running, next);
    EXPECT_EQ(taken.server.limits.maxRooms, 20);
    EXPECT_EQ(taken.server.limits.callsPerSecond, 99);
    EXPECT_EQ(taken.logFile, "/var/log/kaz.log");
    EXPECT_EQ(taken.server.listenPort, running->server.listenPort);
    EXPECT_EQ(taken.server.limits.maxNameBytes, running->server.limits.maxNameBytes);
    EXPECT_TRUE(taken.server.tlsCertificate.empty());

    // A send queue that no longer fits the buffer kept until a restart is refused.
    ServerOptions tight = *running;
    tight.server.limits.maxSendQueueBytes = 1000;
    tight.server.limits.maxBufferedBytes = 400;
    EXPECT_THROW((void)takeLiveSettings(*running, tight), ConfigError);
}

TEST(ServerConfig, TheLimitsAgainstAttacksAreSettings) {
    const auto options =
        parse({"--write-timeout", "3", "--max-connections-per-address", "0",
               "--failed-joins-per-minute-per-address", "9", "--max-buffered-bytes", "1000"});
    ASSERT_TRUE(options);
    const Limits& limits = options->server.limits;
    EXPECT_EQ(limits.writeTimeout, 3.0);
    // Zero is a valid value here, while max_rooms refuses it.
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
    // The file's claim_expiry of 4.5 gives way to the flag's 2, while heartbeat_expiry has no flag
    // here and stays at the file's 5.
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
    // Each flag with its default.
    for (const char* shown : {"--listen TEXT=\"127.0.0.1:7350\"", "--admin TEXT=off",
                              "--max-rooms INT=10000", "--ping-timeout FLOAT=10.0",
                              "--log-format TEXT=\"plain\"", "--redis-prefix TEXT=\"kaz:\""}) {
        EXPECT_NE(printed.find(shown), std::string::npos) << shown;
    }
    // The rate limit as it is counted: every message of a connection, not calls alone.
    EXPECT_NE(printed.find("messages of any kind a connection may send per second"),
              std::string::npos);
    EXPECT_FALSE(parse({"--version"}, &printed));
    EXPECT_EQ(printed, std::string("kaz-server ") + KAZ_VERSION + "\n");
}

}  // namespace
}  // namespace kaz::server
