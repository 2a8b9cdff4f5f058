// A match at this table: which one it plays (a local game's choice or the local match kept
// from an earlier visit, a private room's target), the local match kept in the store after
// every round, its next round dealt on continue, and its result screen at the end.
#include <algorithm>
#include <string>
#include <vector>

#include "data/PreferenceManager.h"
#include "data/ResultScreen.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "session/PhotonManager.h"
#include "table/GameScene.h"

namespace kaz {

namespace {

// The reset's new cards are made after a short delay; the next round is dealt after them.
constexpr double NEXT_ROUND_DELAY = 0.5;

}  // namespace

void GameScene::takeUpMatch() {
    Constants& constants = Constants::of(app());
    mMatchRoundScored = false;  // a round begins
    // A round played back stands in the match it was played in, given with its replay.
    mMatchDecided = mMatchDecided || playback;
    if (!mMatchDecided) {
        mMatchDecided = true;
        if (constants.PLAY_LOCAL && constants.RESUME_MATCH) {
            constants.RESUME_MATCH = false;
            const auto kept = Match::restored(
                PreferenceManager::savedNumbers(PreferenceManager::savedMatch(app())));
            // The kept match is this table's when it has exactly the table's seats.
            std::vector<std::int32_t> keptActors;
            std::vector<std::int32_t> tableActors;
            for (const MatchStanding& seat :
                 kept.has_value() ? kept->standing() : std::vector<MatchStanding>{}) {
                keptActors.push_back(seat.actor);
            }
            for (const Player* player : round.seats) {
                tableActors.push_back(player->mID);
            }
            std::sort(keptActors.begin(), keptActors.end());
            std::sort(tableActors.begin(), tableActors.end());
            if (kept.has_value() && !kept->over() && keptActors == tableActors) {
                round.match = *kept;
            } else {
                app().log("match: the kept match does not read as one in progress");
                PreferenceManager::setSavedMatch(app(), "");
            }
        }
        if (!round.match.has_value()) {
            // A random table plays single rounds; a joiner plays its room's target.
            const std::int32_t target = constants.PLAY_LOCAL    ? constants.MATCH_TARGET
                                        : mPhotonMgr != nullptr ? mPhotonMgr->roomMatchTarget()
                                                                : 0;
            if (isMatchTarget(target)) {
                round.match = Match(target);
            }
        }
    } else if (round.match.has_value() && round.match->over()) {
        // Playing on after a match's end (a private room's next round) begins a new one.
        round.match = Match(round.match->target());
        mMatchResultShown = false;
    }
    if (!round.match.has_value()) {
        return;
    }
    // Seated in actor order, alike on every device of a networked table.
    std::vector<std::int32_t> actors;
    for (const Player* player : round.seats) {
        actors.push_back(player->mID);
    }
    std::sort(actors.begin(), actors.end());
    for (const std::int32_t actor : actors) {
        round.match->seat(actor);
    }
    for (Player* player : round.seats) {
        player->mTotalScore = round.match->totalOf(player->mID);
    }
    keepLocalMatch();
}

void GameScene::scoreMatchRound(const std::vector<Player*>& order) {
    if (!round.match.has_value() || mMatchRoundScored || order.empty()) {
        return;
    }
    mMatchRoundScored = true;
    std::vector<RoundFinish> finish;
    for (const Player* player : order) {
        finish.push_back(RoundFinish{player->mID, player->calculateCardScore(), player->mIsActive});
    }
    round.match->addRound(finish);
    if (const auto winner = round.match->winner()) {
        app().log("match: over, won by ", *winner, " after ", round.match->roundsPlayed(),
                  " rounds");
    }
    keepLocalMatch();
}

void GameScene::keepLocalMatch() {
    if (playback || !Constants::of(app()).PLAY_LOCAL || !round.match.has_value()) {
        return;
    }
    PreferenceManager::setSavedMatch(
        app(),
        round.match->over() ? std::string() : PreferenceManager::numbersText(round.match->saved()));
}

bool GameScene::continueMatch() {
    if (playback || !Constants::of(app()).PLAY_LOCAL || !round.match.has_value() ||
        mMatchResultShown) {
        return false;
    }
    if (round.match->over()) {
        mMatchResultShown = true;
        if (view.resultScreen != nullptr) {
            view.resultScreen->showMatchResult(matchSummary());
            return true;
        }
        return false;
    }
    app().log("match: round ", round.match->roundsPlayed() + 1, " to ", round.match->target());
    // The next round keeps each seat's name (the seats stand in finishing order now).
    for (const Player* player : round.seats) {
        const auto seat = static_cast<std::size_t>(player->mSeatID);
        if (seat < mPlayerNames.size() && !player->mName.empty()) {
            mPlayerNames[seat] = player->mName;
        }
    }
    resetForNewGame();
    invoke("dealNextMatchRound", NEXT_ROUND_DELAY, [this] {
        if (mPhotonMgr != nullptr) {
            mPhotonMgr->createGameWithDummyPlayers();
        }
    });
    return true;
}

MatchSummary GameScene::matchSummary() const {
    MatchSummary summary;
    if (!round.match.has_value()) {
        return summary;
    }
    const Match& match = *round.match;
    const auto nameOf = [this](std::int32_t actor) {
        const Player* player = round.playerById(actor);
        return player != nullptr && !player->mName.empty() ? player->mName
                                                           : "Player " + std::to_string(actor);
    };
    summary.target = match.target();
    summary.rounds = match.roundsPlayed();
    for (const MatchStanding& seat : match.standing()) {
        summary.rows.push_back({nameOf(seat.actor), seat.total, !seat.active});
    }
    if (const auto winner = match.winner()) {
        const Player* player = round.playerById(*winner);
        summary.headline = player != nullptr && player->mSeatID == 0
                               ? std::string("You won the match!")
                               : nameOf(*winner) + " wins the match";
    }
    return summary;
}

}  // namespace kaz
