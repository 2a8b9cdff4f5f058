// kaz-server's settings from its command line and its TOML file: the flags win over the
// file, the file over the defaults. One list of the settings gives the file's keys, the
// flags, the help with each default, what --check-config prints and what a reload compares.
#pragma once

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "net/Logger.h"
#include "net/Server.h"

namespace kaz::server {

struct ServerOptions {
    ServerSettings server;
    std::string logFile;  // empty: log to stderr only
    LogFormat logFormat = LogFormat::plain;
    std::string configFile;    // the file read, if any
    bool checkConfig = false;  // --check-config: print the settings and exit
};

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the command line (and the file --config names). Prints help or the version to
// `out` and returns none for --help and --version; throws ConfigError on a bad flag,
// value or file.
std::optional<ServerOptions> parseCommandLine(int argc, const char* const* argv, std::ostream& out);
// Applies the settings of a TOML document to `options`; `origin` names it in errors, which
// give the line too. Every key and table must be a setting's.
void applyToml(std::string_view text, std::string_view origin, ServerOptions& options);
// "HOST:PORT" ("[v6]:PORT" for IPv6) into its parts.
void parseEndpoint(std::string_view text, std::string& host, std::uint16_t& port);
// Throws ConfigError when the settings do not fit together (checked after the file and the
// flags, and after a reload).
void checkSettings(const ServerOptions& options);

// The settings as a settings file: every one, each with its value.
[[nodiscard]] std::string describeSettings(const ServerOptions& options);

// One setting that differs between the settings running and those read again.
struct SettingChange {
    std::string name;  // as in the file: "listen", "tls.key", "limits.max_rooms"
    std::string before;
    std::string after;
    bool live = false;  // a running server takes it; otherwise it waits for a restart
};
[[nodiscard]] std::vector<SettingChange> compareSettings(const ServerOptions& running,
                                                         const ServerOptions& next);
// `running` with the settings of `next` that a running server takes; throws ConfigError
// when they do not fit together with those kept.
[[nodiscard]] ServerOptions takeLiveSettings(const ServerOptions& running,
                                             const ServerOptions& next);

}  // namespace kaz::server
