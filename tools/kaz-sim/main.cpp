// kaz-sim: plays local rounds headless at virtual time, the bot at seat 0 and computer
// players elsewhere, checking the table's invariants after every frame. The last line is
// one line of key=value figures.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

#include "NetCuts.h"
#include "ReplayPlayback.h"
#include "Simulator.h"

namespace {

int run(int argc, char** argv) {
    CLI::App cli("Plays local rounds of kaz headless and checks the table after every frame.",
                 "kaz-sim");
    kaz::SimOptions options;
    bool watch = false;
    cli.add_option("--rounds", options.rounds, "rounds to play")->check(CLI::PositiveNumber);
    cli.add_option("--seats", options.seats, "seats at the table")->check(CLI::Range(2, 4));
    cli.add_option("--match", options.matchTarget,
                   "play matches to this target (200, 500 or 1000) instead of single rounds")
        ->check(CLI::IsMember({200, 500, 1000}));
    cli.add_option("--matches", options.matches, "matches to play with --match")
        ->check(CLI::PositiveNumber);
    cli.add_option("--seed", options.seed, "seed of the table and the bot");
    cli.add_option("--forget-call", options.forgetCall,
                   "chance that the bot leaves the KAZ button unpressed")
        ->check(CLI::Range(0.0, 1.0));
    cli.add_option("--idle", options.idle,
                   "chance that the bot looks away for a turn and lets the timer play it")
        ->check(CLI::Range(0.0, 1.0));
    cli.add_flag("--watch", watch, "print every move as a readable line");
    std::string replays;
    std::string replayFile;
    cli.add_option("--replays", replays,
                   "keep each round's replay in this folder (round i is started from seed+i)");
    cli.add_option("--replay", replayFile,
                   "play one kept round back by its calls and say whether its digests are "
                   "equal (with --watch, list its calls first)");
    // Real cuts (scripts/net-cuts.sh): a networked room whose devices' packets a command
    // drops.
    kaz::NetCutPlan cuts;
    std::string cutList;
    auto* netCuts =
        cli.add_subcommand("net-cuts", "a networked room with real cuts of its devices");
    netCuts->add_option("--server", cuts.url, "the server's URL")->required();
    netCuts->add_option("--seats", cuts.seats, "devices in the room")->check(CLI::Range(2, 4));
    netCuts->add_option("--addresses", cuts.addresses, "the local address of each device")
        ->required()
        ->delimiter(',');
    netCuts->add_option("--command", cuts.command, "run as COMMAND on|off ADDRESS")->required();
    netCuts->add_option("--cuts", cutList, "DEVICE:SECONDS,... in order")->required();
    netCuts->add_option("--seed", cuts.seed, "seed of the tables and the bots");
    cli.set_version_flag("--version", std::string("kaz-sim ").append(KAZ_VERSION));
    CLI11_PARSE(cli, argc, argv);
    if (netCuts->parsed()) {
        std::string entry;
        std::istringstream list(cutList);
        while (std::getline(list, entry, ',')) {
            const auto colon = entry.find(':');
            if (colon == std::string::npos) {
                std::cerr << "kaz-sim: --cuts wants DEVICE:SECONDS, not " << entry << '\n';
                return 2;
            }
            cuts.cuts.push_back(
                {std::stoi(entry.substr(0, colon)), std::stod(entry.substr(colon + 1))});
        }
        const bool ok =
            kaz::runNetCuts(cuts, [](std::string_view line) { std::cout << line << std::endl; });
        return ok ? 0 : 1;
    }

    if (!replayFile.empty()) {
        const kaz::ReplayRead read = kaz::readReplayFile(replayFile);
        if (!read.replay) {
            std::cerr << "kaz-sim: replay refused: " << read.error << '\n';
            return 2;
        }
        if (watch) {
            // The kept round as it goes: each call, and where the checks fall.
            std::size_t check = 0;
            for (std::size_t i = 0; i < read.replay->calls.size(); ++i) {
                std::cout << i << ' ' << kaz::callText(read.replay->calls[i]) << '\n';
                while (check < read.replay->checks.size() &&
                       read.replay->checks[check].calls == i + 1) {
                    std::cout << "  check " << check++ << '\n';
                }
            }
        }
        const kaz::PlaybackResult played = kaz::playBack(*read.replay);
        if (!played.digestsEqual) {
            std::cerr << "kaz-sim: " << played.difference << '\n';
        }
        std::printf("digests_equal=%s calls=%llu checks=%llu\n", played.digestsEqual ? "yes" : "no",
                    static_cast<unsigned long long>(played.calls),
                    static_cast<unsigned long long>(played.checks));
        return played.digestsEqual ? 0 : 1;
    }

    if (watch) {
        options.watch = [](std::string_view line) { std::cout << line << '\n'; };
    }
    kaz::SimResult result;
    if (replays.empty()) {
        kaz::Simulator sim(options);
        result = sim.run();
    } else if (options.matchTarget > 0) {
        // The matches on one table, each of their rounds kept: a round's replay carries the
        // standing it began with, so it plays back on its own.
        options.replays = replays;
        kaz::Simulator sim(options);
        result = sim.run();
    } else {
        // One fresh table a round, each from a seed of its own, so that any one round can
        // also be played again from its seed alone.
        options.replays = replays;
        const int rounds = options.rounds;
        for (int i = 0; i < rounds && !result.stuck; ++i) {
            kaz::SimOptions one = options;
            one.rounds = 1;
            one.seed = options.seed + static_cast<std::uint64_t>(i);
            kaz::Simulator sim(one);
            const kaz::SimResult r = sim.run();
            result.counts.rounds += r.counts.rounds;
            result.matches += r.matches;
            result.counts.turns += r.counts.turns;
            result.counts.catches += r.counts.catches;
            result.counts.recycles += r.counts.recycles;
            result.counts.timeouts += r.counts.timeouts;
            result.counts.calls += r.counts.calls;
            result.counts.invariantViolations += r.counts.invariantViolations;
            result.frames += r.frames;
            result.cpuSeconds += r.cpuSeconds;
            result.gameSeconds += r.gameSeconds;
            result.stuck = r.stuck;
            result.failures.insert(result.failures.end(), r.failures.begin(), r.failures.end());
        }
    }

    for (const std::string& failure : result.failures) {
        std::cerr << "invariant: " << failure << '\n';
    }
    if (result.stuck) {
        std::cerr << "kaz-sim: a round did not end; the table is stuck\n";
    }
    const auto& c = result.counts;
    const double rounds = static_cast<double>(c.rounds);
    const double perRound = c.rounds > 0 ? static_cast<double>(c.turns) / rounds : 0.0;
    const double roundsPerSecond = result.cpuSeconds > 0.0 ? rounds / result.cpuSeconds : 0.0;
    const double usPerFrame =
        result.frames > 0 ? result.cpuSeconds * 1e6 / static_cast<double>(result.frames) : 0.0;
    std::printf(
        "rounds=%llu seats=%d turns_per_round=%.1f catches=%llu recycles=%llu timeouts=%llu "
        "invariant_violations=%llu rounds_per_s=%.0f us_per_frame=%.2f",
        static_cast<unsigned long long>(c.rounds), options.seats, perRound,
        static_cast<unsigned long long>(c.catches), static_cast<unsigned long long>(c.recycles),
        static_cast<unsigned long long>(c.timeouts),
        static_cast<unsigned long long>(c.invariantViolations), roundsPerSecond, usPerFrame);
    if (options.matchTarget > 0) {
        std::printf(" matches=%llu match_target=%d",
                    static_cast<unsigned long long>(result.matches), options.matchTarget);
    }
    std::printf("\n");
    return result.stuck || c.invariantViolations > 0 ? 1 : 0;
}

}  // namespace

// What the program throws ends it with its message, not with an abort.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "kaz-sim: " << error.what() << '\n';
        return 1;
    }
}
