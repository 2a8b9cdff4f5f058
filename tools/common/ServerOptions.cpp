/*
 * Registers the shared --server and --admin options with CLI11 and reads figures from a running
 * server. readStatus fetches a text page over a plain TCP socket, and statusFigure picks one
 * number out of it; processCpuSeconds reads /proc instead. A server that cannot be reached or a
 * missing figure gives an empty map or 0, so callers cannot tell a missing figure from a real
 * zero.
 */
#include "ServerOptions.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace kaz::tools {

CLI::Option* addServerOption(CLI::App& cli, std::string& url, const std::string& help) {
    // The default goes into the caller's variable before parsing, so it stays when the option is
    // absent. CLI11 keeps a reference to that variable, which must outlive the parsing.
    if (url.empty()) {
        url = kDefaultServerUrl;
    }
    return cli.add_option("--server", url, help);
}

CLI::Option* addServerOption(CLI::App& cli, std::vector<std::string>& urls,
                             const std::string& help) {
    if (urls.empty()) {
        urls.emplace_back(kDefaultServerUrl);
    }
    // take_all gathers the values of a repeated option into the one list.
    return cli.add_option("--server", urls, help)->take_all();
}

CLI::Option* addAdminOption(CLI::App& cli, std::string& admin, const std::string& help) {
    return cli.add_option("--admin", admin, help);
}

CLI::Option* addAdminOption(CLI::App& cli, std::vector<std::string>& admins,
                            const std::string& help) {
    return cli.add_option("--admin", admins, help)->take_all();
}

std::map<std::string, std::string> readStatus(const std::string& admin) {
    std::map<std::string, std::string> out;
    const auto colon = admin.rfind(':');
    if (admin.empty() || colon == std::string::npos) {
        return out;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    try {
        address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(admin.substr(colon + 1))));
    } catch (const std::exception&) {
        return out;
    }
    // Accepts IPv4 addresses in dotted numbers only; a host name such as localhost gives an empty
    // map.
    if (inet_pton(AF_INET, admin.substr(0, colon).c_str(), &address.sin_addr) != 1) {
        return out;
    }
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return out;
    }
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // With HTTP/1.0 and no keep-alive the server closes the connection after its reply, and
        // that close ends the read loop.
        const std::string request = "GET / HTTP/1.0\r\n\r\n";
        (void)!write(fd, request.data(), request.size());
        char buffer[2048];
        ssize_t n = 0;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    const auto body = reply.find("\r\n\r\n");
    if (body == std::string::npos) {
        return out;
    }
    std::istringstream lines(reply.substr(body + 4));
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) {
            // Split at the first '=': a=b=c gives key a with the value b=c. A repeated key keeps
            // its last value.
            out[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return out;
}

std::uint64_t statusFigure(const std::string& admin, const std::string& key) {
    const auto status = readStatus(admin);
    const auto found = status.find(key);
    if (found == status.end()) {
        return 0;
    }
    try {
        // stoull stops at the first non-digit, so 12.5 reads as 12; text without a leading number
        // throws and gives 0.
        return std::stoull(found->second);
    } catch (const std::exception&) {
        return 0;
    }
}

double processCpuSeconds(int pid) {
    if (pid <= 0) {
        return 0;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: the fields start after the last ')'.
    const auto nameEnd = text.rfind(')');
    // Without such a process the text is empty and the result is 0. The 2 steps over the ')' and
    // the space behind it, so the first field read is number 3.
    if (nameEnd == std::string::npos || nameEnd + 2 > text.size()) {
        return 0;
    }
    std::istringstream rest(text.substr(nameEnd + 2));
    std::string field;
    double ticks = 0;
    // Field 3 is the state; 14 and 15 are utime and stime, in clock ticks.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::stod(field);
        }
    }
    // At 100 ticks a second, 250 user and 50 system ticks make 3 seconds.
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace kaz::tools
