// Which relay server the game talks to, decided once at start from the command line and
// the stored setting. The default needs no set-up: the server on this computer's port
// 7350, which the game runs inside itself when nothing answers there (see
// EmbeddedServer.h). `--server URL` picks another server for this run and is stored, so
// the next start uses it too; `--server default` (or an empty value) goes back to the
// built-in one. `--host` opens the built-in server to the network, `--port` moves it off
// 7350 for this run (0: any free port).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kaz {

// A parsed ws:// or wss:// address of a relay server.
struct ServerAddress {
    bool tls = false;
    std::string host;  // a name or IPv4 address, or an IPv6 address without its brackets
    std::uint16_t port = 0;
    std::string path = "/";

    // "ws://HOST:PORT/PATH", IPv6 hosts in brackets.
    [[nodiscard]] std::string url() const;
    // "HOST:PORT", IPv6 hosts in brackets.
    [[nodiscard]] std::string hostPort() const;
    // The server's own page, which serves the browser build: "http://HOST:PORT/" (https
    // for a server with TLS).
    [[nodiscard]] std::string pageUrl() const;
};

// This machine's address on its network (the first IPv4 address of an interface that is
// up and not the loopback), for links that friends on the network open; none without one.
[[nodiscard]] std::optional<std::string> networkAddress();

// "ws://HOST:PORT/" or "wss://HOST:PORT/" with an optional path; none for anything else
// (another scheme, no port, a port out of range, a user part, spaces or other characters
// that have no place in a host name).
[[nodiscard]] std::optional<ServerAddress> parseServerUrl(std::string_view text);

struct ServerFlags {
    std::optional<std::string> server;  // --server as given; none: not given
    bool host = false;                  // --host
    std::optional<std::uint16_t> port;  // --port
};

struct ServerChoice {
    static constexpr std::uint16_t DEFAULT_PORT = 7350;
    static constexpr std::string_view LOOPBACK = "127.0.0.1";
    static constexpr std::string_view ALL_INTERFACES = "0.0.0.0";
    // The value of the stored setting that means the built-in server.
    static constexpr std::string_view DEFAULT_WORD = "default";

    // Not empty: the game refuses to start with this message.
    std::string error;
    // The built-in server (found on this computer or run inside the game); else `remote`.
    bool builtIn = true;
    std::string listenHost = std::string(LOOPBACK);  // where the built-in one listens
    std::uint16_t port = DEFAULT_PORT;               // its port; 0: any free port
    ServerAddress remote;
    // What to store as the setting; none: leave it as it is.
    std::optional<std::string> store;
};

// Decides from the flags and the stored setting (empty: the built-in server).
[[nodiscard]] ServerChoice chooseServer(const ServerFlags& flags, const std::string& stored);

}  // namespace kaz
