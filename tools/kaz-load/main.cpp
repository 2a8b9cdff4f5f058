// kaz-load: N protocol clients that match into rooms of K and send calls to the others
// of their room at R per second each for S seconds; the last line it prints is one line
// of key=value figures. Clients are spread over worker processes (each process may open
// only so many files); the server's memory comes from its status port when given.
//
// With --game the clients are headless game devices instead, playing whole rounds with
// bots in rooms of K, the game clocks X times faster than real time; every room's devices
// compare their table digests after every turn. A room's devices must be in one process
// for that, so each worker greets the server with a game version of its own: the server
// matches and names rooms per version, and random matchmaking stays inside the worker.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <thread>
#include <iostream>
#include <string>
#include <vector>

#include "GameWorker.h"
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

// Everything a worker wrote on its pipe; empty when it wrote nothing.
std::string readAll(int fd) {
    std::string text;
    char buffer[65536];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

// Runs `work` in `processes` forked workers, each writing its text on a pipe; gives every
// worker's text (empty for a worker that failed) once all have ended.
template <typename Work>
std::vector<std::string> inWorkers(int processes, const Work& work) {
    std::vector<std::pair<pid_t, int>> workers;
    for (int p = 0; p < processes; ++p) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            std::perror("kaz-load: pipe");
            break;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipeFds[0]);
            const std::string text = work(p);
            (void)!write(pipeFds[1], text.data(), text.size());
            close(pipeFds[1]);
            _exit(0);
        }
        close(pipeFds[1]);
        if (pid < 0) {
            std::perror("kaz-load: fork");
            close(pipeFds[0]);
            continue;
        }
        workers.emplace_back(pid, pipeFds[0]);
    }
    std::vector<std::string> texts;
    for (const auto& [pid, fd] : workers) {
        std::string text = readAll(fd);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            text.clear();
        }
        texts.push_back(std::move(text));
    }
    texts.resize(static_cast<std::size_t>(processes));
    return texts;
}

struct FaultOptions {
    bool faults = false;
    double gap = 2.0;
    std::uint64_t rounds = 0;
    std::string admin;
};

int runGameMode(const kaz::load::LoadPlan& plan, double speed, int processes,
                const FaultOptions& extra) {
    const std::uint64_t rssStart = serverRssKb(extra.admin);
    // Every process gets whole rooms.
    const int rooms = (plan.clients + plan.roomSize - 1) / plan.roomSize;
    const int clients = rooms * plan.roomSize;
    if (processes <= 0) {
        // A device is a whole app: the processor, not the open files, sets the number of
        // workers; one core is left to the server.
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        processes = std::max((clients + 4999) / 5000, std::max(1, cores - 1));
    }
    processes = std::min(processes, rooms);
    const std::string tag = std::to_string(getpid());
    const auto texts = inWorkers(processes, [&](int p) {
        kaz::load::GamePlan share;
        share.url = plan.url;
        share.clients = (rooms / processes + (p < rooms % processes ? 1 : 0)) * plan.roomSize;
        share.roomSize = plan.roomSize;
        share.seconds = plan.seconds;
        share.speed = speed;
        share.seed = static_cast<std::uint64_t>(p) + 1U;
        share.tag = "load-" + tag + "-" + std::to_string(p);
        share.faults = extra.faults;
        share.faultGap = extra.gap;
        // Rounds are shared out like rooms.
        share.rounds = extra.rounds == 0
                           ? 0
                           : extra.rounds / static_cast<std::uint64_t>(processes) +
                                 (static_cast<std::uint64_t>(p) <
                                          extra.rounds % static_cast<std::uint64_t>(processes)
                                      ? 1U
                                      : 0U);
        return kaz::load::runGame(share).encode();
    });
    kaz::load::GameResult total;
    for (const std::string& text : texts) {
        total.merge(kaz::load::GameResult::decode(text));
    }
    for (const std::string& failure : total.failures) {
        std::cerr << "kaz-load: " << failure << "\n";
    }
    if (total.failedWorkers > 0) {
        std::cerr << "kaz-load: " << total.failedWorkers << " worker(s) ended without figures\n";
    }
    std::printf("processes=%d turns=%llu fallbacks=%llu failed_workers=%llu\n", processes,
                static_cast<unsigned long long>(total.turns),
                static_cast<unsigned long long>(total.fallbacks),
                static_cast<unsigned long long>(total.failedWorkers));
    const std::uint64_t rssEnd = serverRssKb(extra.admin);
    if (extra.faults) {
        std::printf("faults=%llu calls_sent=%llu server_rss_start_kb=%llu server_rss_end_kb=%llu\n",
                    static_cast<unsigned long long>(total.faultsMade),
                    static_cast<unsigned long long>(total.callsSent),
                    static_cast<unsigned long long>(rssStart),
                    static_cast<unsigned long long>(rssEnd));
    }
    std::printf(
        "clients=%llu rooms=%llu rounds=%llu desyncs=%llu stuck=%llu dropped_calls=%llu "
        "p50_turn_ms=%.2f p99_turn_ms=%.2f resumed=%llu left=%llu lost_calls=%llu "
        "repeated_calls=%llu\n",
        static_cast<unsigned long long>(total.clients),
        static_cast<unsigned long long>(total.rooms),
        static_cast<unsigned long long>(total.rounds),
        static_cast<unsigned long long>(total.desyncs),
        static_cast<unsigned long long>(total.stuck),
        static_cast<unsigned long long>(total.droppedCalls),
        kaz::load::percentileMs(total.latency, 0.5), kaz::load::percentileMs(total.latency, 0.99),
        static_cast<unsigned long long>(total.resumed), static_cast<unsigned long long>(total.left),
        static_cast<unsigned long long>(total.lostCalls),
        static_cast<unsigned long long>(total.repeatedCalls));
    const bool clean = total.desyncs == 0 && total.stuck == 0 && total.droppedCalls == 0 &&
                       total.failedWorkers == 0 && total.lostCalls == 0 &&
                       total.repeatedCalls == 0;
    return clean ? 0 : 1;
}

int run(int argc, char** argv) {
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
    bool game = false;
    double speed = 10.0;
    cli.add_flag("--game", game,
                 "headless game devices that play whole rounds with bots (rooms of 2 to 4)");
    cli.add_option("--speed", speed, "--game: game seconds per real second")
        ->check(CLI::PositiveNumber);
    FaultOptions faults;
    cli.add_flag("--faults", faults.faults,
                 "--game: cut, stall, blackhole and kill devices at random moments (through a "
                 "fault proxy in each worker)");
    cli.add_option("--fault-gap", faults.gap, "--faults: mean real seconds between two faults")
        ->check(CLI::PositiveNumber);
    cli.add_option("--rounds", faults.rounds,
                   "--game: stop once this many rounds are played (--seconds still caps it)");
    CLI11_PARSE(cli, argc, argv);
    faults.admin = admin;

    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    if (game) {
        if (plan.roomSize > 4) {
            std::cerr << "kaz-load: --game plays rooms of 2 to 4\n";
            return 2;
        }
        return runGameMode(plan, speed, processes, faults);
    }
    if (processes <= 0) {
        processes = (plan.clients + 8999) / 9000;
    }
    // Every process gets whole rooms.
    const int rooms = (plan.clients + plan.roomSize - 1) / plan.roomSize;
    plan.clients = rooms * plan.roomSize;
    processes = std::min(processes, rooms);

    const std::string tag = std::to_string(getpid());
    const auto texts = inWorkers(processes, [&](int p) {
        kaz::load::LoadPlan share = plan;
        share.clients = (rooms / processes + (p < rooms % processes ? 1 : 0)) * plan.roomSize;
        share.tag = tag + "-" + std::to_string(p);
        return kaz::load::runLoad(share).encode() + "\n";
    });
    kaz::load::LoadResult total;
    for (const std::string& line : texts) {
        if (line.empty()) {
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

}  // namespace

// What the program throws ends it with its message, not with an abort.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "kaz-load: " << error.what() << '\n';
        return 1;
    }
}
