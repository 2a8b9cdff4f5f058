#include "GameWorker.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string_view>
#include <thread>

#include "NetTable.h"
#include "cards/Player.h"
#include "net/PhotonManager.h"
#include "table/GameScene.h"

namespace kaz::load {

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr std::size_t kFailuresKept = 10;
// Over all workers: every worker's own failures (desyncs, stuck rooms) have room before
// the sessions' notes crowd them out.
constexpr std::size_t kFailuresMerged = 40;
constexpr std::size_t kNotesKept = 3;

bool dealing(NetTable::Device& device) {
    const GameScene* table = device.table();
    if (table == nullptr || table->mPlayers.empty() || table->mCurPlayerIndex != -1) {
        return false;
    }
    return std::any_of(table->mPlayers.begin(), table->mPlayers.end(),
                       [](const Player* p) { return !p->mCards.empty(); });
}

// The faults of a soak: at random moments one device of a room in play has its network
// cut, stalled or blackholed for a few seconds, or is killed and started again; and now
// and then a master is killed in the middle of its deal.
class FaultPlan {
public:
    FaultPlan(NetTable& table, const GamePlan& plan)
        : mTable(table), mPlan(plan), mRandom(plan.seed * 7717U + 3U), mStart(steadySeconds()) {
        mNextAt = mStart + gap();
    }

    // The faults that hit a device, oldest first: what, when (game seconds from the
    // start) and for how long; for the lines that report a failure.
    [[nodiscard]] std::string history(int device) const {
        const auto found = mHistory.find(device);
        if (found == mHistory.end()) {
            return "none";
        }
        std::string out;
        for (const std::string& entry : found->second) {
            out.append(out.empty() ? "" : ", ").append(entry);
        }
        return out;
    }

    void step(double now) {
        for (auto it = mEnds.begin(); it != mEnds.end();) {
            if (now >= it->at) {
                if (it->restart) {
                    mTable.restart(it->device);
                } else {
                    mTable.proxy()->setFault(mTable.device(it->device).gate,
                                             FaultProxy::Fault::None);
                }
                mBusy.erase(it->device);
                it = mEnds.erase(it);
            } else {
                ++it;
            }
        }
        killAMasterMidDeal(now);
        if (now < mNextAt) {
            return;
        }
        mNextAt = now + gap();
        const int device = pickPlaying();
        if (device < 0) {
            return;
        }
        const double roll = uniform(0.0, 1.0);
        ++mMade;
        mBusy.insert(device);
        if (roll < 0.2) {
            mTable.drop(device);
            const double back = uniform(1.0, 4.0) / mPlan.speed;
            note(device, "kill", now, back);
            mEnds.push_back({device, now + back, true});
            return;
        }
        const FaultProxy::Fault fault = roll < 0.6    ? FaultProxy::Fault::Cut
                                        : roll < 0.85 ? FaultProxy::Fault::Stall
                                                      : FaultProxy::Fault::Blackhole;
        // Game seconds, as a player lives them.
        const double lasts = (fault == FaultProxy::Fault::Blackhole ? uniform(3.0, 9.0)
                                                                    : uniform(0.5, 6.0)) /
                             mPlan.speed;
        mTable.proxy()->setFault(mTable.device(device).gate, fault);
        note(device,
             fault == FaultProxy::Fault::Cut     ? "cut"
             : fault == FaultProxy::Fault::Stall ? "stall"
                                                 : "blackhole",
             now, lasts);
        mEnds.push_back({device, now + lasts, false});
    }

    void clearAll() {
        for (const End& end : mEnds) {
            if (end.restart) {
                mTable.restart(end.device);
            } else {
                mTable.proxy()->setFault(mTable.device(end.device).gate, FaultProxy::Fault::None);
            }
        }
        mEnds.clear();
        mBusy.clear();
    }

    [[nodiscard]] std::uint64_t made() const { return mMade; }

private:
    struct End {
        int device;
        double at;
        bool restart;
    };

    double uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(mRandom);
    }
    double gap() { return std::exponential_distribution<double>(1.0 / mPlan.faultGap)(mRandom); }

    void note(int device, const char* what, double now, double lasts) {
        std::vector<std::string>& entries = mHistory[device];
        constexpr std::size_t kKept = 6;
        if (entries.size() >= kKept) {
            entries.erase(entries.begin());
        }
        char line[96];
        std::snprintf(line, sizeof line, "%s at %.1f s for %.1f s", what,
                      (now - mStart) * mPlan.speed, lasts * mPlan.speed);
        entries.emplace_back(line);
    }

    // A device seated in a room with a game on, and no fault of its own under way.
    int pickPlaying() {
        std::vector<int> playing;
        for (int i = 0; i < mTable.deviceCount(); ++i) {
            NetTable::Device& device = mTable.device(i);
            if (mTable.alive(i) && !mBusy.contains(i) && device.client != nullptr &&
                device.client->inRoom() && device.table() != nullptr &&
                device.table()->mPhotonMgr != nullptr &&
                device.table()->mPhotonMgr->mGameStarted) {
                playing.push_back(i);
            }
        }
        if (playing.empty()) {
            return -1;
        }
        return playing[std::uniform_int_distribution<std::size_t>(0, playing.size() - 1)(
            mRandom)];
    }

    void killAMasterMidDeal(double now) {
        for (int i = 0; i < mTable.deviceCount(); ++i) {
            NetTable::Device& device = mTable.device(i);
            if (!mTable.alive(i) || mBusy.contains(i) || device.client == nullptr ||
                !device.client->inRoom() || !device.client->isMasterClient() ||
                !dealing(device)) {
                continue;
            }
            // Each deal is looked at once.
            const GameScene* table = device.table();
            if (mDealsSeen.insert({i, reinterpret_cast<std::uintptr_t>(table),
                                   device.watch->counts().rounds})
                    .second &&
                uniform(0.0, 1.0) < 0.03) {
                ++mMade;
                mBusy.insert(i);
                mTable.drop(i);
                const double back = uniform(1.0, 4.0) / mPlan.speed;
                note(i, "master kill mid-deal", now, back);
                mEnds.push_back({i, now + back, true});
            }
        }
    }

    NetTable& mTable;
    const GamePlan& mPlan;
    std::mt19937_64 mRandom;
    double mNextAt = 0.0;
    std::vector<End> mEnds;
    std::set<int> mBusy;
    std::set<std::tuple<int, std::uintptr_t, std::uint64_t>> mDealsSeen;
    std::uint64_t mMade = 0;
    double mStart = 0.0;
    std::map<int, std::vector<std::string>> mHistory;  // by device
};

// The devices a failure line names ("device 4 differs from device 7", "devices 3 4 5"),
// each once.
std::vector<int> devicesNamed(const std::string& line) {
    std::vector<int> out;
    std::istringstream words(line);
    std::string word;
    bool counting = false;
    while (words >> word) {
        if (word == "device" || word == "devices") {
            counting = true;
            continue;
        }
        if (counting && !word.empty() && std::isdigit(static_cast<unsigned char>(word[0])) != 0) {
            const int device = std::atoi(word.c_str());
            if (std::find(out.begin(), out.end(), device) == out.end()) {
                out.push_back(device);
            }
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
        if (failures.size() < kFailuresMerged) {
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
        << ' ' << stuck << ' ' << droppedCalls << ' ' << fallbacks << ' ' << failedWorkers << ' '
        << resumed << ' ' << left << ' ' << lostCalls << ' ' << repeatedCalls << ' ' << callsSent
        << ' ' << faultsMade;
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
            result.failedWorkers >> result.resumed >> result.left >> result.lostCalls >>
            result.repeatedCalls >> result.callsSent >> result.faultsMade;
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
    NetTable table(options);
    FaultPlan faults(table, plan);

    const double start = steadySeconds();
    while (steadySeconds() - start < plan.seconds &&
           (plan.rounds == 0 || table.roundsPlayed() < plan.rounds)) {
        table.step();
        if (plan.faults) {
            faults.step(steadySeconds());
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
        result.latency[static_cast<std::uint32_t>(std::max(0.0, std::floor(ms * 100.0)))] += 1;
    }
    // The table's own failures (desyncs, stuck rooms) first, then the sessions' notes.
    for (const std::string& failure : table.failures()) {
        if (result.failures.size() < kFailuresKept) {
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
