// The sample settings file that the server's package installs: it reads without error,
// every value in it is the server's default, and it holds every setting the server has
// (a setting added to the server and not to the file fails here).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "net/Config.h"

#ifndef KAZ_SAMPLE_SETTINGS
#error "KAZ_SAMPLE_SETTINGS names packaging/kaz-server.toml"
#endif

namespace kaz::server {
namespace {

std::string sample() {
    std::ifstream in(KAZ_SAMPLE_SETTINGS, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ServerOptions defaults() {
    const char* argv[] = {"kaz-server"};
    std::ostringstream out;
    return parseCommandLine(1, argv, out).value();
}

TEST(SampleSettings, ReadWithoutErrorAndHoldTheDefaults) {
    ServerOptions read = defaults();
    read.server.listenPort = 1;  // the file must set it
    ASSERT_NO_THROW(applyToml(sample(), "kaz-server.toml", read));
    const ServerOptions expected = defaults();
    EXPECT_EQ(read.server.listenHost, expected.server.listenHost);
    EXPECT_EQ(read.server.listenPort, expected.server.listenPort);
    EXPECT_EQ(read.server.admin, expected.server.admin);
    EXPECT_EQ(read.server.tlsCertificate, expected.server.tlsCertificate);
    EXPECT_EQ(read.server.tlsKey, expected.server.tlsKey);
    EXPECT_EQ(read.logFile, expected.logFile);
    EXPECT_EQ(read.server.webRoot, expected.server.webRoot);
    EXPECT_EQ(read.server.allowedOrigins, expected.server.allowedOrigins);
    const Limits& a = read.server.limits;
    const Limits& b = expected.server.limits;
    EXPECT_EQ(a.maxMessageBytes, b.maxMessageBytes);
    EXPECT_EQ(a.callsPerSecond, b.callsPerSecond);
    EXPECT_EQ(a.maxMembersPerRoom, b.maxMembersPerRoom);
    EXPECT_EQ(a.maxRooms, b.maxRooms);
    EXPECT_EQ(a.maxConnections, b.maxConnections);
    EXPECT_EQ(a.failedJoinsPerMinute, b.failedJoinsPerMinute);
    EXPECT_EQ(a.pingTimeout, b.pingTimeout);
    EXPECT_EQ(a.handshakeTimeout, b.handshakeTimeout);
    EXPECT_EQ(a.greetingTimeout, b.greetingTimeout);
    EXPECT_EQ(a.maxBackgroundKeepAlive, b.maxBackgroundKeepAlive);
    EXPECT_EQ(a.maxBufferedCalls, b.maxBufferedCalls);
    EXPECT_EQ(a.maxProperties, b.maxProperties);
    EXPECT_EQ(a.maxNameBytes, b.maxNameBytes);
    EXPECT_EQ(a.maxSendQueueBytes, b.maxSendQueueBytes);
    EXPECT_EQ(a.writeTimeout, b.writeTimeout);
    EXPECT_EQ(a.failedJoinsPerMinutePerAddress, b.failedJoinsPerMinutePerAddress);
    EXPECT_EQ(a.createsPerMinutePerAddress, b.createsPerMinutePerAddress);
    EXPECT_EQ(a.maxPropertyValueBytes, b.maxPropertyValueBytes);
    EXPECT_EQ(a.maxMemberPropertiesBytes, b.maxMemberPropertiesBytes);
    EXPECT_EQ(a.maxRoomPropertiesBytes, b.maxRoomPropertiesBytes);
    EXPECT_EQ(a.maxBufferedBytes, b.maxBufferedBytes);
    EXPECT_EQ(a.maxLobbyProperties, b.maxLobbyProperties);
    // The one setting the sample turns on: off by default, for the game's own server.
    EXPECT_EQ(b.maxConnectionsPerAddress, 0);
    EXPECT_GT(a.maxConnectionsPerAddress, 0);
}

// Each flag of the server is a setting of the file, by the same name ("--max-rooms" is
// "max_rooms"), shown with a line on what it does; only a few are named otherwise.
TEST(SampleSettings, HoldEverySettingTheServerHas) {
    const char* argv[] = {"kaz-server", "--help"};
    std::ostringstream help;
    ASSERT_FALSE(parseCommandLine(2, argv, help));
    const std::string file = sample();
    const std::set<std::string> notSettings = {"help", "version", "config", "check-config"};
    const std::map<std::string, std::string> renamed = {{"tls-cert", "certificate"},
                                                        {"tls-key", "key"}};
    const std::string text = help.str();
    std::set<std::string> flags;
    for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at)) {
        at += 2;
        std::size_t end = at;
        while (end < text.size() &&
               (std::islower(static_cast<unsigned char>(text[end])) != 0 ||
                std::isdigit(static_cast<unsigned char>(text[end])) != 0 || text[end] == '-')) {
            ++end;
        }
        if (end > at) {
            flags.insert(text.substr(at, end - at));
        }
        at = end;
    }
    std::size_t checked = 0;
    for (const std::string& name : flags) {
        if (notSettings.count(name) > 0) {
            continue;
        }
        std::string setting = renamed.count(name) > 0 ? renamed.at(name) : name;
        std::replace(setting.begin(), setting.end(), '-', '_');
        // "name = value", or "# name = value" for one that is off unless set; a comment
        // line just above it says what it does.
        std::size_t line = file.find("\n" + setting + " = ");
        if (line == std::string::npos) {
            line = file.find("\n# " + setting + " = ");
        }
        ASSERT_NE(line, std::string::npos) << "the sample lacks " << setting;
        const std::size_t above = file.rfind('\n', line - 1);
        ASSERT_NE(above, std::string::npos) << setting;
        EXPECT_EQ(file.compare(above + 1, 2, "# "), 0) << "no line on what " << setting << " does";
        ++checked;
    }
    EXPECT_GE(checked, 19U);
}

}  // namespace
}  // namespace kaz::server
