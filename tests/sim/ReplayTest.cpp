// Rounds kept as replays by the headless tool and played back by their calls on a fresh
// table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ReplayPlayback.h"
#include "Simulator.h"
#include "cards/Card.h"
#include "cards/Constants.h"
#include "cards/Player.h"
#include "data/PreferenceManager.h"
#include "data/Replay.h"
#include "frontend/ReplaysScreen.h"
#include "frontend/SoundManager.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "session/Messages.h"
#include "table/GameScene.h"
#include "table/Match.h"
#include "table/ReplayPlayer.h"
#include "table/TableDigest.h"
#include "table/TableLayout.h"

namespace kaz {
namespace {

class Replays : public ::testing::Test {
protected:
    void SetUp() override {
        mFolder = std::filesystem::temp_directory_path() /
                  ("kaz-sim-replays-" + std::to_string(::getpid()));
        std::filesystem::remove_all(mFolder);
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    // The replay of one round of the tool, read back from its file.
    Replay keptRound(int seats, std::uint64_t seed, double forgetCall = 0.0, double idle = 0.0) {
        SimOptions options;
        options.seats = seats;
        options.seed = seed;
        options.forgetCall = forgetCall;
        options.idle = idle;
        options.replays = mFolder;
        Simulator sim(options);
        const SimResult result = sim.run();
        EXPECT_FALSE(result.stuck);
        const auto files = replayFiles(mFolder);
        EXPECT_EQ(files.size(), 1U);
        const ReplayRead read = readReplayFile(files.back());
        EXPECT_TRUE(read.replay) << read.error;
        std::filesystem::remove_all(mFolder);
        return read.replay.value_or(Replay{});
    }

    std::filesystem::path mFolder;
};

// Seat 0 is played through the table's inputs as a person plays it (the tool's bot taps
// the cards, the pile, the call and the colours), the others by the computer players: a
// person's local round. With calls forgotten and turns left to time out, the round has
// catches and time-outs in it too.
TEST_F(Replays, APersonsLocalRoundPlaysBackByItsCallsWithEqualDigests) {
    struct Case {
        int seats;
        std::uint64_t seed;
        double forgetCall;
        double idle;
    };
    for (const Case& c : {Case{2, 42, 0.0, 0.0}, Case{4, 44, 0.0, 0.0}, Case{3, 9, 0.7, 0.4}}) {
        SCOPED_TRACE(c.seats);
        const Replay replay = keptRound(c.seats, c.seed, c.forgetCall, c.idle);
        ASSERT_EQ(replay.seats.size(), static_cast<std::size_t>(c.seats));
        EXPECT_EQ(replay.mode, ReplayMode::Computers);
        EXPECT_EQ(replay.cardOrder.size(), 54U);
        EXPECT_FALSE(replay.winnerName().empty());
        EXPECT_GT(replay.checks.size(), 2U);
        EXPECT_LT(encodeReplay(replay).size(), 1500U);
        const auto calls =
            std::count_if(replay.calls.begin(), replay.calls.end(), [](const ReplayCall& call) {
                return call.message == static_cast<std::uint8_t>(Msg::onKAZannouncedByPlayer);
            });
        EXPECT_GT(calls, 0) << "the one-card calls are kept too";

        // Played back on a table on which nobody plays: every card comes from the calls.
        const PlaybackResult played = playBack(replay);
        EXPECT_TRUE(played.digestsEqual) << played.difference;
        EXPECT_EQ(played.calls, replay.calls.size());
        EXPECT_EQ(played.checks, replay.checks.size());
    }
}

// A round of a match keeps the match as it stood when the round began: the playback's
// table stands in the same match, and its digests (which carry the standing) agree.
TEST_F(Replays, ARoundOfAMatchPlaysBackInItsMatch) {
    SimOptions options;
    options.seats = 3;
    options.seed = 17;
    options.replays = mFolder;
    Simulator sim(options);
    Node* tableNode = sim.app().findObject(TableLayout::TABLE);
    ASSERT_NE(tableNode, nullptr);
    GameScene& table = *tableNode->getComponent<GameScene>();
    // The computer game's participants are numbered 1 to 3 from seat 0 on.
    Match match(200);
    std::vector<RoundFinish> earlier;  // a round already played: participant 1 leads with 60
    for (std::int32_t actor = 1; actor <= 3; ++actor) {
        match.seat(actor);
        earlier.push_back({actor, actor == 1 ? 0 : 30, true});
    }
    match.addRound(earlier);
    table.round.match = match;
    ASSERT_FALSE(sim.run().stuck);
    const auto files = replayFiles(mFolder);
    ASSERT_EQ(files.size(), 1U);
    const ReplayRead read = readReplayFile(files.front());
    ASSERT_TRUE(read.replay) << read.error;
    EXPECT_EQ(read.replay->match, match.saved());

    const PlaybackResult played = playBack(*read.replay);
    EXPECT_TRUE(played.digestsEqual) << played.difference;
    Replay single = *read.replay;
    single.match.clear();
    const PlaybackResult alone = playBack(single);
    EXPECT_FALSE(alone.digestsEqual) << "the standing is in the digests";
}

// A replay that the table does not follow is told where, and the playback stops there.
TEST_F(Replays, APlaybackThatPartsFromTheReplaySaysWhereAndStops) {
    const Replay good = keptRound(3, 7);
    ASSERT_GT(good.checks.size(), 3U);
    auto nth = [](const Replay& r, Msg message, std::size_t n) {
        for (std::size_t i = 0; i < r.calls.size(); ++i) {
            if (r.calls[i].message == static_cast<std::uint8_t>(message) && n-- == 0) {
                return i;
            }
        }
        return r.calls.size();
    };
    const std::size_t card = nth(good, Msg::onCardDroppedByOtherPlayer, 6);
    const std::size_t turn = nth(good, Msg::setNextPlayerTurn, 5);
    ASSERT_LT(card, good.calls.size());
    ASSERT_LT(turn, good.calls.size());
    struct Case {
        const char* what;
        std::function<void(Replay&)> change;
        std::size_t from;  // the playback stops at this call or later,
        std::size_t upTo;  // and at this one at the latest
        const char* told;
    };
    auto nextCheck = [&good](std::size_t call) {
        for (const ReplayCheck& check : good.checks) {
            if (check.calls > call) {
                return static_cast<std::size_t>(check.calls);
            }
        }
        return good.calls.size();
    };
    const std::vector<Case> cases = {
        {"a digest", [](Replay& r) { r.checks[2].digest ^= 1U; }, good.checks[2].calls,
         good.checks[2].calls, "digest differs from the replay's at call"},
        {"a card that is not in the hand",
         [card](Replay& r) { r.calls[card].args[2] = std::int32_t{99}; }, card, card,
         "differs at call"},
        {"the turn given to another seat",
         [turn](Replay& r) {
             auto& actor = std::get<std::int32_t>(r.calls[turn].args[0]);
             actor = actor % 3 + 1;
         },
         turn, nextCheck(turn), "differs"},
        {"calls cut off",
         [](Replay& r) {
             r.calls.resize(r.calls.size() / 2);
             std::erase_if(r.checks,
                           [&r](const ReplayCheck& c) { return c.calls > r.calls.size() + 1; });
         },
         good.calls.size() / 2, good.calls.size() / 2, "the replay ends before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Replay changed = good;
        c.change(changed);
        const PlaybackResult played = playBack(changed);
        EXPECT_FALSE(played.digestsEqual);
        EXPECT_NE(played.difference.find(c.told), std::string::npos) << played.difference;
        EXPECT_GE(played.calls, c.from) << played.difference;
        EXPECT_LE(played.calls, c.upTo) << played.difference;
    }
}

// The playback table as the "Replays" screen opens it: every hand face up, nobody playing,
// and the controls' pause, step and speeds.
class PlaybackTable : public Replays {
protected:
    // `before` runs on the new app before the playback scene loads.
    void open(const Replay& replay, const std::function<void(App&)>& before = {}) {
        mApp = App::headless(replay.seed);
        PreferenceManager::useMemoryStore(*mApp);
        mApp->persistentRoot().createChild("PreferenceManager").addComponent<PreferenceManager>();
        SoundManager::addTo(mApp->persistentRoot());
        registerTableScenes(*mApp);
        if (before) {
            before(*mApp);
        }
        mApp->global<ReplayShelf>().chosen = replay;
        ASSERT_TRUE(mApp->loadSceneNow(ReplaysLayout::PLAYBACK_SCENE));
        Node* tableNode = mApp->findObject(TableLayout::TABLE);
        ASSERT_NE(tableNode, nullptr);
        mTable = tableNode->getComponent<GameScene>();
        mPlayer = tableNode->getComponent<ReplayPlayer>();
        ASSERT_NE(mPlayer, nullptr);
    }
    // Runs frames until `done`, at most `seconds` of the clock.
    bool runUntil(const std::function<bool()>& done, double seconds) {
        for (double t = 0.0; t < seconds; t += kFrame) {
            if (done()) {
                return true;
            }
            mApp->advance(kFrame, kFrame);
        }
        return done();
    }
    void run(double seconds) { mApp->advance(seconds, kFrame); }

    static constexpr double kFrame = 1.0 / 30.0;
    std::unique_ptr<App> mApp;
    GameScene* mTable = nullptr;
    ReplayPlayer* mPlayer = nullptr;
};

TEST_F(PlaybackTable, ShowsEveryHandFaceUpAndPlaysNone) {
    const Replay replay = keptRound(4, 21);
    open(replay);
    ASSERT_TRUE(runUntil([this] { return mPlayer->turn() >= 3; }, 60.0));
    std::size_t cards = 0;
    for (const Player* seat : mTable->round.seats) {
        for (const Card* card : seat->mCards) {
            ++cards;
            EXPECT_FALSE(card->cardBack != nullptr && card->cardBack->activeSelf())
                << "a card of seat " << seat->mSeatID << " lies face down";
        }
    }
    EXPECT_GE(cards, 20U);
    // Paused, nothing moves however long the table waits: no computer, no timer plays.
    mPlayer->pause();
    const std::size_t at = mPlayer->callsPlayed();
    const std::string before = digestOf(mTable->round).text();
    run(120.0);
    EXPECT_EQ(mPlayer->callsPlayed(), at);
    EXPECT_EQ(digestOf(mTable->round).text(), before);
    EXPECT_EQ(mPlayer->state(), ReplayPlayer::State::Paused);
}

// The person's choices for the next local game (a match to 500, a kept match to resume) are
// not the replay's: the round plays back as it was played, and the kept match stays as it is.
TEST_F(PlaybackTable, NeitherTakesUpNorKeepsThePlayersLocalMatch) {
    const Replay replay = keptRound(3, 19);
    ASSERT_TRUE(replay.match.empty());
    std::string kept;
    open(replay, [&kept](App& app) {
        Match match(1000);
        for (std::int32_t actor = 1; actor <= 3; ++actor) {
            match.seat(actor);
        }
        kept = PreferenceManager::numbersText(match.saved());
        PreferenceManager::setSavedMatch(app, kept);
        Constants::of(app).MATCH_TARGET = 500;
        Constants::of(app).RESUME_MATCH = true;
    });
    ASSERT_TRUE(runUntil([this] { return mPlayer->finished(); }, 3000.0));
    EXPECT_EQ(mPlayer->state(), ReplayPlayer::State::Ended) << mPlayer->difference();
    EXPECT_FALSE(mTable->round.match.has_value());
    EXPECT_EQ(PreferenceManager::savedMatch(*mApp), kept);
}

TEST_F(PlaybackTable, StepsOneCallAtATimeAndRunsAtTheChosenSpeed) {
    const Replay replay = keptRound(3, 8);
    open(replay);
    ASSERT_TRUE(runUntil([this] { return mPlayer->turn() >= 1; }, 60.0));
    mPlayer->pause();
    for (int i = 0; i < 5; ++i) {
        const std::size_t at = mPlayer->callsPlayed();
        mPlayer->step();
        ASSERT_TRUE(runUntil([&] { return mPlayer->callsPlayed() > at; }, 10.0));
        run(3.0);
        EXPECT_EQ(mPlayer->callsPlayed(), at + 1);
        EXPECT_EQ(mPlayer->state(), ReplayPlayer::State::Paused);
    }
    EXPECT_NE(mPlayer->positionLine().find("of " + std::to_string(mPlayer->turns())),
              std::string::npos);

    // The rest at 1x, then again from the start at 8x: the same round, in an eighth of the
    // clock's time or less (and a little more for the frames).
    auto clockToEnd = [this](std::int32_t speed) {
        mPlayer->setSpeed(speed);
        mPlayer->play();
        const double start = mApp->realTime();
        EXPECT_TRUE(runUntil([this] { return mPlayer->finished(); }, 2000.0));
        return mApp->realTime() - start;
    };
    const double slow = clockToEnd(1);
    EXPECT_EQ(mPlayer->state(), ReplayPlayer::State::Ended) << mPlayer->difference();
    // Ended, there is nothing left to play or step: both buttons stand dimmed and untappable.
    for (const std::string_view name : {ReplaysLayout::PAUSE, ReplaysLayout::STEP}) {
        const Node* button = mApp->findObject(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_FALSE(button->interactive()) << name;
    }
    open(replay);
    const double fast = clockToEnd(8);
    EXPECT_EQ(mPlayer->state(), ReplayPlayer::State::Ended) << mPlayer->difference();
    EXPECT_EQ(mPlayer->speed(), 8);
    EXPECT_LT(fast, slow / 4.0);
    mPlayer->setSpeed(3);
    EXPECT_EQ(mPlayer->speed(), 2) << "another speed is the nearest below";
    EXPECT_EQ(mApp->timeScale(), 2.0);
    ASSERT_TRUE(mApp->loadSceneNow(TableLayout::SCENE_4P));
    EXPECT_EQ(mApp->timeScale(), 1.0) << "leaving the playback gives the game its own pace";
}

}  // namespace
}  // namespace kaz
