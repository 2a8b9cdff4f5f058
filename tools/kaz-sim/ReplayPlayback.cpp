#include "ReplayPlayback.h"

#include <memory>
#include <variant>

#include "data/PreferenceManager.h"
#include "frontend/ReplaysScreen.h"
#include "frontend/SoundManager.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "session/Messages.h"
#include "table/ReplayPlayer.h"
#include "table/TableLayout.h"

namespace kaz {

namespace {

constexpr double kFrame = 1.0 / 30.0;

std::string valueText(const ReplayValue& value) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return '"' + *text + '"';
    }
    std::string out = "[";
    for (const std::int32_t n : std::get<std::vector<std::int32_t>>(value)) {
        out.append(out.size() > 1 ? " " : "").append(std::to_string(n));
    }
    return out + "]";
}

}  // namespace

std::string callText(const ReplayCall& call) {
    std::string out = call.message < MESSAGE_COUNT
                          ? std::string(messageRow(static_cast<Msg>(call.message)).name)
                          : "message " + std::to_string(call.message);
    out += '(';
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        out.append(i > 0 ? ", " : "").append(valueText(call.args[i]));
    }
    return out.append(") from ").append(std::to_string(call.sender));
}

PlaybackResult playBack(const Replay& replay, const std::function<void(std::string_view)>& log,
                        double tableSeconds) {
    PlaybackResult result;
    // The app of one playback, as the game's own: preferences in memory (a playback writes
    // nothing of the player's), silent sound, the table scenes.
    const std::unique_ptr<App> app = App::headless(replay.seed);
    app->logger().setSink([&log](std::string_view line) {
        if (log) {
            log(line);
        }
    });
    PreferenceManager::useMemoryStore(*app);
    app->persistentRoot().createChild("PreferenceManager").addComponent<PreferenceManager>();
    SoundManager::addTo(app->persistentRoot());
    registerTableScenes(*app);
    app->global<ReplayShelf>().chosen = replay;
    app->loadSceneNow(ReplaysLayout::PLAYBACK_SCENE);
    Node* table = app->findObject(TableLayout::TABLE);
    ReplayPlayer* player = table != nullptr ? table->getComponent<ReplayPlayer>() : nullptr;
    if (player == nullptr) {
        result.difference = "no playback table";
        return result;
    }
    while (!player->finished() && app->time() < tableSeconds) {
        app->advance(kFrame, kFrame);
    }
    result.calls = player->callsPlayed();
    result.checks = player->checksPassed();
    result.difference = player->difference();
    if (!player->finished()) {
        result.difference = "the playback did not end within " +
                            std::to_string(static_cast<int>(tableSeconds)) + " s of table time";
    }
    result.digestsEqual = player->state() == ReplayPlayer::State::Ended;
    return result;
}

}  // namespace kaz
