#include "NetCuts.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

#include "NetTable.h"
#include "cards/Player.h"
#include "table/GameScene.h"

namespace kaz {

namespace {

// Monotonic, so a change of the wall clock during a run cannot bend the measured delays.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the command through the shell with "on" or "off" and the address as its two arguments. It
// blocks until the command ends, and the table is not stepped meanwhile.
bool run(const std::string& command, std::string_view what, const std::string& address) {
    const std::string line = command + " " + std::string(what) + " " + address;
    return std::system(line.c_str()) == 0;
}

// Negative stands for an event that was not seen: -1 gives "never", 6.5 gives "6.50".
std::string seconds(double value) {
    if (value < 0) {
        return "never";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

bool runNetCuts(const NetCutPlan& plan, const std::function<void(std::string_view)>& out) {
    // What each device has said about each actor, with the real time it said it.
    struct Seen {
        double away = -1;
        double back = -1;
        double left = -1;
    };
    std::map<std::pair<int, int>, Seen> seen;  // by device, actor
    std::map<int, double> selfKnew;            // by device: when its client began to resume
    NetTableOptions options;
    options.url = plan.url;
    options.match = NetTableOptions::Match::Random;
    options.devices = plan.seats;
    options.seats = plan.seats;
    options.seed = plan.seed;
    options.speed = 1.0;  // real time: the kernel's cuts are in real seconds
    options.stuckAfter = 120.0;
    options.localAddresses = plan.addresses;
    BotSettings bot;
    bot.goHome = false;
    options.bots.assign(static_cast<std::size_t>(plan.seats), bot);
    options.log = [&](int device, std::string_view line) {
        const auto number = [&line](std::string_view prefix) {
            return std::atoi(std::string(line.substr(prefix.size())).c_str());
        };
        const double now = steadySeconds();
        for (const auto& [prefix, field] :
             {std::pair<std::string_view, double Seen::*>{"OnPlayerAway: ", &Seen::away},
              {"OnPlayerBack: ", &Seen::back},
              {"OnPlayerLeftRoom: ", &Seen::left}}) {
            if (line.substr(0, prefix.size()) == prefix) {
                double& at = seen[{device, number(prefix)}].*field;
                at = now;
            }
        }
        if (line == "OnReconnecting") {
            selfKnew[device] = now;
        }
    };
    NetTable table(options);
    const auto stepFor = [&table](double realSeconds, const std::function<bool()>& until) {
        const double start = steadySeconds();
        while (steadySeconds() - start < realSeconds) {
            table.step();
            if (until && until()) {
                return true;
            }
            if (table.framesLastStep() == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        }
        return false;
    };
    const auto turns = [&table] { return table.device(0).turnsSeen; };
    if (!stepFor(120.0, [&] { return turns() >= 3; })) {
        out("net-cuts: no networked game started (is the server reachable from every address?)");
        return false;
    }

    bool clean = true;
    int number = 0;
    for (const NetCutPlan::Cut& cut : plan.cuts) {
        ++number;
        NetTable::Device& device = table.device(cut.device);
        if (device.client == nullptr || !device.client->inRoom()) {
            out("net-cuts: device " + std::to_string(cut.device) + " is not in a room");
            clean = false;
            break;
        }
        const int actor = device.client->inner().localMember()->actorNumber;
        const std::string room = device.client->inner().roomName();
        const std::uint64_t desyncsBefore = table.desyncs();
        for (int i = 0; i < table.deviceCount(); ++i) {
            seen.erase({i, actor});
        }
        selfKnew.erase(cut.device);
        const std::string& address = plan.addresses.at(static_cast<std::size_t>(cut.device));
        const double cutAt = steadySeconds();
        if (!run(plan.command, "on", address)) {
            out("net-cuts: the cut command failed");
            return false;
        }
        stepFor(cut.seconds, nullptr);
        run(plan.command, "off", address);
        // Back, or gone for good (past the window); then a few turns to compare digests.
        const auto settled = [&] {
            for (int i = 0; i < table.deviceCount(); ++i) {
                if (i == cut.device) {
                    continue;
                }
                const Seen& s = seen[{i, actor}];
                const bool wasAway = s.away >= 0;
                if (s.left < 0 && wasAway && s.back < 0) {
                    return false;
                }
            }
            return !device.client || !device.client->inner().resuming();
        };
        stepFor(45.0, settled);
        const std::uint64_t turnsThen = turns();
        stepFor(60.0, [&] { return turns() >= turnsThen + 4 || table.allSawResults(1); });

        double othersKnew = -1;
        bool resumed = true;
        bool left = false;
        for (int i = 0; i < table.deviceCount(); ++i) {
            if (i == cut.device) {
                continue;
            }
            const Seen& s = seen[{i, actor}];
            if (s.away >= 0) {
                othersKnew = std::max(othersKnew, s.away - cutAt);
            }
            left = left || s.left >= 0;
            resumed = resumed && s.left < 0;
        }
        const bool sameSeat = device.client && device.client->inRoom() &&
                              device.client->inner().roomName() == room &&
                              device.client->inner().localMember()->actorNumber == actor;
        resumed = resumed && sameSeat;
        const bool equal = table.desyncs() == desyncsBefore;
        const double selfAfter = selfKnew.contains(cut.device) ? selfKnew[cut.device] - cutAt : -1;
        out("cut " + std::to_string(number) + ": device=" + std::to_string(cut.device) +
            " seconds=" + seconds(cut.seconds) + " others_knew_after=" + seconds(othersKnew) +
            " device_knew_after=" + seconds(selfAfter) + " resumed=" + (resumed ? "yes" : "no") +
            " left=" + (left ? "yes" : "no") + " digests_equal=" + (equal ? "yes" : "no"));
        clean = clean && equal && (resumed || left);
    }
    const CallFigures calls = table.calls();
    out("net-cuts: cuts=" + std::to_string(plan.cuts.size()) + " desyncs=" +
        std::to_string(table.desyncs()) + " resumes=" + std::to_string(table.resumes()) +
        " lost_calls=" + std::to_string(calls.lost) +
        " repeated_calls=" + std::to_string(calls.repeated));
    return clean && calls.lost == 0 && calls.repeated == 0;
}

}  // namespace kaz
