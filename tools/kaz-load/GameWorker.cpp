#include "GameWorker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string_view>
#include <thread>

#include "NetTable.h"

namespace kaz::load {

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr std::size_t kFailuresKept = 10;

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
    for (const auto& [bucket, count] : other.latency) {
        latency[bucket] += count;
    }
    for (const std::string& failure : other.failures) {
        if (failures.size() < kFailuresKept) {
            failures.push_back(failure);
        }
    }
}

std::string GameResult::encode() const {
    std::ostringstream out;
    for (const std::string& failure : failures) {
        std::string line = failure;
        std::replace(line.begin(), line.end(), '\n', ' ');
        out << "F " << line << '\n';
    }
    out << "R " << clients << ' ' << rooms << ' ' << rounds << ' ' << turns << ' ' << desyncs
        << ' ' << stuck << ' ' << droppedCalls << ' ' << fallbacks << ' ' << failedWorkers;
    for (const auto& [bucket, count] : latency) {
        out << ' ' << bucket << ':' << count;
    }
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
            result.failures.push_back(line.substr(2));
            continue;
        }
        if (line.rfind("R ", 0) != 0) {
            continue;
        }
        figures = true;
        std::istringstream in(line.substr(2));
        in >> result.clients >> result.rooms >> result.rounds >> result.turns >>
            result.desyncs >> result.stuck >> result.droppedCalls >> result.fallbacks >>
            result.failedWorkers;
        std::string pair;
        while (in >> pair) {
            const auto colon = pair.find(':');
            if (colon != std::string::npos) {
                result.latency[static_cast<std::uint32_t>(std::stoul(pair.substr(0, colon)))] +=
                    std::stoull(pair.substr(colon + 1));
            }
        }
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
    options.log = [&notes](int device, std::string_view line) {
        static constexpr std::string_view kTold[] = {"dropped call", "OnCreateRoomFailed",
                                                     "OnJoinRoomFailed", "main time out",
                                                     "Time out...", "OnConnectFailed",
                                                     "OnConnectionFail"};
        if (notes.size() >= kFailuresKept) {
            return;
        }
        for (const std::string_view told : kTold) {
            if (line.substr(0, told.size()) == told) {
                notes.push_back("device " + std::to_string(device) + ": " + std::string(line));
                return;
            }
        }
    };
    NetTable table(options);

    const double start = steadySeconds();
    while (steadySeconds() - start < plan.seconds) {
        table.step();
        if (table.framesLastStep() == 0) {
            // Nothing was due: a short rest instead of spinning on the sockets.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    GameResult result;
    result.clients = static_cast<std::uint64_t>(plan.clients);
    result.rooms = table.roomsSeen();
    result.rounds = table.roundsPlayed();
    result.turns = table.turnLatencies().size();
    result.desyncs = table.desyncs();
    result.stuck = table.stuckRooms();
    result.droppedCalls = table.droppedCalls();
    result.fallbacks = table.fallbacks();
    for (const double ms : table.turnLatencies()) {
        result.latency[static_cast<std::uint32_t>(std::max(0.0, std::floor(ms * 100.0)))] += 1;
    }
    for (const std::string& failure : notes) {
        result.failures.push_back(failure);
    }
    for (const std::string& failure : table.failures()) {
        if (result.failures.size() < kFailuresKept) {
            result.failures.push_back(failure);
        }
    }
    return result;
}

}  // namespace kaz::load
