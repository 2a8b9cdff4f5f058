// kaz-sim: plays local rounds headless at virtual time, the bot at seat 0 and computer
// players elsewhere, checking the table's invariants after every frame. The last line is
// one line of key=value figures.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "Simulator.h"

int main(int argc, char** argv) {
    CLI::App cli("Plays local rounds of kaz headless and checks the table after every frame.",
                 "kaz-sim");
    kaz::SimOptions options;
    bool watch = false;
    cli.add_option("--rounds", options.rounds, "rounds to play")->check(CLI::PositiveNumber);
    cli.add_option("--seats", options.seats, "seats at the table")->check(CLI::Range(2, 4));
    cli.add_option("--seed", options.seed, "seed of the table and the bot");
    cli.add_option("--forget-call", options.forgetCall,
                   "chance that the bot leaves the KAZ button unpressed")
        ->check(CLI::Range(0.0, 1.0));
    cli.add_option("--idle", options.idle,
                   "chance that the bot looks away for a turn and lets the timer play it")
        ->check(CLI::Range(0.0, 1.0));
    cli.add_flag("--watch", watch, "print every move as a readable line");
    cli.set_version_flag("--version", std::string("kaz-sim ").append(KAZ_VERSION));
    CLI11_PARSE(cli, argc, argv);

    if (watch) {
        options.watch = [](std::string_view line) { std::cout << line << '\n'; };
    }
    kaz::Simulator sim(options);
    const kaz::SimResult result = sim.run();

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
        "invariant_violations=%llu rounds_per_s=%.0f us_per_frame=%.2f\n",
        static_cast<unsigned long long>(c.rounds), options.seats, perRound,
        static_cast<unsigned long long>(c.catches), static_cast<unsigned long long>(c.recycles),
        static_cast<unsigned long long>(c.timeouts),
        static_cast<unsigned long long>(c.invariantViolations), roundsPerSecond, usPerFrame);
    return result.stuck || c.invariantViolations > 0 ? 1 : 0;
}
