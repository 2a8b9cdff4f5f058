// Requests to the server's status port as an operator's tools make them, the figures of its
// metrics page, and the page's check by promtool (Debian's prometheus package).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "RawPeer.h"

namespace kaz::test {

struct HttpReply {
    int status = 0;  // 0: no answer
    std::string head;
    std::string body;
};

// One request (`method` and `path`, with any further header lines) and its whole reply.
inline HttpReply httpRequest(std::uint16_t port, const std::string& method, const std::string& path,
                             const std::string& headers = "") {
    TcpProbe probe(port);
    HttpReply reply;
    if (!probe.connected()) {
        return reply;
    }
    probe.write(method + " " + path + " HTTP/1.1\r\nHost: localhost\r\n" + headers + "\r\n");
    const std::string all = probe.readAll();
    const auto end = all.find("\r\n\r\n");
    if (all.rfind("HTTP/1.", 0) != 0 || end == std::string::npos) {
        return reply;
    }
    reply.status = std::atoi(all.c_str() + all.find(' ') + 1);
    reply.head = all.substr(0, end);
    reply.body = all.substr(end + 4);
    return reply;
}

inline HttpReply httpGet(std::uint16_t port, const std::string& path) {
    return httpRequest(port, "GET", path);
}

// The value of one sample of the metrics page, named with its labels as the page writes
// them (`kaz_refusals_total{reason="member_left"}`); none when the page has no such line.
inline std::optional<double> metric(const std::string& page, const std::string& sample) {
    std::size_t at = 0;
    while (at < page.size()) {
        const std::size_t end = page.find('\n', at);
        const std::string line = page.substr(at, end == std::string::npos ? end : end - at);
        if (line.size() > sample.size() && line.compare(0, sample.size(), sample) == 0 &&
            line[sample.size()] == ' ') {
            return std::strtod(line.c_str() + sample.size() + 1, nullptr);
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return std::nullopt;
}

// The value of a key=value line of the status page; none when it has no such line.
inline std::optional<double> statusFigure(const std::string& page, const std::string& key) {
    const std::string start = key + "=";
    const auto at = page.rfind(start, 0) == 0 ? 0 : page.find("\n" + start);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::strtod(page.c_str() + at + (at == 0 ? 0 : 1) + start.size(), nullptr);
}

// promtool's verdict on a metrics page: none when promtool is not installed, else its
// output (empty: the page is valid and lint-clean) with its exit status.
struct PromtoolVerdict {
    int status = 0;
    std::string output;
};

inline std::optional<PromtoolVerdict> promtoolCheck(const std::string& page) {
    if (std::system("command -v promtool >/dev/null 2>&1") != 0) {
        return std::nullopt;
    }
    const auto file = std::filesystem::path(::testing::TempDir()) /
                      ("kaz-metrics-" + std::to_string(getpid()) + ".txt");
    {
        std::ofstream out(file);
        out << page;
    }
    const std::string command = "promtool check metrics < '" + file.string() + "' 2>&1";
    PromtoolVerdict verdict;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        verdict.status = -1;
        return verdict;
    }
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
        verdict.output += buffer;
    }
    verdict.status = pclose(pipe);
    std::filesystem::remove(file);
    return verdict;
}

}  // namespace kaz::test
