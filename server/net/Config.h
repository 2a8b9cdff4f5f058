// kaz-server's settings from its command line and its TOML file: the flags win over the
// file, the file over the defaults.
#pragma once

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "net/Server.h"

namespace kaz::server {

struct ServerOptions {
    ServerSettings server;
    std::string logFile;  // empty: log to stderr only
};

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the command line (and the file --config names). Prints help or the version to
// `out` and returns none for --help and --version; throws ConfigError on a bad flag,
// value or file.
std::optional<ServerOptions> parseCommandLine(int argc, const char* const* argv, std::ostream& out);
// Applies the settings of a TOML document to `options`; `origin` names it in errors.
void applyToml(std::string_view text, std::string_view origin, ServerOptions& options);
// "HOST:PORT" ("[v6]:PORT" for IPv6) into its parts.
void parseEndpoint(std::string_view text, std::string& host, std::uint16_t& port);

}  // namespace kaz::server
