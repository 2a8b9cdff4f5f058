// The part of kaz-load's and kaz-attack's command lines that names the server under test
// (--server, --admin), and what the tools read from that server: its status page
// (HOST:PORT of its status port, key=value lines) and its CPU time (from /proc).
#pragma once

#include <CLI/CLI.hpp>
#include <map>
#include <string>
#include <vector>

namespace kaz::tools {

// Where a server on this computer listens when nothing else is given.
inline constexpr const char* kDefaultServerUrl = "ws://127.0.0.1:7350/";

// --server URL, once.
CLI::Option* addServerOption(CLI::App& cli, std::string& url, const std::string& help);
// --server URL, as often as there are servers (the default: kDefaultServerUrl alone).
CLI::Option* addServerOption(CLI::App& cli, std::vector<std::string>& urls,
                             const std::string& help);
// --admin HOST:PORT of a server's status port, once or as often as there are servers.
CLI::Option* addAdminOption(CLI::App& cli, std::string& admin, const std::string& help);
CLI::Option* addAdminOption(CLI::App& cli, std::vector<std::string>& admins,
                            const std::string& help);

// The status page at HOST:PORT as key=value pairs; empty when nothing answers there.
std::map<std::string, std::string> readStatus(const std::string& admin);
// One figure of the status page as a number; 0 when the page or the figure is missing.
std::uint64_t statusFigure(const std::string& admin, const std::string& key);
// CPU seconds (user and system) that the process has used so far; 0 without it.
double processCpuSeconds(int pid);

}  // namespace kaz::tools
