#include "net/Config.h"

#include <toml++/toml.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "net/WebFiles.h"
#include "redis/RedisClient.h"

namespace kaz::server {

void parseEndpoint(std::string_view text, std::string& host, std::uint16_t& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) {
        throw ConfigError(std::string("expected HOST:PORT, got \"").append(text).append("\""));
    }
    std::string_view hostPart = text.substr(0, colon);
    if (hostPart.size() >= 2 && hostPart.front() == '[' && hostPart.back() == ']') {
        hostPart = hostPart.substr(1, hostPart.size() - 2);
    }
    const std::string_view portPart = text.substr(colon + 1);
    unsigned value = 0;
    const auto [end, ec] =
        std::from_chars(portPart.data(), portPart.data() + portPart.size(), value);
    if (ec != std::errc() || end != portPart.data() + portPart.size() || value > 65535) {
        throw ConfigError(std::string("not a port number: \"").append(portPart).append("\""));
    }
    host = std::string(hostPart);
    port = static_cast<std::uint16_t>(value);
}

namespace {

constexpr std::uint16_t kDefaultPort = 7350;

#ifndef KAZ_SERVER_WEB_ROOT
#define KAZ_SERVER_WEB_ROOT "/usr/share/kaz-server/web"
#endif
// Where the server's package puts the browser build.
constexpr const char* kDefaultWebRoot = KAZ_SERVER_WEB_ROOT;

void checkOrigins(const std::vector<std::string>& origins) {
    for (const std::string& origin : origins) {
        if (!normalizeOrigin(origin)) {
            throw ConfigError("allowed_origins holds \"" + origin +
                              "\": an origin is http:// or https:// and a host, with an "
                              "optional port and nothing after it");
        }
    }
}

// Every limit by its name in the file and on the command line.
template <class Visit>
void forEachLimit(Limits& limits, Visit&& visit) {
    visit("max_message_bytes", limits.maxMessageBytes, "largest message in bytes");
    visit("calls_per_second", limits.callsPerSecond, "remote calls per second per member");
    visit("max_members_per_room", limits.maxMembersPerRoom, "members of one room");
    visit("max_rooms", limits.maxRooms, "rooms on the server");
    visit("max_connections", limits.maxConnections, "connections at once");
    visit("failed_joins_per_minute", limits.failedJoinsPerMinute,
          "failed named-room joins per connection per minute");
    visit("ping_timeout", limits.pingTimeout, "seconds of silence before a peer is gone");
    visit("handshake_timeout", limits.handshakeTimeout, "seconds to finish the handshake");
    visit("greeting_timeout", limits.greetingTimeout, "seconds to send the version greeting");
    visit("max_background_keep_alive", limits.maxBackgroundKeepAlive,
          "longest background keep-alive a client may ask, seconds");
    visit("max_buffered_calls", limits.maxBufferedCalls, "buffered calls kept per room");
    visit("max_properties", limits.maxProperties, "property keys per member or room");
    visit("max_name_bytes", limits.maxNameBytes, "longest name, key or method in bytes");
    visit("max_send_queue_bytes", limits.maxSendQueueBytes,
          "unsent bytes before a slow reader is dropped");
    visit("write_timeout", limits.writeTimeout,
          "seconds one write may wait on a peer before it is dropped");
    visit("failed_joins_per_minute_per_address", limits.failedJoinsPerMinutePerAddress,
          "failed named-room joins and creates per client address per minute");
    visit("creates_per_minute_per_address", limits.createsPerMinutePerAddress,
          "room creates per client address per minute");
    visit("max_connections_per_address", limits.maxConnectionsPerAddress,
          "connections at once from one client address (0: no cap)");
    visit("max_property_value_bytes", limits.maxPropertyValueBytes,
          "largest property, key and value, in bytes");
    visit("max_member_properties_bytes", limits.maxMemberPropertiesBytes,
          "bytes of one member's properties");
    visit("max_room_properties_bytes", limits.maxRoomPropertiesBytes,
          "bytes of a room's properties and its members' together");
    visit("max_buffered_bytes", limits.maxBufferedBytes, "bytes of buffered calls kept per room");
    visit("max_lobby_properties", limits.maxLobbyProperties, "lobby-listed keys of one room");
    visit("resume_window", limits.resumeWindow,
          "seconds a dropped member keeps its place for a resume");
    visit("replay_bytes", limits.replayBytes, "bytes of recent room messages kept for resumes");
}

// Every setting of sharing rooms through Redis by its name in the file and on the command
// line (top-level keys of the file).
template <class Visit>
void forEachScaleSetting(ScaleSettings& scale, Visit&& visit) {
    visit("redis", scale.redis,
          "redis://HOST[:PORT][/DB] shared by the nodes (none: this node alone)");
    visit("node_id", scale.nodeId, "this node's id among the nodes (default: host name and port)");
    visit("node_address", scale.nodeAddress,
          "ws:// or wss:// URL clients are sent to for this node's rooms");
    visit("heartbeat_expiry", scale.heartbeatExpiry,
          "seconds a node stays listed without a heartbeat");
    visit("claim_expiry", scale.claimExpiry, "seconds a claimed seat waits for its client");
    visit("redis_prefix", scale.redisPrefix, "prefix of every key the nodes write in Redis");
}

std::string flagOf(std::string_view name) {
    std::string flag = std::string("--").append(name);
    std::replace(flag.begin(), flag.end(), '_', '-');
    return flag;
}

template <class Visit>
void forEachSetting(Limits& limits, Visit&& visit) {
    forEachLimit(limits, std::forward<Visit>(visit));
}
template <class Visit>
void forEachSetting(ScaleSettings& scale, Visit&& visit) {
    forEachScaleSetting(scale, std::forward<Visit>(visit));
}

// The settings of a group given as flags, from `flagged` into `into`: a flag wins over the
// file.
template <class Group>
void applyGivenFlags(const CLI::App& cli, Group& flagged, Group& into) {
    forEachSetting(flagged, [&](std::string_view name, auto& value, const char*) {
        if (cli.count(flagOf(name)) == 0) {
            return;
        }
        forEachSetting(into, [&](std::string_view target, auto& slot, const char*) {
            if constexpr (std::is_same_v<std::remove_reference_t<decltype(slot)>,
                                         std::remove_reference_t<decltype(value)>>) {
                if (target == name) {
                    slot = value;
                }
            }
        });
    });
}

void checkScale(const ScaleSettings& scale) {
    if (!scale.redis.empty() && !parseRedisUrl(scale.redis)) {
        throw ConfigError("redis must be a redis://HOST[:PORT][/DB] URL, got \"" + scale.redis +
                          "\"");
    }
    if (!scale.nodeAddress.empty() && !scale.nodeAddress.starts_with("ws://") &&
        !scale.nodeAddress.starts_with("wss://")) {
        throw ConfigError("node_address must be a ws:// or wss:// URL");
    }
    if (!(scale.heartbeatExpiry > 0) || !(scale.claimExpiry > 0)) {
        throw ConfigError("heartbeat_expiry and claim_expiry must be positive");
    }
    if (scale.redisPrefix.empty()) {
        throw ConfigError("redis_prefix must not be empty");
    }
}

void checkDrainTimeout(double seconds) {
    if (!(seconds >= 0) || !std::isfinite(seconds)) {
        throw ConfigError("drain_timeout must be 0 or more seconds");
    }
}

// Limits for which 0 turns the limit off.
bool zeroIsOff(std::string_view name) {
    return name == "max_connections_per_address";
}

template <class T>
void checkLimit(std::string_view name, T value) {
    if (value < 0 || (value == 0 && !zeroIsOff(name))) {
        throw ConfigError(std::string("limit ").append(name).append(" must be positive"));
    }
}

void checkLimits(Limits& limits) {
    forEachLimit(limits,
                 [](std::string_view name, auto& value, const char*) { checkLimit(name, value); });
    if (limits.maxMessageBytes < kMinMessageBytes) {
        throw ConfigError(std::string("limit max_message_bytes must be at least ")
                              .append(std::to_string(kMinMessageBytes)));
    }
    // Matchmaking indexes every subset of a room's lobby-listed properties.
    if (limits.maxLobbyProperties > LocalRoomDirectory::kMaxLobbyProperties) {
        throw ConfigError(std::string("limit max_lobby_properties must be at most ")
                              .append(std::to_string(LocalRoomDirectory::kMaxLobbyProperties)));
    }
    // A joiner is sent the whole buffer at once; it must not make the joiner too slow.
    if (limits.maxBufferedBytes > limits.maxSendQueueBytes / 2) {
        throw ConfigError("limit max_buffered_bytes must be at most half of max_send_queue_bytes");
    }
}

}  // namespace

void applyToml(std::string_view text, std::string_view origin, ServerOptions& options) {
    toml::table doc;
    try {
        doc = toml::parse(text, origin);
    } catch (const toml::parse_error& error) {
        std::ostringstream message;
        message << error;
        throw ConfigError(message.str());
    }
    const auto endpoint = [&](std::string_view key, std::string& host, std::uint16_t& port) {
        if (const auto* node = doc.get(key)) {
            const auto value = node->value<std::string>();
            if (!value) {
                throw ConfigError(std::string(key).append(" must be a \"HOST:PORT\" string"));
            }
            parseEndpoint(*value, host, port);
            return true;
        }
        return false;
    };
    ServerSettings& server = options.server;
    endpoint("listen", server.listenHost, server.listenPort);
    if (endpoint("admin", server.adminHost, server.adminPort)) {
        server.admin = true;
    }
    const auto text_ = [&](toml::node_view<toml::node> node, std::string_view key,
                           std::string& out) {
        if (node) {
            const auto value = node.value<std::string>();
            if (!value) {
                throw ConfigError(std::string(key).append(" must be a string"));
            }
            out = *value;
        }
    };
    text_(doc["log_file"], "log_file", options.logFile);
    if (const auto node = doc["drain_timeout"]) {
        const auto read = node.value<double>();
        if (!read) {
            throw ConfigError("drain_timeout must be a number of seconds");
        }
        server.drainTimeout = *read;
    }
    text_(doc["tls"]["certificate"], "tls.certificate", server.tlsCertificate);
    text_(doc["tls"]["key"], "tls.key", server.tlsKey);
    text_(doc["web_root"], "web_root", server.webRoot);
    if (const auto node = doc["allowed_origins"]) {
        const auto* list = node.as_array();
        if (list == nullptr) {
            throw ConfigError("allowed_origins must be a list of strings");
        }
        server.allowedOrigins.clear();
        for (const auto& item : *list) {
            const auto value = item.value<std::string>();
            if (!value) {
                throw ConfigError("allowed_origins must be a list of strings");
            }
            server.allowedOrigins.push_back(*value);
        }
    }
    forEachScaleSetting(server.scale, [&](std::string_view name, auto& value, const char*) {
        const auto node = doc[name];
        if (!node) {
            return;
        }
        if constexpr (std::is_same_v<std::remove_reference_t<decltype(value)>, double>) {
            const auto read = node.template value<double>();
            if (!read) {
                throw ConfigError(std::string(name).append(" must be a number of seconds"));
            }
            value = *read;
        } else {
            text_(node, name, value);
        }
    });
    if (const auto* limits = doc["limits"].as_table()) {
        for (const auto& entry : *limits) {
            // Plain references: a lambda may not capture a structured binding before C++23 in
            // clang.
            const auto& key = entry.first;
            const auto& node = entry.second;
            bool known = false;
            forEachLimit(server.limits, [&](std::string_view name, auto& value, const char*) {
                using T = std::remove_reference_t<decltype(value)>;
                if (name != key.str()) {
                    return;
                }
                known = true;
                std::optional<T> read;
                if constexpr (std::is_floating_point_v<T>) {
                    read = node.value<double>();
                } else {
                    const auto integer = node.value<std::int64_t>();
                    if (integer && (*integer > 0 || (*integer == 0 && zeroIsOff(name))) &&
                        static_cast<std::uint64_t>(*integer) <= std::numeric_limits<T>::max()) {
                        read = static_cast<T>(*integer);
                    }
                }
                if (!read) {
                    throw ConfigError(
                        std::string("limits.").append(name).append(" must be a positive number"));
                }
                value = *read;
            });
            if (!known) {
                throw ConfigError(std::string("unknown setting limits.")
                                      .append(key.str())
                                      .append(" in ")
                                      .append(origin));
            }
        }
    }
    checkLimits(server.limits);
    checkScale(server.scale);
    checkOrigins(server.allowedOrigins);
    checkDrainTimeout(server.drainTimeout);
}

std::optional<ServerOptions> parseCommandLine(int argc, const char* const* argv,
                                              std::ostream& out) {
    CLI::App cli("kaz-server: the relay server of kaz's online games", "kaz-server");
    std::string listen;
    std::string admin;
    std::string configFile;
    std::string logFile;
    std::string certificate;
    std::string key;
    std::string webRoot;
    std::vector<std::string> origins;
    bool version = false;
    std::optional<double> drainTimeout;
    cli.add_option("--listen", listen, "HOST:PORT of the WebSocket service");
    cli.add_option("--admin", admin, "HOST:PORT of the plain-text status port");
    cli.add_option("--config", configFile, "TOML file of settings (flags win over it)");
    cli.add_option("--log-file", logFile, "also append log lines to this file");
    cli.add_option("--tls-cert", certificate, "PEM certificate chain: serve wss");
    cli.add_option("--tls-key", key, "PEM private key of the certificate");
    cli.add_option("--web-root", webRoot,
                   std::string("folder of the browser build served on the WebSocket port "
                               "(default: ")
                       .append(kDefaultWebRoot)
                       .append(")"));
    cli.add_option("--allowed-origins", origins,
                   "origins besides the server's own page whose pages may connect, "
                   "https://HOST[:PORT] (a list)");
    cli.add_flag("--version", version, "print the version and exit");
    cli.add_option("--drain-timeout", drainTimeout,
                   "seconds a drain (SIGTERM) lets the rooms finish before it closes them");

    ScaleSettings scaleFlags;
    forEachScaleSetting(scaleFlags, [&](std::string_view name, auto& value, const char* help) {
        cli.add_option(flagOf(name), value, help);
    });
    // The limits as flags; a given flag is applied after the file.
    Limits flagged;
    forEachLimit(flagged, [&](std::string_view name, auto& value, const char* help) {
        cli.add_option(flagOf(name), value, help);
    });

    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << cli.help();
        return std::nullopt;
    } catch (const CLI::ParseError& error) {
        throw ConfigError(error.what());
    }
    if (version) {
        out << "kaz-server " << KAZ_VERSION << "\n";
        return std::nullopt;
    }

    ServerOptions options;
    options.server.listenPort = kDefaultPort;
    options.server.webRoot = kDefaultWebRoot;
    if (!configFile.empty()) {
        std::ifstream file(configFile, std::ios::binary);
        if (!file) {
            throw ConfigError(std::string("cannot read ").append(configFile));
        }
        std::ostringstream text;
        text << file.rdbuf();
        applyToml(text.str(), configFile, options);
    }
    ServerSettings& server = options.server;
    if (!listen.empty()) {
        parseEndpoint(listen, server.listenHost, server.listenPort);
    }
    if (!admin.empty()) {
        parseEndpoint(admin, server.adminHost, server.adminPort);
        server.admin = true;
    }
    if (!logFile.empty()) {
        options.logFile = logFile;
    }
    if (!certificate.empty()) {
        server.tlsCertificate = certificate;
    }
    if (!key.empty()) {
        server.tlsKey = key;
    }
    if (!webRoot.empty()) {
        server.webRoot = webRoot;
    }
    if (cli.count("--allowed-origins") > 0) {
        server.allowedOrigins = origins;
    }
    if (drainTimeout) {
        server.drainTimeout = *drainTimeout;
    }
    checkDrainTimeout(server.drainTimeout);
    applyGivenFlags(cli, flagged, server.limits);
    applyGivenFlags(cli, scaleFlags, server.scale);
    checkLimits(server.limits);
    checkScale(server.scale);
    checkOrigins(server.allowedOrigins);
    if (server.tlsCertificate.empty() != server.tlsKey.empty()) {
        throw ConfigError("TLS needs both a certificate and a key");
    }
    return options;
}

}  // namespace kaz::server
