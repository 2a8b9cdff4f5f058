#include "net/Config.h"

#include <arpa/inet.h>
#include <toml++/toml.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <type_traits>
#include <utility>
#include <vector>

#include "net/WebFiles.h"
#include "redis/RedisClient.h"

namespace kaz::server {

// Splits at the last colon, so "[::1]:7350" gives host "::1" and port 7350. Both outputs are
// written after the checks, so a throw leaves them as they were. The host itself is not checked
// here; Server::Impl::bind refuses one that is not a numeric address.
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
    // `end` must reach the end of the text, so "80x" is refused. Port 0 passes and lets the system
    // choose one when binding. `value` is wider than a port, so 65536 is caught here and not
    // wrapped to 0 by the cast below.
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

// An address setting: HOST:PORT, and for one that may be off, whether it is on.
struct Endpoint {
    std::string* host;
    std::uint16_t* port;
    bool* on;  // none: always on
};

struct Setting {
    std::string_view table;  // "", "tls" or "limits"
    std::string_view name;
    const char* help;
    bool live;              // a running server takes a new value on SIGHUP
    std::string_view flag;  // empty: "--" and the name with dashes

    [[nodiscard]] std::string key() const {
        return table.empty() ? std::string(name) : std::string(table).append(".").append(name);
    }
    [[nodiscard]] std::string flagName() const {
        if (!flag.empty()) {
            return std::string(flag);
        }
        std::string out = std::string("--").append(name);
        std::replace(out.begin(), out.end(), '_', '-');
        return out;
    }
};

constexpr bool kLive = true;
constexpr bool kRestart = false;

template <class T>
constexpr bool kIsEndpoint = std::is_same_v<std::remove_cvref_t<T>, Endpoint>;
template <class T>
constexpr bool kIsText = std::is_same_v<std::remove_cvref_t<T>, std::string>;
template <class T>
constexpr bool kIsFormat = std::is_same_v<std::remove_cvref_t<T>, LogFormat>;
template <class T>
constexpr bool kIsList = std::is_same_v<std::remove_cvref_t<T>, std::vector<std::string>>;

// A TOML string's body.
std::string tomlString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out.append("\"");
}

std::string hostPort(const std::string& host, std::uint16_t port) {
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return shown + ":" + std::to_string(port);
}

// A value as the settings file writes it; "off" for an address that is not served.
template <class T>
std::string describe(const T& value) {
    if constexpr (kIsEndpoint<T>) {
        if (value.on != nullptr && !*value.on) {
            return "off";
        }
        return tomlString(hostPort(*value.host, *value.port));
    } else if constexpr (kIsText<T>) {
        return tomlString(value);
    } else if constexpr (kIsList<T>) {
        std::string out = "[";
        for (const std::string& item : value) {
            out.append(out.size() > 1 ? ", " : "").append(tomlString(item));
        }
        return out.append("]");
    } else if constexpr (kIsFormat<T>) {
        return tomlString(formatName(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        std::string out(text, end);
        if (out.find_first_of(".e") == std::string::npos) {
            out.append(".0");
        }
        return out;
    } else {
        return std::to_string(value);
    }
}

template <class To, class From>
void assign(To&& to, const From& from) {
    if constexpr (kIsEndpoint<To>) {
        *to.host = *from.host;
        *to.port = *from.port;
        if (to.on != nullptr) {
            *to.on = *from.on;
        }
    } else {
        to = from;
    }
}

// Limits for which 0 turns the limit off.
bool zeroIsOff(std::string_view name) {
    return name == "max_connections_per_address";
}

// Where in the file a node is: "FILE:LINE: ".
std::string at(std::string_view origin, const toml::node& node) {
    std::string out(origin);
    if (node.source().begin.line > 0) {
        out.append(":").append(std::to_string(node.source().begin.line));
    }
    return out.append(": ");
}

// One setting's value from its node in the file.
template <class T>
void readValue(const Setting& setting, const toml::node& node, std::string_view origin, T&& value) {
    using V = std::remove_cvref_t<T>;
    const std::string where = at(origin, node);
    const std::string key = setting.key();
    if constexpr (kIsEndpoint<V>) {
        const auto text = node.value<std::string>();
        if (!text) {
            throw ConfigError(where + key + " must be a \"HOST:PORT\" string");
        }
        try {
            parseEndpoint(*text, *value.host, *value.port);
        } catch (const ConfigError& error) {
            throw ConfigError(where + key + ": " + error.what());
        }
        if (value.on != nullptr) {
            *value.on = true;
        }
    } else if constexpr (kIsText<V>) {
        const auto text = node.value<std::string>();
        if (!text) {
            throw ConfigError(where + key + " must be a string");
        }
        value = *text;
    } else if constexpr (kIsList<V>) {
        const auto* list = node.as_array();
        if (list == nullptr) {
            throw ConfigError(where + key + " must be a list of strings");
        }
        value.clear();
        for (const auto& item : *list) {
            const auto text = item.value<std::string>();
            if (!text) {
                throw ConfigError(at(origin, item) + key + " must be a list of strings");
            }
            value.push_back(*text);
        }
    } else if constexpr (kIsFormat<V>) {
        const auto text = node.value<std::string>();
        const auto format = text ? parseLogFormat(*text) : std::nullopt;
        if (!format) {
            throw ConfigError(where + key + " must be \"plain\" or \"json\"");
        }
        value = *format;
    } else if constexpr (std::is_floating_point_v<V>) {
        const auto number = node.value<double>();
        if (!number) {
            throw ConfigError(where + key + " must be a number of seconds");
        }
        value = *number;
    } else {
        const auto integer = node.value<std::int64_t>();
        if (!integer || *integer < 0 || (*integer == 0 && !zeroIsOff(setting.name)) ||
            static_cast<std::uint64_t>(*integer) >
                static_cast<std::uint64_t>(std::numeric_limits<V>::max())) {
            throw ConfigError(where + key + " must be a positive number");
        }
        value = static_cast<V>(*integer);
    }
}

void checkScale(const ScaleSettings& scale) {
    // This only tests that the URL parses; NodeDirectory::start parses it again for use. An empty
    // URL means no sharing, yet the checks below still apply.
    if (!scale.redis.empty() && !parseRedisUrl(scale.redis)) {
        throw ConfigError("redis must be a redis://HOST[:PORT][/DB] URL, got \"" + scale.redis +
                          "\"");
    }
    if (!scale.nodeAddress.empty() && !scale.nodeAddress.starts_with("ws://") &&
        !scale.nodeAddress.starts_with("wss://")) {
        throw ConfigError("node_address must be a ws:// or wss:// URL");
    }
    // The negated comparison also refuses NaN, which is not greater than 0.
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

template <class T>
void checkLimit(std::string_view name, T value) {
    if (value < 0 || (value == 0 && !zeroIsOff(name))) {
        throw ConfigError(std::string("limit ").append(name).append(" must be positive"));
    }
}

// One setting's row: the setting, and what reads its value from the file or a flag, writes
// it as the file does, copies it between two sets of options and checks it. Every part
// reaches the value through the row's accessor, so one declared list serves them all.
struct SettingRow {
    Setting setting;
    // The value as the settings file writes it ("off" for an address that is not served).
    std::function<std::string(ServerOptions&)> describe;
    // Reads the value from its node in the file; throws ConfigError.
    std::function<void(const toml::node&, std::string_view origin, ServerOptions&)> read;
    // Adds the setting's flag, bound to the value in `into`, or to `texts[key]` for a value
    // given as text and parsed once the command line is read.
    std::function<CLI::Option*(CLI::App&, ServerOptions& into,
                               std::map<std::string, std::string>& texts)>
        addFlag;
    // Parses a flag's text into `into`; empty for the flags bound to their value.
    std::function<void(const std::string& text, ServerOptions& into)> parseFlag;
    // Copies the value of `from` into `to`.
    std::function<void(ServerOptions& to, ServerOptions& from)> copy;
    // Checks a limit's value; empty for the other settings.
    std::function<void(ServerOptions&)> check;
};

template <class Get>
SettingRow makeRow(Setting setting, Get get) {
    using V = std::remove_cvref_t<decltype(get(std::declval<ServerOptions&>()))>;
    SettingRow row{setting, {}, {}, {}, {}, {}, {}};
    row.describe = [get](ServerOptions& options) { return describe(get(options)); };
    row.read = [setting, get](const toml::node& node, std::string_view origin,
                              ServerOptions& options) {
        readValue(setting, node, origin, get(options));
    };
    if constexpr (kIsEndpoint<V> || kIsFormat<V>) {
        row.addFlag = [setting](CLI::App& cli, ServerOptions& /*into*/,
                                std::map<std::string, std::string>& texts) {
            return cli.add_option(setting.flagName(), texts[setting.key()], setting.help);
        };
    } else {
        row.addFlag = [setting, get](CLI::App& cli, ServerOptions& into,
                                     std::map<std::string, std::string>& /*texts*/) {
            return cli.add_option(setting.flagName(), get(into), setting.help);
        };
    }
    if constexpr (kIsEndpoint<V>) {
        row.parseFlag = [setting, get](const std::string& text, ServerOptions& into) {
            const Endpoint value = get(into);
            try {
                parseEndpoint(text, *value.host, *value.port);
            } catch (const ConfigError& error) {
                throw ConfigError(setting.flagName() + ": " + error.what());
            }
            if (value.on != nullptr) {
                *value.on = true;
            }
        };
    } else if constexpr (kIsFormat<V>) {
        row.parseFlag = [setting, get](const std::string& text, ServerOptions& into) {
            const auto format = parseLogFormat(text);
            if (!format) {
                throw ConfigError(setting.flagName() + " must be plain or json");
            }
            get(into) = *format;
        };
    }
    row.copy = [get](ServerOptions& to, ServerOptions& from) { assign(get(to), get(from)); };
    if constexpr (std::is_arithmetic_v<V>) {
        if (setting.table == "limits") {
            row.check = [setting, get](ServerOptions& options) {
                checkLimit(setting.name, get(options));
            };
        }
    }
    return row;
}

// Every setting, in the order of the sample file.
const std::vector<SettingRow>& settingRows() {
    static const std::vector<SettingRow> rows = [] {
        std::vector<SettingRow> out;
        const auto add = [&out](Setting setting, auto get) {
            out.push_back(makeRow(setting, get));
        };
        add(Setting{"", "listen", "HOST:PORT of the WebSocket service", kRestart, "--listen"},
            [](ServerOptions& options) {
                return Endpoint{&options.server.listenHost, &options.server.listenPort, nullptr};
            });
        add(Setting{"", "admin", "HOST:PORT of the plain-text status port (off: not served)",
                    kRestart, "--admin"},
            [](ServerOptions& options) {
                return Endpoint{&options.server.adminHost, &options.server.adminPort,
                                &options.server.admin};
            });
        add(
            Setting{"", "log_file", "also append log lines to this file (opened again on SIGHUP)",
                    kLive, "--log-file"},
            [](ServerOptions & options) -> auto& { return options.logFile; });
        add(
            Setting{"", "log_format",
                    "log lines as plain text or one JSON object a line: plain "
                    "or json",
                    kLive, "--log-format"},
            [](ServerOptions & options) -> auto& { return options.logFormat; });
        add(
            Setting{"tls", "certificate", "PEM certificate chain: serve wss:// only", kRestart,
                    "--tls-cert"},
            [](ServerOptions & options) -> auto& { return options.server.tlsCertificate; });
        add(
            Setting{"tls", "key", "PEM private key of the certificate", kRestart, "--tls-key"},
            [](ServerOptions & options) -> auto& { return options.server.tlsKey; });
        add(
            Setting{"", "web_root", "folder of the browser build served on the WebSocket port",
                    kRestart, "--web-root"},
            [](ServerOptions & options) -> auto& { return options.server.webRoot; });
        add(
            Setting{"", "allowed_origins",
                    "origins besides the server's own page whose pages may connect, "
                    "https://HOST[:PORT] (a list)",
                    kRestart, "--allowed-origins"},
            [](ServerOptions & options) -> auto& { return options.server.allowedOrigins; });
        add(
            Setting{"", "drain_timeout",
                    "seconds a drain (SIGTERM) lets the rooms finish before it closes them",
                    kRestart, "--drain-timeout"},
            [](ServerOptions & options) -> auto& { return options.server.drainTimeout; });

        const auto scale = [&](std::string_view name, auto member, const char* help) {
            add(
                Setting{"", name, help, kRestart, {}}, [member](ServerOptions & options) -> auto& {
                    return options.server.scale.*member;
                });
        };
        scale("redis", &ScaleSettings::redis,
              "redis://HOST[:PORT][/DB] shared by the nodes (empty: this node alone)");
        scale("node_id", &ScaleSettings::nodeId,
              "this node's id among the nodes (empty: host name and listen port)");
        scale("node_address", &ScaleSettings::nodeAddress,
              "ws:// or wss:// URL clients are sent to for this node's rooms (empty: that of the "
              "listen address)");
        scale("heartbeat_expiry", &ScaleSettings::heartbeatExpiry,
              "seconds a node stays listed without a heartbeat");
        scale("claim_expiry", &ScaleSettings::claimExpiry,
              "seconds a claimed seat waits for its client");
        scale("redis_prefix", &ScaleSettings::redisPrefix,
              "prefix of every key the nodes write in Redis");

        // Budgets, caps and timeouts change while the server runs; what a client is told at
        // its greeting, or what sizes the state a room already holds, waits for a restart.
        const auto limit = [&](std::string_view name, auto member, const char* help, bool live) {
            add(
                Setting{"limits", name, help, live, {}},
                [member](ServerOptions & options) -> auto& {
                    return options.server.limits.*member;
                });
        };
        limit("max_message_bytes", &Limits::maxMessageBytes,
              "largest message frame the server sends, in bytes (a client's: 32 fewer)", kRestart);
        limit("calls_per_second", &Limits::callsPerSecond,
              "messages of any kind a connection may send per second after its greeting (calls, "
              "matchmaking, properties, keep-alives), with a burst of as many; past it the "
              "connection is closed",
              kLive);
        limit("max_members_per_room", &Limits::maxMembersPerRoom,
              "members of one room (also a room created with no limit)", kLive);
        limit("max_rooms", &Limits::maxRooms, "rooms on the server", kLive);
        limit("max_connections", &Limits::maxConnections, "connections at once", kLive);
        limit("failed_joins_per_minute", &Limits::failedJoinsPerMinute,
              "failed named-room joins per connection per minute", kLive);
        limit("ping_timeout", &Limits::pingTimeout, "seconds of silence before a peer is gone",
              kLive);
        limit("handshake_timeout", &Limits::handshakeTimeout, "seconds to finish the handshake",
              kLive);
        limit("greeting_timeout", &Limits::greetingTimeout, "seconds to send the version greeting",
              kLive);
        limit("max_background_keep_alive", &Limits::maxBackgroundKeepAlive,
              "longest background keep-alive a client may ask, seconds", kLive);
        limit("max_buffered_calls", &Limits::maxBufferedCalls, "buffered calls kept per room",
              kRestart);
        limit("max_properties", &Limits::maxProperties, "property keys per member or room",
              kRestart);
        limit("max_name_bytes", &Limits::maxNameBytes, "longest name, key or method in bytes",
              kRestart);
        limit("max_send_queue_bytes", &Limits::maxSendQueueBytes,
              "unsent bytes before a slow reader is dropped", kLive);
        limit("write_timeout", &Limits::writeTimeout,
              "seconds one write may wait on a peer before it is dropped", kLive);
        limit("failed_joins_per_minute_per_address", &Limits::failedJoinsPerMinutePerAddress,
              "failed named-room joins and creates per client address per minute", kLive);
        limit("creates_per_minute_per_address", &Limits::createsPerMinutePerAddress,
              "room creates per client address per minute", kLive);
        limit("max_connections_per_address", &Limits::maxConnectionsPerAddress,
              "connections at once from one client address (0: no cap)", kLive);
        limit("max_property_value_bytes", &Limits::maxPropertyValueBytes,
              "largest property, key and value, in bytes", kRestart);
        limit("max_member_properties_bytes", &Limits::maxMemberPropertiesBytes,
              "bytes of one member's properties", kRestart);
        limit("max_room_properties_bytes", &Limits::maxRoomPropertiesBytes,
              "bytes of a room's properties and its members' together", kRestart);
        limit("max_buffered_bytes", &Limits::maxBufferedBytes,
              "bytes of buffered calls kept per room", kRestart);
        limit("max_lobby_properties", &Limits::maxLobbyProperties, "lobby-listed keys of one room",
              kRestart);
        limit("resume_window", &Limits::resumeWindow,
              "seconds a dropped member keeps its place for a resume", kRestart);
        limit("replay_bytes", &Limits::replayBytes,
              "bytes of recent room messages kept per room for resumes", kRestart);
        return out;
    }();
    return rows;
}

void checkLimits(const ServerOptions& options) {
    ServerOptions copy = options;
    for (const SettingRow& row : settingRows()) {
        if (row.check) {
            row.check(copy);
        }
    }
    const Limits& limits = options.server.limits;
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

// The server binds IP addresses only, not names.
void checkAddress(std::string_view name, const std::string& host) {
    unsigned char buffer[16];
    if (inet_pton(AF_INET, host.c_str(), buffer) != 1 &&
        inet_pton(AF_INET6, host.c_str(), buffer) != 1) {
        throw ConfigError(std::string(name).append(": not an IP address: ").append(host));
    }
}

// The node the file holds for a setting; none when the file does not set it.
const toml::node* find(const toml::table& doc, const Setting& setting) {
    if (setting.table.empty()) {
        return doc.get(setting.name);
    }
    const auto* table = doc.get_as<toml::table>(setting.table);
    return table == nullptr ? nullptr : table->get(setting.name);
}

// Every key and table of the file must be a setting's or hold settings.
void refuseUnknown(const toml::table& doc, std::string_view origin) {
    std::map<std::string, bool, std::less<>> keys;  // key: whether it is a table
    for (const SettingRow& row : settingRows()) {
        keys[row.setting.key()] = false;
        if (!row.setting.table.empty()) {
            keys[std::string(row.setting.table)] = true;
        }
    }
    for (const auto& [key, node] : doc) {
        const std::string name(key.str());
        const auto known = keys.find(name);
        if (node.is_table()) {
            if (known == keys.end() || !known->second) {
                throw ConfigError(at(origin, node) + "unknown table [" + name + "]");
            }
            for (const auto& [innerKey, inner] : *node.as_table()) {
                const std::string full = name + "." + std::string(innerKey.str());
                if (inner.is_table()) {
                    throw ConfigError(at(origin, inner) + "unknown table [" + full + "]");
                }
                if (keys.find(full) == keys.end()) {
                    throw ConfigError(at(origin, inner) + "unknown setting \"" + full + "\"");
                }
            }
        } else if (known == keys.end()) {
            throw ConfigError(at(origin, node) + "unknown setting \"" + name + "\"");
        } else if (known->second) {
            throw ConfigError(at(origin, node)
                                  .append(name)
                                  .append(" must be a table ([")
                                  .append(name)
                                  .append("])"));
        }
    }
}

ServerOptions defaultOptions() {
    ServerOptions options;
    options.server.listenPort = kDefaultPort;
    options.server.webRoot = kDefaultWebRoot;
    return options;
}

}  // namespace

void checkSettings(const ServerOptions& options) {
    checkLimits(options);
    checkScale(options.server.scale);
    checkOrigins(options.server.allowedOrigins);
    checkDrainTimeout(options.server.drainTimeout);
    checkAddress("listen", options.server.listenHost);
    if (options.server.admin) {
        checkAddress("admin", options.server.adminHost);
    }
    if (options.server.tlsCertificate.empty() != options.server.tlsKey.empty()) {
        throw ConfigError("TLS needs both a certificate and a key (tls.certificate, tls.key)");
    }
}

void applyToml(std::string_view text, std::string_view origin, ServerOptions& options) {
    toml::table doc;
    try {
        doc = toml::parse(text, origin);
    } catch (const toml::parse_error& error) {
        std::ostringstream message;
        message << error;
        throw ConfigError(message.str());
    }
    refuseUnknown(doc, origin);
    for (const SettingRow& row : settingRows()) {
        if (const toml::node* node = find(doc, row.setting)) {
            row.read(*node, origin, options);
        }
    }
    checkLimits(options);
    checkScale(options.server.scale);
    checkOrigins(options.server.allowedOrigins);
    checkDrainTimeout(options.server.drainTimeout);
}

std::optional<ServerOptions> parseCommandLine(int argc, const char* const* argv,
                                              std::ostream& out) {
    CLI::App cli("kaz-server: the relay server of kaz's online games", "kaz-server");
    std::string configFile;
    bool version = false;
    bool checkConfig = false;
    cli.add_option("--config", configFile, "TOML file of settings (flags win over it)");
    cli.add_flag("--check-config", checkConfig,
                 "read the settings (and the TLS files), print what the server would run with "
                 "and exit: 0 when they are valid");
    cli.add_flag("--version", version, "print the version and exit");

    // Each setting's flag, shown with its default; a given flag is applied after the file.
    const ServerOptions defaults = defaultOptions();
    ServerOptions flagged = defaults;
    ServerOptions shown = defaults;
    std::map<std::string, std::string> texts;  // addresses and the log format, as given
    for (const SettingRow& row : settingRows()) {
        row.addFlag(cli, flagged, texts)->default_str(row.describe(shown));
    }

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
    for (const SettingRow& row : settingRows()) {
        if (row.parseFlag && cli.count(row.setting.flagName()) > 0) {
            row.parseFlag(texts[row.setting.key()], flagged);
        }
    }

    ServerOptions options = defaults;
    options.checkConfig = checkConfig;
    if (!configFile.empty()) {
        std::ifstream file(configFile, std::ios::binary);
        if (!file) {
            throw ConfigError(std::string("cannot read ").append(configFile));
        }
        std::ostringstream text;
        text << file.rdbuf();
        applyToml(text.str(), configFile, options);
        options.configFile = configFile;
    }
    for (const SettingRow& row : settingRows()) {
        if (cli.count(row.setting.flagName()) > 0) {
            row.copy(options, flagged);
        }
    }
    checkSettings(options);
    return options;
}

std::string describeSettings(const ServerOptions& options) {
    // Top-level keys first: in a TOML file a key after a table's header is the table's.
    std::vector<std::string> tables = {""};
    std::map<std::string, std::string, std::less<>> lines;
    ServerOptions copy = options;
    for (const SettingRow& row : settingRows()) {
        const std::string table(row.setting.table);
        if (std::find(tables.begin(), tables.end(), table) == tables.end()) {
            tables.push_back(table);
        }
        const std::string text = row.describe(copy);
        lines[table]
            .append(text == "off" ? "# " : "")
            .append(row.setting.name)
            .append(text == "off" ? ": off" : " = " + text)
            .append("\n");
    }
    std::string out;
    for (const std::string& table : tables) {
        if (!table.empty()) {
            out.append("\n[").append(table).append("]\n");
        }
        out.append(lines[table]);
    }
    return out;
}

std::vector<SettingChange> compareSettings(const ServerOptions& running,
                                           const ServerOptions& next) {
    std::vector<SettingChange> changes;
    ServerOptions a = running;
    ServerOptions b = next;
    for (const SettingRow& row : settingRows()) {
        std::string was = row.describe(a);
        std::string now = row.describe(b);
        if (was != now) {
            changes.push_back(
                {row.setting.key(), std::move(was), std::move(now), row.setting.live});
        }
    }
    return changes;
}

ServerOptions takeLiveSettings(const ServerOptions& running, const ServerOptions& next) {
    ServerOptions out = running;
    ServerOptions from = next;
    for (const SettingRow& row : settingRows()) {
        if (row.setting.live) {
            row.copy(out, from);
        }
    }
    try {
        checkSettings(out);
    } catch (const ConfigError& error) {
        throw ConfigError(
            std::string("with the settings kept until a restart: ").append(error.what()));
    }
    return out;
}

}  // namespace kaz::server
