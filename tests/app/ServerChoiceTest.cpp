// Which server the game uses: the addresses it accepts, and the choice made from the
// command line and the stored setting.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/ServerChoice.h"

namespace kaz {
namespace {

// Each accepted text is split into its parts and then written back with url(), which gives one
// normal form. The scheme comes out in lower case, a missing path becomes "/", and an IPv6 host is
// held without its brackets and gets them back in the written address. The port is written out
// even when it is the usual one for the scheme.
TEST(ServerUrl, ReadsWsAndWssAddresses) {
    struct Case {
        const char* text;
        bool tls;
        const char* host;
        std::uint16_t port;
        const char* path;
        const char* url;  // written back
    };
    const Case cases[] = {
        {"ws://127.0.0.1:7350/", false, "127.0.0.1", 7350, "/", "ws://127.0.0.1:7350/"},
        {"wss://cards.example.org:443/", true, "cards.example.org", 443, "/",
         "wss://cards.example.org:443/"},
        {"ws://lan-box:9000", false, "lan-box", 9000, "/", "ws://lan-box:9000/"},
        {"ws://[::1]:7350/", false, "::1", 7350, "/", "ws://[::1]:7350/"},
        {"WSS://Relay.Example:1/kaz/v2", true, "Relay.Example", 1, "/kaz/v2",
         "wss://Relay.Example:1/kaz/v2"},
        {"ws://h:65535/", false, "h", 65535, "/", "ws://h:65535/"},
    };
    for (const Case& c : cases) {
        const auto address = parseServerUrl(c.text);
        // The optional is dereferenced below, so an empty one has to end the test here.
        ASSERT_TRUE(address.has_value()) << c.text;
        EXPECT_EQ(address->tls, c.tls) << c.text;
        EXPECT_EQ(address->host, c.host) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
        EXPECT_EQ(address->path, c.path) << c.text;
        EXPECT_EQ(address->url(), c.url) << c.text;
    }
}

// Refusal is an empty optional with no reason given; naming the bad address to the player is left
// to chooseServer. The port limits meet the accepted cases: 65535 is read above, 65536 is refused
// here.
TEST(ServerUrl, RefusesWhatIsNotAWsHostAndPort) {
    const char* refused[] = {
        "",
        "127.0.0.1:7350",
        "http://h:80/",
        "ws://",
        "ws://h/",          // no port
        "ws://h:/",         // empty port
        "ws://:7350/",      // no host
        "ws://h:0/",        // port 0 cannot be connected to
        "ws://h:65536/",    // out of range
        "ws://h:123456/",   // too many digits
        "ws://h:12a/",      // not a number
        "ws://h:-1/",       // not a number
        "ws://me@h:1/",     // a user part
        "ws://h h:1/",      // a space in the host
        "ws://h:1/a b",     // a space in the path
        "ws://h;rm:1/",     // a character that has no place in a host name
        "ws://::1:7350/",   // an IPv6 address without its brackets
        "ws://[::1/",       // an unclosed bracket
        "ws://[]:1/",       // empty brackets
        "ws://[::1]7350/",  // no colon after the bracket
        "ws://[g::1]:1/",   // not an IPv6 address
    };
    for (const char* text : refused) {
        EXPECT_FALSE(parseServerUrl(text).has_value()) << text;
    }
}

TEST(ServerChoice, FollowsTheFlagsThenTheStoredSetting) {
    struct Case {
        const char* name;
        ServerFlags flags;
        std::string stored;
        bool builtIn;
        const char* target;  // the built-in server's listen host:port, else the remote URL
        std::optional<std::string> store;
    };
    const auto flags = [](std::optional<std::string> server, bool host,
                          std::optional<std::uint16_t> port) {
        ServerFlags f;
        f.server = std::move(server);
        f.host = host;
        f.port = port;
        return f;
    };
    const Case cases[] = {
        {"nothing set: built in, this computer only",
         flags({}, false, {}),
         "",
         true,
         "127.0.0.1:7350",
         {}},
        {"the stored server", flags({}, false, {}), "ws://box:9000/", false, "ws://box:9000/", {}},
        {"a stored 'default'", flags({}, false, {}), "default", true, "127.0.0.1:7350", {}},
        {"--server is used and stored", flags("wss://relay.example:443", false, {}),
         "ws://box:9000/", false, "wss://relay.example:443/", "wss://relay.example:443/"},
        {"--server default clears the stored one", flags("default", false, {}), "ws://box:9000/",
         true, "127.0.0.1:7350", ""},
        {"an empty --server clears it too", flags("", false, {}), "ws://box:9000/", true,
         "127.0.0.1:7350", ""},
        {"--host opens the built-in server", flags({}, true, {}), "", true, "0.0.0.0:7350", {}},
        {"--host sets a stored server aside for the run",
         flags({}, true, {}),
         "ws://box:9000/",
         true,
         "0.0.0.0:7350",
         {}},
        {"--host with --server default", flags("default", true, {}), "ws://box:9000/", true,
         "0.0.0.0:7350", ""},
        {"--port moves the built-in server",
         flags({}, false, 9123),
         "",
         true,
         "127.0.0.1:9123",
         {}},
        {"--port 0: any free port", flags({}, true, 0), "", true, "0.0.0.0:0", {}},
    };
    for (const Case& c : cases) {
        const ServerChoice choice = chooseServer(c.flags, c.stored);
        EXPECT_EQ(choice.error, "") << c.name;
        EXPECT_EQ(choice.builtIn, c.builtIn) << c.name;
        const std::string target = choice.builtIn
                                       ? choice.listenHost + ":" + std::to_string(choice.port)
                                       : choice.remote.url();
        EXPECT_EQ(target, c.target) << c.name;
        EXPECT_EQ(choice.store, c.store) << c.name;
    }
}

TEST(ServerChoice, RefusesToStartOnABadAddressAndStoresNothing) {
    struct Case {
        const char* name;
        ServerFlags flags;
        std::string stored;
        const char* mentions;  // the message names what was wrong
    };
    ServerFlags bad;
    bad.server = "ws://box";
    ServerFlags remoteWithHost;
    remoteWithHost.server = "ws://box:1/";
    remoteWithHost.host = true;
    ServerFlags remoteWithPort;
    remoteWithPort.server = "ws://box:1/";
    remoteWithPort.port = 9000;
    const Case cases[] = {
        {"a bad --server", bad, "", "\"ws://box\""},
        {"a bad --server over a good stored one", bad, "ws://box:9000/", "\"ws://box\""},
        {"a bad stored server", {}, "http://box:80/", "stored server \"http://box:80/\""},
        {"--host with a remote server", remoteWithHost, "", "--host"},
        {"--port with a remote server", remoteWithPort, "", "--port"},
    };
    for (const Case& c : cases) {
        const ServerChoice choice = chooseServer(c.flags, c.stored);
        EXPECT_NE(choice.error.find(c.mentions), std::string::npos)
            << c.name << ": " << choice.error;
        EXPECT_FALSE(choice.store.has_value()) << c.name;
    }
}

}  // namespace
}  // namespace kaz
