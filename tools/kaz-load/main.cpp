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
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "GameWorker.h"
#include "LoadWorker.h"
#include "ServerOptions.h"
#include "WireFigures.h"
#include "net/Server.h"
#include "session/Messages.h"

namespace {

// Part `p` of `total` shared out over `parts`, the first ones taking one more.
template <class N>
N shareOf(N total, N parts, N p) {
    return total / parts + (p < total % parts ? 1 : 0);
}

// One figure of the servers' status pages, added up; 0 when none answers.
std::uint64_t serversFigure(const std::vector<std::string>& admins, const std::string& key) {
    std::uint64_t sum = 0;
    for (const std::string& admin : admins) {
        sum += kaz::tools::statusFigure(admin, key);
    }
    return sum;
}
std::uint64_t serversRssKb(const std::vector<std::string>& admins) {
    return serversFigure(admins, "rss_kb");
}

// Waits, at most `limit` seconds, until no server holds a room (members cut off at the end
// keep theirs for the resume window); gives the seconds waited.
double waitForDrain(const std::vector<std::string>& admins, double limit) {
    const auto start = std::chrono::steady_clock::now();
    const auto waited = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    while (serversFigure(admins, "rooms") > 0 && waited() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return waited();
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
    double drainSeconds = 45.0;
    std::uint64_t warmUpRounds = 0;
    std::vector<std::string> admins;
    bool gameWire = false;
};

// Plays `rounds` rounds (0: until the time is up) in `processes` workers, whose rooms
// are told apart by `pass`; gives their figures together.
kaz::load::GameResult playRounds(const kaz::load::LoadPlan& plan, double speed, int processes,
                                 int rooms, const FaultOptions& extra, std::uint64_t rounds,
                                 const std::string& pass) {
    const std::string tag = std::to_string(getpid()) + pass;
    const auto texts = inWorkers(processes, [&](int p) {
        kaz::load::GamePlan share;
        // Whole workers go round the servers.
        share.url = plan.urls[static_cast<std::size_t>(p) % plan.urls.size()];
        share.clients = shareOf(rooms, processes, p) * plan.roomSize;
        share.roomSize = plan.roomSize;
        share.seconds = plan.seconds;
        share.speed = speed;
        share.seed = static_cast<std::uint64_t>(p) + 1U;
        share.tag = "load-" + tag + "-" + std::to_string(p);
        share.faults = extra.faults;
        share.faultGap = extra.gap;
        share.deliveryNumbers = !extra.gameWire;
        // Rounds are shared out like rooms.
        share.rounds = rounds == 0 ? 0
                                   : shareOf(rounds, static_cast<std::uint64_t>(processes),
                                             static_cast<std::uint64_t>(p));
        return kaz::load::runGame(share).encode();
    });
    kaz::load::GameResult total;
    for (const std::string& text : texts) {
        total.merge(kaz::load::GameResult::decode(text));
    }
    for (const kaz::load::GameFailure& failure : total.failures) {
        std::cerr << "kaz-load: " << failure.kind << ": " << failure.line << "\n";
    }
    if (total.failedWorkers > 0) {
        std::cerr << "kaz-load: " << total.failedWorkers << " worker(s) ended without figures\n";
    }
    return total;
}

int runGameMode(const kaz::load::LoadPlan& plan, double speed, int processes,
                const FaultOptions& extra) {
    // The servers' memory is printed with the faults' figures only, each reading taken
    // while the servers hold no room: fresh, after the warm-up rounds (code and caches
    // touched once, the allocator's heap grown to its working size), and after the run.
    const auto rss = [&] { return serversRssKb(extra.admins); };
    const auto heap = [&] { return serversFigure(extra.admins, "heap_kb"); };
    const std::uint64_t rssFresh = extra.faults ? rss() : 0;
    const std::uint64_t heapFresh = extra.faults ? heap() : 0;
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
    if (extra.faults && extra.warmUpRounds > 0) {
        const kaz::load::GameResult warm =
            playRounds(plan, speed, processes, rooms, extra, extra.warmUpRounds, "-warm");
        const double drained = waitForDrain(extra.admins, extra.drainSeconds);
        std::printf("warm_up_rounds=%llu warm_up_desyncs=%llu warm_up_stuck=%llu drain_s=%.1f\n",
                    static_cast<unsigned long long>(warm.rounds),
                    static_cast<unsigned long long>(warm.desyncs),
                    static_cast<unsigned long long>(warm.stuck), drained);
    }
    const std::uint64_t rssStart = extra.faults ? rss() : 0;
    const std::uint64_t heapStart = extra.faults ? heap() : 0;
    const kaz::load::WireReading wireBefore = kaz::load::readWire(extra.admins);
    // A turn begins on every device with the master's call naming the next player; the
    // server writes it at once by that number.
    const std::uint32_t turnCall = messageRow(kaz::Msg::setNextPlayerTurn).number();
    static_assert(static_cast<std::uint32_t>(kaz::Msg::setNextPlayerTurn) ==
                  kaz::server::ServerSettings::kTurnCallNumber);
    const kaz::server::CallTimes::Reading turnsBefore =
        kaz::load::readCallTimes(extra.admins, turnCall);
    const kaz::load::GameResult total =
        playRounds(plan, speed, processes, rooms, extra, extra.rounds, "");
    kaz::load::printWire(wireBefore, kaz::load::readWire(extra.admins), total.turns);
    const kaz::server::CallTimes::Reading serverTurns =
        kaz::load::callTimesSince(turnsBefore, kaz::load::readCallTimes(extra.admins, turnCall));
    std::printf("processes=%d turns=%llu fallbacks=%llu failed_workers=%llu\n", processes,
                static_cast<unsigned long long>(total.turns),
                static_cast<unsigned long long>(total.fallbacks),
                static_cast<unsigned long long>(total.failedWorkers));
    if (extra.faults) {
        const double drained = waitForDrain(extra.admins, extra.drainSeconds);
        std::printf(
            "faults=%llu calls_sent=%llu server_rss_start_kb=%llu server_rss_end_kb=%llu "
            "drain_s=%.1f server_heap_start_kb=%llu server_heap_end_kb=%llu "
            "server_rss_fresh_kb=%llu server_heap_fresh_kb=%llu\n",
            static_cast<unsigned long long>(total.faultsMade),
            static_cast<unsigned long long>(total.callsSent),
            static_cast<unsigned long long>(rssStart), static_cast<unsigned long long>(rss()),
            drained, static_cast<unsigned long long>(heapStart),
            static_cast<unsigned long long>(heap()), static_cast<unsigned long long>(rssFresh),
            static_cast<unsigned long long>(heapFresh));
    }
    // The servers' own figure of a turn, when their status pages answer: from reading the
    // master's call that begins it to writing the room's last copy of it.
    std::string serverFigures;
    if (serverTurns.count > 0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      " server_turn_calls=%llu server_p50_turn_ms=%.3f server_p99_turn_ms=%.3f",
                      static_cast<unsigned long long>(serverTurns.count),
                      kaz::server::callTimeQuantileMs(serverTurns, 0.5),
                      kaz::server::callTimeQuantileMs(serverTurns, 0.99));
        serverFigures = text;
    }
    std::printf(
        "clients=%llu rooms=%llu rounds=%llu desyncs=%llu stuck=%llu dropped_calls=%llu "
        "p50_turn_ms=%.2f p99_turn_ms=%.2f resumed=%llu left=%llu lost_calls=%llu "
        "repeated_calls=%llu worker_cpu_pct=%.0f busiest_worker_cpu_pct=%.0f%s\n",
        static_cast<unsigned long long>(total.clients),
        static_cast<unsigned long long>(total.rooms), static_cast<unsigned long long>(total.rounds),
        static_cast<unsigned long long>(total.desyncs),
        static_cast<unsigned long long>(total.stuck),
        static_cast<unsigned long long>(total.droppedCalls),
        kaz::load::percentileMs(total.latency, 0.5), kaz::load::percentileMs(total.latency, 0.99),
        static_cast<unsigned long long>(total.resumed), static_cast<unsigned long long>(total.left),
        static_cast<unsigned long long>(total.lostCalls),
        static_cast<unsigned long long>(total.repeatedCalls),
        total.playMs > 0
            ? 100.0 * static_cast<double>(total.cpuMs) / static_cast<double>(total.playMs)
            : 0.0,
        static_cast<double>(total.busiestPermille) / 10.0, serverFigures.c_str());
    // A run in which every room fell back to computer players measured nothing: the
    // servers refused the games.
    const bool refused = total.rooms == 0 && total.fallbacks > 0;
    if (refused) {
        std::fprintf(stderr,
                     "kaz-load: no room played online (%llu fallbacks to computer players): "
                     "the servers refused the games; see their log\n",
                     static_cast<unsigned long long>(total.fallbacks));
    }
    const bool clean = !refused && total.desyncs == 0 && total.stuck == 0 &&
                       total.droppedCalls == 0 && total.failedWorkers == 0 &&
                       total.lostCalls == 0 && total.repeatedCalls == 0;
    return clean ? 0 : 1;
}

// The servers as given, each once, in the order first given.
std::vector<std::string> distinct(const std::vector<std::string>& urls) {
    std::vector<std::string> out;
    for (const std::string& url : urls) {
        if (std::find(out.begin(), out.end(), url) == out.end()) {
            out.push_back(url);
        }
    }
    return out;
}

void printFigures(const char* lead, const kaz::load::LoadFigures& f, std::uint64_t rssKb,
                  const char* tail = "") {
    std::printf(
        "%sclients=%llu rooms=%llu calls_sent=%llu calls_delivered=%llu errors=%llu p50_ms=%.2f "
        "p99_ms=%.2f p999_ms=%.2f server_rss_kb=%llu%s\n",
        lead, static_cast<unsigned long long>(f.clients), static_cast<unsigned long long>(f.rooms),
        static_cast<unsigned long long>(f.callsSent),
        static_cast<unsigned long long>(f.callsDelivered),
        static_cast<unsigned long long>(f.errors), f.percentileMs(0.5), f.percentileMs(0.99),
        f.percentileMs(0.999), static_cast<unsigned long long>(rssKb), tail);
}

// The relay's default: half the machine's cores sending and reading (a server on one core
// takes several clients' cores to saturate, and the other half stays with the servers and the
// machine), and at least one worker per 9,000 clients for the open-file limit.
int relayWorkers(int clients) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::max((clients + 8999) / 9000, std::max(1, cores / 2));
}

int runLoadMode(kaz::load::LoadPlan plan, int processes, const std::vector<std::string>& admins) {
    if (processes <= 0) {
        processes = relayWorkers(plan.clients);
    }
    // Every process gets whole rooms.
    const int rooms = (plan.clients + plan.roomSize - 1) / plan.roomSize;
    plan.clients = rooms * plan.roomSize;
    processes = std::min(processes, rooms);

    // One flag in memory all workers share: a worker whose clients are refused stops them all.
    void* shared = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared != MAP_FAILED) {
        plan.runStopped = new (shared) std::atomic<int>(0);
    }
    const std::string tag = std::to_string(getpid());
    const auto texts = inWorkers(processes, [&](int p) {
        kaz::load::LoadPlan share = plan;
        const int before = rooms / processes * p + std::min(p, rooms % processes);
        share.clients = shareOf(rooms, processes, p) * plan.roomSize;
        share.firstServer = before % static_cast<int>(plan.urls.size());
        share.tag = tag + "-" + std::to_string(p);
        return kaz::load::runLoad(share).encode();
    });
    kaz::load::LoadResult byEntry;
    std::uint64_t failedWorkers = 0;
    for (const std::string& text : texts) {
        if (text.empty()) {
            ++failedWorkers;
            continue;
        }
        byEntry.merge(kaz::load::LoadResult::decode(text));
    }
    // A server given twice has twice the share; its figures are one server's.
    const std::vector<std::string> servers = distinct(plan.urls);
    std::vector<kaz::load::LoadFigures> byServer(servers.size());
    for (std::size_t e = 0; e < byEntry.servers.size() && e < plan.urls.size(); ++e) {
        const auto at = std::find(servers.begin(), servers.end(), plan.urls[e]) - servers.begin();
        byServer[static_cast<std::size_t>(at)].merge(byEntry.servers[e]);
    }
    kaz::load::LoadFigures total = byEntry.total();
    total.clients = static_cast<std::uint64_t>(plan.clients);
    total.errors += failedWorkers;
    if (servers.size() > 1) {
        for (std::size_t s = 0; s < servers.size(); ++s) {
            const std::string lead = "server=" + servers[s] + " ";
            printFigures(lead.c_str(), byServer[s],
                         s < admins.size() ? kaz::tools::statusFigure(admins[s], "rss_kb") : 0);
        }
    }
    // The measured rate closes the last line, the figure a saturation run is read by.
    const std::string rate =
        " delivered_per_second=" +
        std::to_string(std::llround(static_cast<double>(total.callsDelivered) / plan.seconds));
    printFigures("", total, serversRssKb(admins), rate.c_str());
    return total.errors == 0 ? 0 : 1;
}

int run(int argc, char** argv) {
    CLI::App cli("kaz-load: load and latency figures of a kaz-server", "kaz-load");
    kaz::load::LoadPlan plan;
    plan.clients = 100;
    int processes = 0;
    std::vector<std::string> admins;
    kaz::tools::addServerOption(cli, plan.urls,
                                "a server's URL (ws://HOST:PORT/); give several to spread the "
                                "rooms over them in turn (one given twice gets twice the share)");
    cli.add_option("--clients", plan.clients, "protocol clients in all")
        ->check(CLI::PositiveNumber);
    cli.add_option("--room-size", plan.roomSize, "members per room")->check(CLI::Range(2, 64));
    cli.add_option("--rate", plan.rate, "calls per second per client")->check(CLI::PositiveNumber);
    cli.add_option("--seconds", plan.seconds, "seconds of sending")->check(CLI::PositiveNumber);
    cli.add_option("--processes", processes,
                   "worker processes (default: half the cores and at least 1 per 9000 "
                   "clients; --game: the cores but one, at least 1 per 5000 devices)");
    cli.add_flag("--can-resume", plan.canResume,
                 "the clients say they can resume, as the game's do: the server keeps their "
                 "places and their rooms' recent messages for them");
    kaz::tools::addAdminOption(cli, admins,
                               "HOST:PORT of a server's status port, for its memory (one per "
                               "server, in the order of --server)");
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
    cli.add_option("--drain-seconds", faults.drainSeconds,
                   "--faults: at most this long to wait, after the rounds, for the servers to "
                   "hold no room before their memory is read again")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--warm-up-rounds", faults.warmUpRounds,
                   "--faults: rounds played first, outside the figures, so that the servers' "
                   "memory at the start is a warmed server's")
        ->check(CLI::NonNegativeNumber);
    cli.add_flag("--game-wire", faults.gameWire,
                 "--game: the devices speak the game's own wire, without the delivery numbers "
                 "by which lost and repeated calls are counted (for the bytes per turn)");
    CLI11_PARSE(cli, argc, argv);
    faults.admins = admins;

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
    return runLoadMode(plan, processes, admins);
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
