// The local player's own progress: what the player did in the round, counted on this
// device's table as it goes, and the round's end handed to the progress store once.
// Only the seat of this device's own player is counted and stored: every device keeps the
// progress of its own player, from its own table.
#include <algorithm>
#include <cmath>

#include "data/ProgressStore.h"
#include "data/ResultScreen.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "services/FBManager.h"
#include "table/GameScene.h"
#include "table/ReplayRecorder.h"

namespace kaz {

namespace {

constexpr double LEVEL_SOUND_DELAY = 1.2;  // after the win or lose sound

}  // namespace

void GameScene::beginRoundFacts() {
    mRoundFacts = RoundOutcome{};
    mRoundStartedAt = app().time();
    mProgressStored = false;
}

void GameScene::storeRoundProgress(const std::vector<Player*>& order) {
    if (mProgressStored || playback) {
        return;
    }
    const auto mine = std::find_if(order.begin(), order.end(),
                                   [](const Player* player) { return player->mSeatID == 0; });
    if (mine == order.end()) {
        return;
    }
    mProgressStored = true;
    App& app = this->app();
    const Constants& constants = Constants::of(app);
    RoundOutcome outcome = mRoundFacts;
    // A table of computers alone is a game against the computer, whatever was asked for.
    const bool otherPeople = std::any_of(order.begin(), order.end(), [](const Player* player) {
        return player->mSeatID != 0 && player->mIsRealSeat;
    });
    outcome.mode = constants.PLAY_LOCAL || !otherPeople ? PlayMode::Computers
                   : constants.PLAY_WITH_FRIENDS        ? PlayMode::Friends
                                                        : PlayMode::Random;
    if (!outcome.left) {
        if (auto* recorder = node().getComponent<ReplayRecorder>()) {
            recorder->roundEnded(order, outcome.mode);
        }
    }
    outcome.place = static_cast<std::int32_t>(mine - order.begin()) + 1;
    outcome.players = static_cast<std::int32_t>(order.size());
    if (outcome.place == 1) {
        for (const Player* player : order) {
            if (player != *mine) {
                outcome.points += player->calculateCardScore();
            }
        }
    }
    if (round.match.has_value() && round.match->over()) {
        outcome.matchEnded = true;
        outcome.matchWon = round.match->winner() == (*mine)->mID;
    }
    if (mRoundStartedAt >= 0.0) {
        outcome.secondsPlayed = std::llround(std::max(app.time() - mRoundStartedAt, 0.0));
    }
    if (outcome.left) {
        outcome.place = outcome.players;
        outcome.points = 0;
    }
    const FBManager* login = FBManager::instance(app);
    const Purse purse = login != nullptr && login->isLoggedIn() ? Purse::Login : Purse::Guest;
    const ProgressStore::Recorded recorded = ProgressStore::recordRound(app, purse, outcome);
    if (outcome.left) {
        return;  // the table is going: nothing more to show here
    }
    const std::optional<std::int32_t> levelReached =
        recorded.stored ? ProgressStore::takeLevelToShow(app) : std::nullopt;
    if (view.resultScreen != nullptr) {
        const Standing& now = recorded.stored ? recorded.after : recorded.before;
        view.resultScreen->showProgress(recorded.pay, now.coins, now.xp, levelReached,
                                        recorded.stored);
    }
    if (levelReached) {
        invoke("playLevelSound", LEVEL_SOUND_DELAY, [this] { playSfxEx2(Sfx::LEVEL_UP); });
    }
}

void GameScene::storeLeftRound() {
    // Only a round that was dealt and is still going; one that ended without a result (the
    // others left, the connection was lost) counts for nothing.
    if (round.over || round.gameEnded || mRoundStartedAt < 0.0) {
        return;
    }
    mRoundFacts.left = true;
    storeRoundProgress(round.seats);
}

}  // namespace kaz
