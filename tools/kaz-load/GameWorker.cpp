#include "GameWorker.h"

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>

#include "FaultPlan.h"
#include "NetTable.h"

namespace kaz::load {

namespace {

// Only differences between two readings mean anything, since the clock's zero is arbitrary; being
// steady, it does not jump when the wall clock is set.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Processor time this process has used, user and system.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A worker's table failures sent to the parent; the sessions' notes are one of each kind.
constexpr std::size_t kFailuresKept = 10;
// The last link events of a device shown on a failure line that names it.
constexpr std::size_t kLinkEventsKept = 6;
// The longest a worker with nothing due waits on its devices' sockets, real seconds.
constexpr double kRestAtMost = 0.001;

// What the table found: a room whose devices parted, a room where no turn began, or a
// referee's finding on one device's table.
std::string tableFailureKind(const std::string& line) {
    if (line.find(" differs from device ") != std::string::npos) {
        return "desync";
    }
    if (line.find(": no turn began for ") != std::string::npos) {
        return "stuck";
    }
    return "table";
}

bool isTableKind(const std::string& kind) {
    return kind == "desync" || kind == "stuck" || kind == "table";
}

// The devices a failure line names ("device 4 differs from device 7", "devices 3 4 5"),
// each once.
std::vector<int> devicesNamed(const std::string& line) {
    // Numbers count only while they follow "device" or "devices": "device 4 differs from device 7"
    // gives 4 and 7, and "devices 3 4 5" gives all three, in the order they are named.
    std::vector<int> out;
    std::istringstream words(line);
    std::string word;
    bool counting = false;
    while (words >> word) {
        if (word == "device" || word == "devices") {
            counting = true;
            continue;
        }
        // atoi stops at the first character that is not a digit, so a word such as "7:" still
        // gives 7. The cast is needed because isdigit is undefined for a negative char.
        if (counting && !word.empty() && std::isdigit(static_cast<unsigned char>(word[0])) != 0) {
            const int device = std::atoi(word.c_str());
            if (std::find(out.begin(), out.end(), device) == out.end()) {
                out.push_back(device);
            }
            // With only the singular word in the line, one number belongs to each "device"; a line
            // with "devices" goes on collecting until another word breaks the run.
            if (line.find("devices") == std::string::npos) {
                counting = false;
            }
            continue;
        }
        counting = false;
    }
    return out;
}

}  // namespace

void GameResult::merge(const GameResult& other) {
    clients += other.clients;
    rooms += other.rooms;
    rounds += other.rounds;
    turns += other.turns;
    desyncs += other.desyncs;
    stuck += other.stuck;
    droppedCalls += other.droppedCalls;
    fallbacks += other.fallbacks;
    failedWorkers += other.failedWorkers;
    resumed += other.resumed;
    left += other.left;
    lostCalls += other.lostCalls;
    repeatedCalls += other.repeatedCalls;
    callsSent += other.callsSent;
    faultsMade += other.faultsMade;
    cpuMs += other.cpuMs;
    playMs += other.playMs;
    busiestPermille = std::max(busiestPermille, other.busiestPermille);
    for (const auto& [bucket, count] : other.latency) {
        latency[bucket] += count;
    }
    // Every worker's lines are kept (each worker sends a bounded few), so that no worker's
    // desync is crowded out by earlier workers' notes; what the tables found comes first.
    failures.insert(failures.end(), other.failures.begin(), other.failures.end());
    std::stable_partition(failures.begin(), failures.end(),
                          [](const GameFailure& f) { return isTableKind(f.kind); });
}

std::string GameResult::encode() const {
    std::ostringstream out;
    for (const GameFailure& failure : failures) {
        std::string line = failure.line;
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::string kind = failure.kind.empty() ? std::string("note") : failure.kind;
        std::replace_if(
            kind.begin(), kind.end(),
            [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }, '_');
        out << "F " << kind << ' ' << line << '\n';
    }
    out << "R " << clients << ' ' << rooms << ' ' << rounds << ' ' << turns << ' ' << desyncs << ' '
        << stuck << ' ' << droppedCalls << ' ' << fallbacks << ' ' << failedWorkers << ' '
        << resumed << ' ' << left << ' ' << lostCalls << ' ' << repeatedCalls << ' ' << callsSent
        << ' ' << faultsMade << ' ' << cpuMs << ' ' << playMs << ' ' << busiestPermille;
    writeLatency(out, latency);
    out << '\n';
    return out.str();
}

GameResult GameResult::decode(const std::string& text) {
    GameResult result;
    std::istringstream lines(text);
    std::string line;
    bool figures = false;
    while (std::getline(lines, line)) {
        if (line.rfind("F ", 0) == 0) {
            const std::size_t space = line.find(' ', 2);
            GameFailure failure;
            failure.kind =
                line.substr(2, space == std::string::npos ? std::string::npos : space - 2);
            failure.line = space == std::string::npos ? std::string() : line.substr(space + 1);
            result.failures.push_back(std::move(failure));
            continue;
        }
        if (line.rfind("R ", 0) != 0) {
            continue;
        }
        figures = true;
        std::istringstream in(line.substr(2));
        in >> result.clients >> result.rooms >> result.rounds >> result.turns >> result.desyncs >>
            result.stuck >> result.droppedCalls >> result.fallbacks >> result.failedWorkers >>
            result.resumed >> result.left >> result.lostCalls >> result.repeatedCalls >>
            result.callsSent >> result.faultsMade >> result.cpuMs >> result.playMs >>
            result.busiestPermille;
        readLatency(in, result.latency);
    }
    if (!figures) {
        result.failedWorkers = 1;  // a worker that died before its figures
    }
    return result;
}

GameResult runGame(const GamePlan& plan) {
    NetTableOptions options;
    options.url = plan.url;
    options.match = NetTableOptions::Match::Random;
    options.devices = plan.clients;
    options.seats = plan.roomSize;
    options.seed = plan.seed;
    options.playOnFromTitle = true;
    options.speed = plan.speed;
    options.versionTag = "/" + plan.tag;
    options.deliveryNumbers = plan.deliveryNumbers;
    options.sharedLoop = true;
    // The session's own lines on what went wrong, and on why a table gave up the network:
    // the first of each kind, and how many of that kind came.
    struct Note {
        std::string_view kind;
        std::string first;
        std::uint64_t count = 0;
    };
    std::vector<Note> notes;
    // Each device's link as its client told it (drops and resumes, game seconds), for the
    // lines of the rooms it played in.
    std::map<int, std::deque<std::string>> links;
    const NetTable* playing = nullptr;
    options.log = [&notes, &links, &playing](int device, std::string_view line) {
        // What the client says, what the line shows, and whether the cause follows.
        struct LinkEvent {
            std::string_view told;
            std::string_view shown;
            bool cause;
        };
        static constexpr LinkEvent kLink[] = {
            {"multiplayer: connection dropped (", "dropped (", true},
            {"multiplayer: resumed in room", "resumed", false},
            {"multiplayer: connection lost: ", "lost: ", true}};
        for (const auto& [told, shown, cause] : kLink) {
            if (line.substr(0, told.size()) == told && playing != nullptr) {
                std::deque<std::string>& history = links[device];
                std::string event(shown);
                if (cause) {
                    event.append(line.substr(told.size()));
                }
                event.append(" at ")
                    .append(std::to_string(static_cast<long long>(playing->elapsed())))
                    .append(" s");
                history.push_back(std::move(event));
                if (history.size() > kLinkEventsKept) {
                    history.pop_front();
                }
            }
        }
        static constexpr std::pair<std::string_view, std::string_view> kTold[] = {
            {"dropped call", "dropped_call"},
            {"OnCreateRoomFailed", "create_room_failed"},
            {"OnJoinRoomFailed", "join_room_failed"},
            {"main time out", "main_time_out"},
            {"Time out...", "time_out"},
            {"OnConnectFailed", "connect_failed"},
            {"OnConnectionFail", "connection_failed"}};
        for (const auto& [told, kind] : kTold) {
            if (line.substr(0, told.size()) != told) {
                continue;
            }
            const auto known =
                std::find_if(notes.begin(), notes.end(),
                             [kind = kind](const Note& n) { return n.kind == kind; });
            if (known != notes.end()) {
                ++known->count;
            } else {
                notes.push_back(
                    {kind, "device " + std::to_string(device) + ": " + std::string(line), 1});
            }
            return;
        }
    };
    options.faultProxy = plan.faults;
    BotSettings bot;
    bot.goHome = true;
    options.bots.assign(static_cast<std::size_t>(plan.clients), bot);
    if (plan.faults) {
        // After a device comes back, the turn it held up still has its own time to run.
        options.stuckAfter = 60.0;
    }
    NetTable table(options);
    playing = &table;
    // Faults are timed in game seconds; the plan's gap is in real ones.
    FaultPlan faults(table, FaultPlanSettings{plan.seed, plan.faultGap * plan.speed});

    const double start = steadySeconds();
    const double cpuAtStart = cpuSeconds();
    while (steadySeconds() - start < plan.seconds &&
           (plan.rounds == 0 || table.roundsPlayed() < plan.rounds)) {
        table.step();
        if (plan.faults) {
            faults.step();
        }
        // Until the first device's own timer comes due, rest on the sockets (a socket with
        // data ends the rest at once) instead of spinning over devices that have nothing.
        if (const double due = std::min(table.nextDueIn(), kRestAtMost); due > 0.0) {
            table.rest(due);
        }
    }
    const double played = steadySeconds() - start;
    const double busy = cpuSeconds() - cpuAtStart;
    if (plan.faults) {
        // The network comes back for everyone, and the rooms settle before the count.
        faults.clearAll();
        const double settle = steadySeconds();
        while (steadySeconds() - settle < 3.0) {
            table.step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    const CallFigures calls = table.calls();

    GameResult result;
    result.clients = static_cast<std::uint64_t>(plan.clients);
    result.rooms = table.roomsSeen();
    result.rounds = table.roundsPlayed();
    result.turns = table.turnLatencies().size();
    result.desyncs = table.desyncs();
    result.stuck = table.stuckRooms();
    result.droppedCalls = table.droppedCalls();
    result.fallbacks = table.fallbacks();
    result.resumed = table.resumes();
    result.left = table.departures();
    if (plan.deliveryNumbers) {  // without them no call is known to have been heard
        result.lostCalls = calls.lost;
        result.repeatedCalls = calls.repeated;
    }
    result.callsSent = calls.sent;
    result.faultsMade = faults.made();
    result.cpuMs = static_cast<std::uint64_t>(busy * 1000.0);
    result.playMs = static_cast<std::uint64_t>(played * 1000.0);
    result.busiestPermille = played > 0.0 ? static_cast<std::uint64_t>(busy / played * 1000.0) : 0;
    for (const double ms : table.turnLatencies()) {
        result.latency[static_cast<std::uint32_t>(std::max(0.0, std::floor(ms * 100.0)))] += 1;
    }
    // The table's own failures (desyncs, stuck rooms) first, then the sessions' notes. A
    // room that parted reports every turn from then on: its first line of each kind says it.
    std::vector<std::pair<std::string, std::string>> roomsTold;
    for (const std::string& failure : table.failures()) {
        if (result.failures.size() >= kFailuresKept) {
            break;
        }
        const std::string kind = tableFailureKind(failure);
        if (kind != "table") {
            const std::string room = failure.substr(0, failure.find_first_of(",:"));
            const std::pair<std::string, std::string> told{kind, room};
            if (std::find(roomsTold.begin(), roomsTold.end(), told) != roomsTold.end()) {
                continue;
            }
            roomsTold.push_back(told);
        }
        std::string line = failure;
        line.append(" [seed ").append(std::to_string(plan.seed)).append("]");
        for (const int device : devicesNamed(failure)) {
            std::string seen;
            if (plan.faults) {
                seen = faults.history(device);
            }
            if (const auto history = links.find(device); history != links.end()) {
                for (const std::string& event : history->second) {
                    seen.append(seen.empty() ? "" : ", ").append(event);
                }
            }
            line.append(" [device ")
                .append(std::to_string(device))
                .append(": ")
                .append(seen.empty() ? std::string("link never dropped") : seen)
                .append("]");
        }
        result.failures.push_back({kind, std::move(line)});
    }
    for (const Note& note : notes) {
        std::string line = note.first;
        line.append(" [seed ").append(std::to_string(plan.seed)).append("]");
        if (note.count > 1) {
            line.append(" (").append(std::to_string(note.count)).append(" of this kind)");
        }
        result.failures.push_back({std::string(note.kind), std::move(line)});
    }
    playing = nullptr;  // the devices' last lines, as the table goes, are not timed
    return result;
}

}  // namespace kaz::load
