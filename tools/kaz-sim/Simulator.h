// Headless local games at virtual time: one app on a manual clock with the real table,
// session, timers and animations, seat 0 played by the bot through the inputs and the
// other seats by the computer players. After each round the bot taps continue; the title
// scene stand-in of this tool then starts the next local game at once, as a person who
// picks "play" again would. Frames are stepped from one due moment to the next (a delayed
// call, a task, the end of a tween, the last stretch and the end of a turn timer, the bot's
// next action), never longer than a second.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TableBot.h"
#include "TableWatch.h"

namespace kaz {

class App;
class GameScene;

// The length of the frame that lands on the next due moment of one app: a delayed call, a
// task, the end of a tween, the bot's next action, the last stretch or the end of a turn
// timer of the table; never longer than a second nor shorter than a tenth of a millisecond.
[[nodiscard]] double stepToNextDue(App& app, const TableBot& bot, const GameScene* table);

struct SimOptions {
    int rounds = 1;
    int seats = 4;
    // Above 0: the table plays matches to this target, and the run ends after `matches`
    // of them (instead of after `rounds` rounds).
    int matchTarget = 0;
    int matches = 1;
    std::uint64_t seed = 1;
    double forgetCall = 0.0;
    double idle = 0.0;
    // Receives the readable lines of every move; none: count only.
    std::function<void(std::string_view)> watch;
    // Receives the app's own log lines; none: they are only scanned.
    std::function<void(std::string_view)> log;
    // Where each finished round's replay is kept; none: nowhere.
    std::optional<std::filesystem::path> replays;
    // Called after every frame; false stops the run there.
    std::function<bool()> afterFrame;
};

struct SimResult {
    WatchCounts counts;
    std::uint64_t matches = 0;  // matches played to their end
    std::uint64_t frames = 0;
    double cpuSeconds = 0.0;  // this thread's CPU time inside the frames and checks
    double gameSeconds = 0.0;
    bool stuck = false;  // a round went on far longer than any real round can
    std::vector<std::string> failures;
};

class Simulator {
public:
    explicit Simulator(SimOptions options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Plays until `options.rounds` rounds have ended.
    SimResult run();

    [[nodiscard]] App& app() { return *mApp; }
    [[nodiscard]] TableBot& bot() { return *mBot; }

    // The name of the table scene for a number of seats.
    [[nodiscard]] static std::string_view tableScene(int seats);

private:
    [[nodiscard]] double nextStep() const;

    SimOptions mOptions;
    std::unique_ptr<App> mApp;
    std::unique_ptr<TableBot> mBot;
    std::unique_ptr<TableWatch> mWatch;
    std::uint64_t mMatches = 0;  // "match: over" lines of the table's log
};

}  // namespace kaz
