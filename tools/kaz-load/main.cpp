// kaz-load: N protocol clients that match into rooms of K and send calls to the others
// of their room at R per second each for S seconds; the last line it prints is one line
// of key=value figures. Clients are spread over worker processes (each process may open
// only so many files); the server's memory comes from its status port when given.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "LoadWorker.h"

namespace {

// The rss_kb figure of the server's status page; 0 when it cannot be read.
std::uint64_t serverRssKb(const std::string& admin) {
    const auto colon = admin.rfind(':');
    if (admin.empty() || colon == std::string::npos) {
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(admin.substr(colon + 1))));
    if (inet_pton(AF_INET, admin.substr(0, colon).c_str(), &address.sin_addr) != 1) {
        return 0;
    }
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET / HTTP/1.0\r\n\r\n";
        (void)!write(fd, request.data(), request.size());
        char buffer[2048];
        ssize_t n = 0;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    const auto at = reply.find("rss_kb=");
    return at == std::string::npos ? 0 : std::stoull(reply.substr(at + 7));
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli("kaz-load: load and latency figures of a kaz-server", "kaz-load");
    kaz::load::LoadPlan plan;
    plan.url = "ws://127.0.0.1:7350/";
    plan.clients = 100;
    int processes = 0;
    std::string admin;
    cli.add_option("--server", plan.url, "the server's URL (ws://HOST:PORT/)");
    cli.add_option("--clients", plan.clients, "protocol clients in all")
        ->check(CLI::PositiveNumber);
    cli.add_option("--room-size", plan.roomSize, "members per room")->check(CLI::Range(2, 64));
    cli.add_option("--rate", plan.rate, "calls per second per client")->check(CLI::PositiveNumber);
    cli.add_option("--seconds", plan.seconds, "seconds of sending")->check(CLI::PositiveNumber);
    cli.add_option("--processes", processes, "worker processes (default: 1 per 9000 clients)");
    cli.add_option("--admin", admin, "HOST:PORT of the server's status port, for its memory");
    CLI11_PARSE(cli, argc, argv);

    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    if (processes <= 0) {
        processes = (plan.clients + 8999) / 9000;
    }
    // Every process gets whole rooms.
    const int rooms = (plan.clients + plan.roomSize - 1) / plan.roomSize;
    plan.clients = rooms * plan.roomSize;
    processes = std::min(processes, rooms);

    std::vector<std::pair<pid_t, int>> workers;
    for (int p = 0; p < processes; ++p) {
        kaz::load::LoadPlan share = plan;
        share.clients = (rooms / processes + (p < rooms % processes ? 1 : 0)) * plan.roomSize;
        share.tag = std::to_string(getpid()) + "-" + std::to_string(p);
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            std::perror("kaz-load: pipe");
            return 1;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipeFds[0]);
            const std::string line = kaz::load::runLoad(share).encode() + "\n";
            (void)!write(pipeFds[1], line.data(), line.size());
            close(pipeFds[1]);
            _exit(0);
        }
        close(pipeFds[1]);
        workers.emplace_back(pid, pipeFds[0]);
    }

    kaz::load::LoadResult total;
    for (const auto& [pid, fd] : workers) {
        std::string line;
        char buffer[65536];
        ssize_t n = 0;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            line.append(buffer, static_cast<std::size_t>(n));
        }
        close(fd);
        int status = 0;
        waitpid(pid, &status, 0);
        if (line.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            total.errors += 1;
            continue;
        }
        total.merge(kaz::load::LoadResult::decode(line));
    }
    const std::uint64_t rss = serverRssKb(admin);
    std::printf("delivered_per_second=%.0f\n",
                static_cast<double>(total.callsDelivered) / plan.seconds);
    std::printf(
        "clients=%d rooms=%llu calls_sent=%llu calls_delivered=%llu errors=%llu p50_ms=%.2f "
        "p99_ms=%.2f p999_ms=%.2f server_rss_kb=%llu\n",
        plan.clients, static_cast<unsigned long long>(total.rooms),
        static_cast<unsigned long long>(total.callsSent),
        static_cast<unsigned long long>(total.callsDelivered),
        static_cast<unsigned long long>(total.errors), total.percentileMs(0.5),
        total.percentileMs(0.99), total.percentileMs(0.999), static_cast<unsigned long long>(rss));
    return total.errors == 0 ? 0 : 1;
}
