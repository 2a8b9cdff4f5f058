/*
 * Plays one process's share of a headless game load test and turns what happened into figures that
 * can travel as text. runGame builds a table from the plan, steps it until the time or the round
 * count runs out, then copies the table's counters, turn latencies and failure lines into a
 * GameResult. encode and decode carry that result as "F " lines for failures and one "R " line for
 * figures, and merge adds one result to another. The latency histogram goes through the helpers
 * shared with the protocol load worker, so both use the same text form.
 */
#include "GameWorker.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <thread>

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

// One worker's limit, which the table's failures and the sessions' notes share, the table's being
// added first.
constexpr std::size_t kFailuresKept = 10;
// Over all workers: every worker's own failures (desyncs, stuck rooms) have room before
// the sessions' notes crowd them out.
constexpr std::size_t kFailuresMerged = 40;
constexpr std::size_t kNotesKept = 3;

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
    for (const auto& [bucket, count] : other.latency) {
        latency[bucket] += count;
    }
    for (const std::string& failure : other.failures) {
        // Lines past the limit are dropped while the counters above still add up in full, so the
        // counts can be higher than the number of failures listed.
        if (failures.size() < kFailuresMerged) {
            failures.push_back(failure);
        }
    }
}

std::string GameResult::encode() const {
    std::ostringstream out;
    for (const std::string& failure : failures) {
        std::string line = failure;
        // The text is read back line by line, so a newline inside a failure would split it and
        // lose the part without an "F " in front.
        std::replace(line.begin(), line.end(), '\n', ' ');
        out << "F " << line << '\n';
    }
    out << "R " << clients << ' ' << rooms << ' ' << rounds << ' ' << turns << ' ' << desyncs
        << ' ' << stuck << ' ' << droppedCalls << ' ' << fallbacks << ' ' << failedWorkers << ' '
        << resumed << ' ' << left << ' ' << lostCalls << ' ' << repeatedCalls << ' ' << callsSent
        << ' ' << faultsMade;
    // The buckets come last because their number varies; each brings its own leading space, so
    // they follow the final figure directly.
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
        // rfind with position 0 tests the prefix only. Lines with neither prefix are skipped, so
        // stray output does not disturb the figures.
        if (line.rfind("F ", 0) == 0) {
            result.failures.push_back(line.substr(2));
            continue;
        }
        if (line.rfind("R ", 0) != 0) {
            continue;
        }
        figures = true;
        // The order of the fields must match encode exactly, since nothing on the line names them;
        // a new field has to be added at the same place in both. readLatency then takes the rest
        // of the line.
        std::istringstream in(line.substr(2));
        in >> result.clients >> result.rooms >> result.rounds >> result.turns >>
            result.desyncs >> result.stuck >> result.droppedCalls >> result.fallbacks >>
            result.failedWorkers >> result.resumed >> result.left >> result.lostCalls >>
            result.repeatedCalls >> result.callsSent >> result.faultsMade;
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
    // The session's own lines on what went wrong, and on why a table gave up the network.
    std::vector<std::string> notes;
    // The callback writes into notes by reference, so notes is declared before the table and
    // outlives it.
    options.log = [&notes](int device, std::string_view line) {
        static constexpr std::string_view kTold[] = {"dropped call", "OnCreateRoomFailed",
                                                     "OnJoinRoomFailed", "main time out",
                                                     "Time out...", "OnConnectFailed",
                                                     "OnConnectionFail"};
        if (notes.size() >= kNotesKept) {
            return;
        }
        for (const std::string_view told : kTold) {
            if (line.substr(0, told.size()) == told) {
                notes.push_back("device " + std::to_string(device) + ": " + std::string(line));
                return;
            }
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
    // The fault plan works on this table, so it is declared after it and destroyed before it. With
    // the default gap of 2 real seconds and speed of 10, faults come 20 game seconds apart on
    // average.
    NetTable table(options);
    // Faults are timed in game seconds; the plan's gap is in real ones.
    FaultPlan faults(table, FaultPlanSettings{plan.seed, plan.faultGap * plan.speed});

    const double start = steadySeconds();
    // Both limits are checked between steps, so a step that has begun is finished before the run
    // ends; a round limit still leaves the time limit in force.
    while (steadySeconds() - start < plan.seconds &&
           (plan.rounds == 0 || table.roundsPlayed() < plan.rounds)) {
        table.step();
        if (plan.faults) {
            faults.step();
        }
        if (table.framesLastStep() == 0) {
            // Nothing was due: a short rest instead of spinning on the sockets.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    if (plan.faults) {
        // The network comes back for everyone, and the rooms settle before the count.
        faults.clearAll();
        const double settle = steadySeconds();
        while (steadySeconds() - settle < 3.0) {
            table.step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    // Read after the settling time, so calls that arrive late once the faults are cleared are not
    // counted as lost.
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
    result.lostCalls = calls.lost;
    result.repeatedCalls = calls.repeated;
    result.callsSent = calls.sent;
    result.faultsMade = faults.made();
    for (const double ms : table.turnLatencies()) {
        // Turns milliseconds into 10-microsecond buckets: 12.345 ms becomes 1234.5 and lands in
        // bucket 1234. The clamp keeps a negative value from being cast to an unsigned bucket.
        result.latency[static_cast<std::uint32_t>(std::max(0.0, std::floor(ms * 100.0)))] += 1;
    }
    // The table's own failures (desyncs, stuck rooms) first, then the sessions' notes.
    for (const std::string& failure : table.failures()) {
        if (result.failures.size() < kFailuresKept) {
            // The seed goes on the line so that the failing run's plan can be told from the log,
            // and under faults each device named also gets its own fault history.
            std::string line = failure;
            line.append(" [seed ").append(std::to_string(plan.seed)).append("]");
            if (plan.faults) {
                for (const int device : devicesNamed(failure)) {
                    line.append(" [device ")
                        .append(std::to_string(device))
                        .append(": ")
                        .append(faults.history(device))
                        .append("]");
                }
            }
            result.failures.push_back(std::move(line));
        }
    }
    for (const std::string& failure : notes) {
        if (result.failures.size() < kFailuresKept) {
            result.failures.push_back(failure);
        }
    }
    return result;
}

}  // namespace kaz::load
