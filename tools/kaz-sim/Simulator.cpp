#include "Simulator.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "cards/Constants.h"
#include "data/PreferenceManager.h"
#include "frontend/SoundManager.h"
#include "platform/App.h"
#include "platform/Component.h"
#include "platform/Node.h"
#include "table/GameScene.h"
#include "table/ReplayRecorder.h"
#include "table/TableLayout.h"
#include "table/Timer.h"

namespace kaz {

namespace {

constexpr double kIdleStep = 1.0;     // the longest frame
constexpr double kMinStep = 1e-4;     // frames never shorter: something always moves on
constexpr double kRoundLimit = 3600;  // seconds of game time no real round reaches

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// What this tool puts in place of the title screen: a person who chose a local game of
// the same number of seats again.
class PlayAgain : public Component {
public:
    PlayAgain(Node& node, int seats) : Component(node), mSeats(seats) {}

protected:
    void start() override {
        App& app = node().app();
        Constants& constants = Constants::of(app);
        constants.PLAY_LOCAL = true;
        constants.PLAY_WITH_FRIENDS = false;
        constants.NUM_OF_PLAYERS = mSeats;
        app.loadScene(Simulator::tableScene(mSeats));
    }

private:
    int mSeats;
};

}  // namespace

std::string_view Simulator::tableScene(int seats) {
    return TableLayout::sceneFor(seats);
}

Simulator::Simulator(SimOptions options) : mOptions(std::move(options)) {
    mOptions.seats = std::clamp(mOptions.seats, 2, 4);
    mApp = App::headless(mOptions.seed);
    App& app = *mApp;
    mWatch = std::make_unique<TableWatch>(app, mOptions.watch);
    app.logger().setSink([this](std::string_view line) {
        mWatch->onLogLine(line);
        if (line.starts_with("match: over")) {
            ++mMatches;
        }
        if (mOptions.log) {
            mOptions.log(line);
        }
    });
    BotSettings settings;
    settings.forgetCall = mOptions.forgetCall;
    settings.idle = mOptions.idle;
    mBot = std::make_unique<TableBot>(app, settings, mOptions.seed * 7919U + 17U);

    // The long-lived objects the game makes at start: the preferences (in memory, so a
    // simulation never touches the player's own) and the sound manager (silent here).
    PreferenceManager::useMemoryStore(app);
    app.persistentRoot().createChild("PreferenceManager").addComponent<PreferenceManager>();
    SoundManager::addTo(app.persistentRoot());

    ReplayRecorder::useSeed(app, mOptions.seed);
    if (mOptions.replays) {
        ReplayRecorder::useFolder(app, *mOptions.replays);
    }

    registerTableScenes(app);
    const int seats = mOptions.seats;
    app.scenes().add("TitleScene", [seats](Node& root) {
        root.createChild("Title").addComponent<PlayAgain>(seats);
    });
    Constants& constants = Constants::of(app);
    constants.PLAY_LOCAL = true;
    constants.PLAY_WITH_FRIENDS = false;
    constants.NUM_OF_PLAYERS = seats;
    // Kept across the title's new tables: every match after the first is the same kind.
    constants.MATCH_TARGET = mOptions.matchTarget;
    app.loadSceneNow(tableScene(seats));
}

Simulator::~Simulator() = default;

double stepToNextDue(App& app, const TableBot& bot, const GameScene* table) {
    const double now = app.time();
    double step = kIdleStep;
    auto until = [&](double seconds) { step = std::min(step, std::max(seconds, 0.0)); };
    if (const auto due = app.nextDeadline()) {
        until(*due - now);
    }
    if (const auto end = app.tweens().timeToNextEnd()) {
        until(*end);
    }
    if (const auto act = bot.nextActionTime()) {
        until(*act - now);
    }
    if (table != nullptr) {
        for (const Timer* timer : table->view.timers) {
            if (timer != nullptr && timer->coolingDown) {
                // Land a frame where the last stretch of the turn begins, and one where it ends.
                const double left = timer->onlineTimer;
                const double lastStretch = left - Timer::TURN_TIME * Timer::ABOUT_TO_END_FRACTION;
                until(lastStretch > 0.0 ? lastStretch : left);
            }
        }
    }
    return std::max(step, kMinStep);
}

double Simulator::nextStep() const {
    return stepToNextDue(*mApp, *mBot, mWatch->table());
}

SimResult Simulator::run() {
    SimResult result;
    App& app = *mApp;
    const double cpuStart = threadCpuSeconds();
    const double gameStart = app.time();
    double roundStart = app.time();
    std::uint64_t rounds = 0;
    const auto done = [this] {
        return mOptions.matchTarget > 0
                   ? mMatches >= static_cast<std::uint64_t>(std::max(mOptions.matches, 1))
                   : mWatch->counts().rounds >= static_cast<std::uint64_t>(mOptions.rounds);
    };
    while (!done()) {
        mBot->act();
        const double step = nextStep();
        app.advance(step, step);
        ++result.frames;
        mWatch->afterFrame();
        if (mOptions.afterFrame && !mOptions.afterFrame()) {
            break;
        }
        if (mWatch->counts().rounds != rounds) {
            rounds = mWatch->counts().rounds;
            roundStart = app.time();
        } else if (app.time() - roundStart > kRoundLimit) {
            result.stuck = true;
            break;
        }
    }
    result.cpuSeconds = threadCpuSeconds() - cpuStart;
    result.gameSeconds = app.time() - gameStart;
    result.counts = mWatch->counts();
    result.matches = mMatches;
    result.failures = mWatch->failures();
    return result;
}

}  // namespace kaz
