// A soak in lockstep: rooms of headless devices play round after round through a fault
// proxy while a seeded plan cuts, stalls, blackholes and kills them at moments of game
// time. The server's timers run on the same game time, so a seed replays the same faults
// with the same outcome. Every turn's digests agree on every device of a room, no call
// is lost or heard twice, and rounds keep ending. (What a device had not sent yet when it
// died or left its room never left it, and is no lost call: see HarnessClient.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FaultPlan.h"
#include "NetFixture.h"

namespace kaz::test {
namespace {

server::Limits soakLimits() {
    server::Limits limits = lockstepLimits();
    limits.createsPerMinutePerAddress = 1000000;
    limits.failedJoinsPerMinutePerAddress = 1000000;
    limits.failedJoinsPerMinute = 1000000;
    return limits;  // the default resume window, in game seconds on every clock
}

struct SoakFigures {
    std::uint64_t rounds = 0;
    std::uint64_t desyncs = 0;
    std::uint64_t faults = 0;
    std::uint64_t quietTimeouts = 0;
    CallFigures calls;
    std::vector<std::string> failures;
};

SoakFigures soak(std::uint64_t seed, int devices, int seats, std::uint64_t rounds, double gap,
                 double serverStalls = 0.0, double serverRate = 1.0) {
    TestServer server(soakLimits(), ServerTime::Manual);
    NetTableOptions options =
        tableOptions(server, NetTableOptions::Match::Random, devices, seats, seed);
    options.faultProxy = true;
    options.serverTimeRate = serverRate;
    options.playOnFromTitle = true;
    options.ownRoomNames = true;
    BotSettings bot;
    bot.goHome = true;
    options.bots.assign(static_cast<std::size_t>(devices), bot);
    const NetTable* clock = nullptr;
    if (std::getenv("KAZ_SOAK_LOG") != nullptr) {
        options.log = [&clock](int device, std::string_view line) {
            std::fprintf(stderr, "%.2f %d: %.*s\n", clock != nullptr ? clock->elapsed() : 0.0,
                         device, static_cast<int>(line.size()), line.data());
        };
    }
    NetTable table(options);
    clock = &table;
    FaultPlan faults(table, FaultPlanSettings{seed, gap, serverStalls});
    if (std::getenv("KAZ_SOAK_LOG") != nullptr) {
        faults.onFault = [&table](int device, const std::string& what) {
            std::fprintf(stderr, "%.2f %d: FAULT %s\n", table.elapsed(), device, what.c_str());
        };
    }
    const double limit = 400.0 * static_cast<double>(rounds);
    while (table.roundsPlayed() < rounds && table.elapsed() < limit) {
        table.step();
        faults.step();
    }
    faults.clearAll();
    table.runUntil([] { return false; }, 30.0);
    SoakFigures figures;
    figures.rounds = table.roundsPlayed();
    figures.desyncs = table.desyncs();
    figures.faults = faults.made();
    figures.calls = table.calls();
    figures.quietTimeouts = table.quietTimeouts();
    for (const std::string& failure : table.failures()) {
        std::string line = failure;
        for (int i = 0; i < devices; ++i) {
            if (failure.find("device " + std::to_string(i)) != std::string::npos) {
                line.append(" [device ")
                    .append(std::to_string(i))
                    .append(": ")
                    .append(faults.history(i))
                    .append("]");
            }
        }
        figures.failures.push_back(line);
    }
    return figures;
}

// A soak once found a recycling and a draw four that a device heard together with the next
// moves after a stall or a blackhole; more seeds with KAZ_SOAK_SEEDS=FIRST:COUNT, faults
// more often with KAZ_SOAK_GAP=SECONDS (and every device's log and the faults as they come
// with KAZ_SOAK_LOG=1: a seed's log is the same on every run).
TEST(FaultSoak, SeededFaultsLeaveEveryRoomInStep) {
    std::uint64_t first = 1;
    std::uint64_t count = 1;
    if (const char* from = std::getenv("KAZ_SOAK_SEEDS")) {
        first = std::strtoull(from, nullptr, 10);
        const char* colon = std::strchr(from, ':');
        count = colon != nullptr ? std::strtoull(colon + 1, nullptr, 10) : 1;
    }
    // Game seconds between faults on average (KAZ_SOAK_GAP=SECONDS for a denser plan).
    double gap = 20.0;
    if (const char* given = std::getenv("KAZ_SOAK_GAP")) {
        gap = std::max(1.0, std::strtod(given, nullptr));
    }
    // The share of faults that stall every device at once, as a slow server does
    // (KAZ_SOAK_SERVER_STALLS=SHARE).
    double serverStalls = 0.0;
    if (const char* given = std::getenv("KAZ_SOAK_SERVER_STALLS")) {
        serverStalls = std::clamp(std::strtod(given, nullptr), 0.0, 1.0);
    }
    // The devices' clocks this many times faster than the server's, as the load tool plays
    // at a speed (KAZ_SOAK_SERVER_RATE=RATE).
    double serverRate = 1.0;
    if (const char* given = std::getenv("KAZ_SOAK_SERVER_RATE")) {
        serverRate = std::max(1.0, std::strtod(given, nullptr));
    }
    // At the default plan every seed ends rounds. A denser one kills a room's members faster
    // than a round ends in some seeds (a kill every minute or so with a gap of 4 s), so there
    // the run as a whole must end rounds, each seed only its own desyncs and calls.
    const bool everySeedEndsRounds = gap >= 10.0;
    std::uint64_t allRounds = 0;
    for (std::uint64_t seed = first; seed < first + count; ++seed) {
        const SoakFigures f = soak(seed, 8, 4, 6, gap, serverStalls, serverRate);
        allRounds += f.rounds;
        std::printf(
            "seed %llu rounds=%llu desyncs=%llu faults=%llu calls=%llu heard=%llu lost=%llu "
            "repeated=%llu quiet_timeouts=%llu\n",
            static_cast<unsigned long long>(seed), static_cast<unsigned long long>(f.rounds),
            static_cast<unsigned long long>(f.desyncs), static_cast<unsigned long long>(f.faults),
            static_cast<unsigned long long>(f.calls.sent),
            static_cast<unsigned long long>(f.calls.heard),
            static_cast<unsigned long long>(f.calls.lost),
            static_cast<unsigned long long>(f.calls.repeated),
            static_cast<unsigned long long>(f.quietTimeouts));
        EXPECT_GT(f.faults, 0U) << "seed " << seed;
        if (everySeedEndsRounds) {
            EXPECT_GT(f.rounds, 0U) << "seed " << seed;
        }
        EXPECT_EQ(f.desyncs, 0U) << "seed " << seed;
        EXPECT_EQ(f.calls.lost, 0U)
            << "seed " << seed << ": " << ::testing::PrintToString(f.calls.lostCalls);
        EXPECT_EQ(f.calls.repeated, 0U) << "seed " << seed;
        EXPECT_TRUE(f.failures.empty())
            << "seed " << seed << ": " << ::testing::PrintToString(f.failures);
    }
    EXPECT_GT(allRounds, 0U);
}

}  // namespace
}  // namespace kaz::test
