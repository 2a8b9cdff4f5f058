#include "table/ReplayRecorder.h"

#include <chrono>
#include <string>
#include <utility>

#include "cards/Player.h"
#include "data/PreferenceManager.h"
#include "frontend/ReplaysScreen.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "session/PhotonManager.h"
#include "table/GameScene.h"
#include "table/RoundState.h"
#include "table/TableDigest.h"

namespace kaz {

namespace {

struct ReplaySettings {
    std::optional<std::filesystem::path> folder;
    std::uint64_t seed = 0;
    Event<const Replay&, const std::optional<std::filesystem::path>&> onKept;
    Event<const Replay&> onGrown;
};

static_assert(std::string_view(ReplayRecorder::FOLDER) == ReplaysLayout::FOLDER,
              "the screen lists the folder the replays are kept in");

ReplayValue valueOf(const CallValue& value) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
        return *number;
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (const auto* numbers = std::get_if<std::vector<std::int32_t>>(&value)) {
        return *numbers;
    }
    const auto& member = std::get<std::shared_ptr<RoomMember>>(value);
    return member != nullptr ? member->actorNumber : 0;
}

}  // namespace

ReplayRecorder::ReplayRecorder(Node& node) : Component(node) {}

void ReplayRecorder::useFolder(App& app, const std::filesystem::path& folder) {
    app.global<ReplaySettings>().folder = folder;
    app.global<ReplayShelf>().folder = folder;  // the "Replays" screen lists the same
}

void ReplayRecorder::useSeed(App& app, std::uint64_t seed) {
    app.global<ReplaySettings>().seed = seed;
}

std::optional<std::filesystem::path> ReplayRecorder::folder(App& app) {
    if (const auto& chosen = app.global<ReplaySettings>().folder) {
        return chosen;
    }
    if (const auto data = PreferenceManager::dataFolder(app)) {
        return *data / FOLDER;
    }
    return std::nullopt;
}

Event<const Replay&, const std::optional<std::filesystem::path>&>& ReplayRecorder::onKept(
    App& app) {
    return app.global<ReplaySettings>().onKept;
}

Event<const Replay&>& ReplayRecorder::onGrown(App& app) {
    return app.global<ReplaySettings>().onGrown;
}

std::uint32_t ReplayRecorder::digestHash(const TableDigest& digest) {
    const std::string text = digest.text();
    return crc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void ReplayRecorder::onEnable() {
    App& app = this->app();
    mSubscriptions.push_back(PhotonManager::onCall(app).subscribe([this](const SessionCall& call) {
        if (call.message == Msg::setCardIndices) {
            // A round begins with its card order: what came before belongs to no round.
            mReplay = Replay{};
            mRecording = true;
            mTurns = 0;
            mReplay.startedAt = std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
            if (const RoundState* state = round(); state != nullptr && state->match) {
                mReplay.match = state->match->saved();  // as it stands when the round begins
            }
            if (!call.args.empty()) {
                if (const auto* order = std::get_if<std::vector<std::int32_t>>(&call.args[0])) {
                    mReplay.cardOrder = *order;
                }
            }
        }
        if (!mRecording) {
            return;
        }
        ReplayCall kept{static_cast<std::uint8_t>(call.message), call.sender, {}};
        for (const CallValue& value : call.args) {
            kept.args.push_back(valueOf(value));
        }
        if (call.message == Msg::onProfileInfoUpdate && kept.args.size() == 4) {
            kept.args[3] = std::string();  // a picture link may name the player's login
        }
        mReplay.calls.push_back(std::move(kept));
        onGrown(this->app()).raise(mReplay);
    }));
    mSubscriptions.push_back(
        PhotonManager::onTurnBegan(app).subscribe([this](std::int32_t /*actor*/) { onTurn(); }));
}

void ReplayRecorder::onDisable() {
    mSubscriptions.clear();
}

const RoundState* ReplayRecorder::round() const {
    const GameScene* table = node().getComponent<GameScene>();
    return table != nullptr ? &table->round : nullptr;
}

void ReplayRecorder::onTurn() {
    const RoundState* state = round();
    if (!mRecording || state == nullptr || mTurns++ % CHECK_EVERY_TURNS != 0) {
        return;
    }
    mReplay.checks.push_back(
        {static_cast<std::uint32_t>(mReplay.calls.size()), digestHash(digestOf(*state))});
    onGrown(app()).raise(mReplay);
}

void ReplayRecorder::roundEnded(const std::vector<Player*>& order, PlayMode mode) {
    if (!mRecording) {
        return;
    }
    mRecording = false;
    App& app = this->app();
    if (const RoundState* state = round()) {
        mReplay.checks.push_back(
            {static_cast<std::uint32_t>(mReplay.calls.size()), digestHash(digestOf(*state))});
        onGrown(app).raise(mReplay);
        for (const Player* seat : state->seats) {
            // The device's own seat is its person's (or a tool's bot); the others are people
            // only at a networked table.
            mReplay.seats.push_back(
                {seat->mID, seat->mIsRealSeat || seat->mSeatID == 0, seat->mName});
            if (seat->mSeatID == 0) {
                mReplay.ownActor = seat->mID;
            }
        }
    }
    for (const Player* player : order) {
        mReplay.finishOrder.push_back(player->mID);
    }
    mReplay.mode = static_cast<ReplayMode>(mode);
    mReplay.seed = app.global<ReplaySettings>().seed;
    std::optional<std::filesystem::path> file;
    if (const auto where = folder(app)) {
        std::string error;
        file = storeReplay(*where, mReplay, KEEP, error);
        if (!file) {
            app.log("replay not kept: ", error);
        }
    }
    onKept(app).raise(mReplay, file);
}

}  // namespace kaz
