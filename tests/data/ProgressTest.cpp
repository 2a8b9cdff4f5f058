// Coins, experience, levels and records: what a round pays by mode and place, the level
// curve, streaks, and the round's end as the store keeps it (once, and whole or not at
// all when the process is killed in the middle of it).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "data/PreferenceManager.h"
#include "data/Progress.h"
#include "data/ProgressStore.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/store/KeyValueStore.h"
#include "store/TempFolder.h"

namespace kaz {
namespace {

using PM = PreferenceManager;

RoundOutcome outcome(PlayMode mode, std::int32_t place, std::int32_t players,
                     std::int64_t cards = 0) {
    RoundOutcome round;
    round.mode = mode;
    round.place = place;
    round.players = players;
    round.cardsPlayed = cards;
    return round;
}

TEST(Progress, EntriesPayoutsAndExperienceByModeAndPlace) {
    struct Case {
        PlayMode mode;
        std::int32_t place, players;
        std::int64_t entry, payout, xp;
    };
    const std::vector<Case> cases{
        {PlayMode::Computers, 1, 4, 0, 30, 100},
        {PlayMode::Computers, 2, 4, 0, 15, 60},
        {PlayMode::Computers, 3, 4, 0, 5, 40},
        {PlayMode::Computers, 4, 4, 0, 0, 20},
        {PlayMode::Random, 1, 2, 100, 250, 100},
        {PlayMode::Random, 2, 2, 100, 0, 20},
        {PlayMode::Random, 2, 3, 100, 120, 60},
        {PlayMode::Random, 3, 3, 100, 0, 20},
        {PlayMode::Random, 3, 4, 100, 50, 40},
        {PlayMode::Friends, 1, 3, 50, 120, 100},
        {PlayMode::Friends, 2, 4, 50, 60, 60},
        {PlayMode::Friends, 4, 4, 50, 0, 20},
        // A place that cannot be is paid nothing and given the last place's experience.
        {PlayMode::Random, 0, 4, 100, 0, 20},
        {PlayMode::Random, 5, 4, 100, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(playModeName(c.mode)) + " place " + std::to_string(c.place) +
                     " of " + std::to_string(c.players));
        EXPECT_EQ(progress::entryFor(c.mode), c.entry);
        EXPECT_EQ(progress::payoutFor(c.mode, c.place, c.players), c.payout);
        EXPECT_EQ(progress::xpFor(c.place, c.players, 0), c.xp);
        EXPECT_EQ(progress::xpFor(c.place, c.players, 7), c.xp + 14);
    }
}

TEST(Progress, ARoundsCoinsFromEntryTicketAndPayoutNeverBelowZero) {
    struct Case {
        const char* what;
        PlayMode mode;
        std::int32_t place, players;
        std::int64_t coins, tickets;
        std::int64_t coinsAfter, ticketsAfter;
        bool withTicket;
    };
    const std::vector<Case> cases{
        {"computers, first", PlayMode::Computers, 1, 2, 500, 0, 530, 0, false},
        {"computers keep the ticket", PlayMode::Computers, 2, 2, 500, 3, 500, 3, false},
        {"random, first of four", PlayMode::Random, 1, 4, 500, 0, 650, 0, false},
        {"random, last of four", PlayMode::Random, 4, 4, 500, 0, 400, 0, false},
        {"a ticket pays the entry", PlayMode::Random, 4, 4, 500, 2, 500, 1, true},
        {"friends, second of three", PlayMode::Friends, 2, 3, 100, 0, 110, 0, false},
        {"less than the entry ends at zero", PlayMode::Random, 2, 2, 30, 0, 0, 0, false},
        {"a negative balance counts as zero", PlayMode::Friends, 1, 2, -40, 0, 70, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Standing before;
        before.coins = c.coins;
        before.tickets = c.tickets;
        before.xp = 300;  // level 3: no round here reaches the next level and its ticket
        const progress::Applied applied =
            progress::apply(before, outcome(c.mode, c.place, c.players));
        EXPECT_EQ(applied.after.coins, c.coinsAfter);
        EXPECT_EQ(applied.after.tickets, c.ticketsAfter);
        EXPECT_EQ(applied.pay.paidWithTicket, c.withTicket);
        EXPECT_EQ(applied.pay.coinsDelta, c.coinsAfter - std::max<std::int64_t>(c.coins, 0));
    }
}

TEST(Progress, ARoundLeftBeforeItsEndCostsTheEntryAndPaysNothing) {
    struct Case {
        PlayMode mode;
        std::int64_t coinsAfter;
    };
    const std::vector<Case> cases{
        {PlayMode::Computers, 500}, {PlayMode::Random, 400}, {PlayMode::Friends, 450}};
    for (const Case& c : cases) {
        SCOPED_TRACE(playModeName(c.mode));
        Standing before;
        before.coins = 500;
        before.xp = 90;
        before.records.winStreak = 2;
        RoundOutcome round = outcome(c.mode, 1, 4, 30);  // first of four when leaving
        round.left = true;
        const progress::Applied applied = progress::apply(before, round);
        EXPECT_EQ(applied.after.coins, c.coinsAfter);
        EXPECT_EQ(applied.after.xp, 90);
        EXPECT_EQ(applied.after.records.roundsPlayed, 1);
        EXPECT_EQ(applied.after.records.roundsWon, 0);
        EXPECT_EQ(applied.after.records.winStreak, 0);
    }
}

TEST(Progress, WhoCanPayAnEntry) {
    struct Case {
        PlayMode mode;
        std::int64_t coins, tickets;
        bool can;
    };
    const std::vector<Case> cases{
        {PlayMode::Computers, 0, 0, true}, {PlayMode::Random, 100, 0, true},
        {PlayMode::Random, 99, 0, false},  {PlayMode::Random, 0, 1, true},
        {PlayMode::Friends, 49, 0, false}, {PlayMode::Friends, 50, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(progress::canPayEntry(c.mode, c.coins, c.tickets), c.can)
            << playModeName(c.mode) << " with " << c.coins << " coins, " << c.tickets << " tickets";
    }
}

TEST(Progress, TheLevelCurve) {
    struct Case {
        std::int64_t xp;
        std::int32_t level, playerLevel;
        std::int64_t into, toNext;
    };
    const std::vector<Case> cases{
        {0, 1, 1, 0, 100},      {99, 1, 1, 99, 100},      {100, 2, 1, 0, 200},
        {299, 2, 1, 199, 200},  {300, 3, 1, 0, 300},      {1000, 5, 1, 0, 500},
        {1499, 5, 1, 499, 500}, {1500, 6, 2, 0, 600},     {-5, 1, 1, 0, 100},
        {4500, 10, 2, 0, 1000}, {5499, 10, 2, 999, 1000}, {5500, 11, 3, 0, 1100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("xp " + std::to_string(c.xp));
        const LevelProgress at = progress::levelProgress(c.xp);
        EXPECT_EQ(at.level, c.level);
        EXPECT_EQ(progress::playerLevelFor(at.level), c.playerLevel);
        EXPECT_EQ(at.intoLevel, c.into);
        EXPECT_EQ(at.toNext, c.toNext);
    }
}

TEST(Progress, ARoundCrossingLevelThresholds) {
    struct Case {
        const char* what;
        std::int64_t xpBefore;
        std::int32_t place;
        std::int64_t cards;
        std::int32_t levelAfter, levelsGained, playerLevelsGained;
    };
    const std::vector<Case> cases{
        {"none", 0, 2, 10, 1, 0, 0},                    // 0 + 60 + 20
        {"one", 90, 1, 0, 2, 1, 0},                     // 90 + 100 = 190
        {"two at once", 90, 1, 60, 3, 2, 0},            // 90 + 100 + 120 = 310
        {"into player level 2", 1450, 3, 10, 6, 1, 1},  // 1450 + 40 + 20 = 1510
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Standing before;
        before.xp = c.xpBefore;
        before.xpLevel = progress::levelForXp(c.xpBefore);
        const progress::Applied applied =
            progress::apply(before, outcome(PlayMode::Computers, c.place, 4, c.cards));
        EXPECT_EQ(applied.after.xpLevel, c.levelAfter);
        EXPECT_EQ(applied.pay.levelsGained, c.levelsGained);
        EXPECT_EQ(applied.pay.playerLevelsGained, c.playerLevelsGained);
        EXPECT_EQ(applied.after.tickets, c.levelsGained) << "a ticket for each level reached";
    }
}

TEST(Progress, RecordsCountRoundsWinsStreaksAndTheBestScore) {
    struct Case {
        std::vector<std::int32_t> places;
        std::int64_t won, streak, longest;
    };
    const std::vector<Case> cases{
        {{1, 1, 2, 1}, 3, 1, 2},
        {{2, 1, 1, 1}, 3, 3, 3},
        {{1, 1, 1, 3, 1, 1}, 5, 2, 3},
        {{4, 4}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Standing standing;
        std::int64_t points = 10;
        for (const std::int32_t place : c.places) {
            RoundOutcome round = outcome(PlayMode::Random, place, 4, 3);
            round.points = place == 1 ? points : 0;
            points = points == 10 ? 40 : 25;  // the second round scores best
            round.catchesMade = 1;
            round.catchesSuffered = 2;
            round.callsForgotten = 1;
            round.secondsPlayed = 90;
            standing = progress::apply(standing, round).after;
        }
        const Records& r = standing.records;
        const auto n = static_cast<std::int64_t>(c.places.size());
        EXPECT_EQ(r.roundsPlayed, n);
        EXPECT_EQ(r.roundsWon, c.won);
        EXPECT_EQ(r.winStreak, c.streak);
        EXPECT_EQ(r.longestWinStreak, c.longest);
        EXPECT_EQ(r.bestRoundScore, c.places[1] == 1 ? 40 : (c.places[0] == 1 ? 10 : 0));
        EXPECT_EQ(r.cardsPlayed, 3 * n);
        EXPECT_EQ(r.catchesMade, n);
        EXPECT_EQ(r.catchesSuffered, 2 * n);
        EXPECT_EQ(r.callsForgotten, n);
        EXPECT_EQ(r.secondsPlayed, 90 * n);
    }
}

// Matches count once, at their last round: a round in the middle of a match counts as a
// round only; a match left at its last round is played but not won.
TEST(Progress, MatchesCountAtTheirLastRound) {
    struct Case {
        const char* name;
        bool matchEnded, matchWon, left;
        std::int64_t played, won;
    };
    const std::vector<Case> cases{
        {"a single round or one mid-match", false, false, false, 0, 0},
        {"the last round of a match lost", true, false, false, 1, 0},
        {"the last round of a match won", true, true, false, 1, 1},
        {"a match's last round left", true, true, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundOutcome round = outcome(PlayMode::Friends, c.matchWon ? 1 : 2, 3);
        round.matchEnded = c.matchEnded;
        round.matchWon = c.matchWon;
        round.left = c.left;
        const Records r = progress::apply(Standing{}, round).after.records;
        EXPECT_EQ(r.matchesPlayed, c.played);
        EXPECT_EQ(r.matchesWon, c.won);
        EXPECT_EQ(r.roundsPlayed, 1);
        EXPECT_EQ(parseRecords(formatRecords(r)), r);
    }
}

TEST(Progress, StoredRecordsReadBackAndADamagedTextReadsAsFarAsItGoes) {
    Records records;
    records.roundsPlayed = 12;
    records.roundsWon = 5;
    records.longestWinStreak = 3;
    records.secondsPlayed = 4000;
    EXPECT_EQ(parseRecords(formatRecords(records)), records);
    const Records damaged = parseRecords(
        "roundsPlayed=7 roundsWon=x catchesMade=-2 =4 "
        "cardsPlayed=19 unknown=3 bestRoundScore");
    EXPECT_EQ(damaged.roundsPlayed, 7);
    EXPECT_EQ(damaged.roundsWon, 0);
    EXPECT_EQ(damaged.catchesMade, 0);
    EXPECT_EQ(damaged.cardsPlayed, 19);
    EXPECT_EQ(damaged.bestRoundScore, 0);
    EXPECT_EQ(parseRecords(""), Records{});
}

// The store in a folder of its own, set up as at a first start.
struct ProgressStoreTest : ::testing::Test {
    void SetUp() override { app = open(); }

    [[nodiscard]] std::unique_ptr<App> open() const {
        auto opened = App::headless(1);
        PM::useDataFolder(*opened, folder.path());
        opened->sceneRoot().addComponent<PM>();
        return opened;
    }

    testing::TempFolder folder;
    std::unique_ptr<App> app;
};

TEST_F(ProgressStoreTest, ARoundIsWrittenOnceIntoThePlayersOwnPurseAndMode) {
    RoundOutcome round = outcome(PlayMode::Random, 1, 3, 8);
    round.points = 33;
    const ProgressStore::Recorded recorded = ProgressStore::recordRound(*app, Purse::Guest, round);
    ASSERT_TRUE(recorded.stored) << recorded.error;
    EXPECT_EQ(recorded.pay.coinsDelta, 150);
    auto again = open();  // as the next start reads it
    EXPECT_EQ(PM::coins_guest(*again), 10150);
    EXPECT_EQ(PM::coins_fb(*again), 10000) << "the login's balance is not the guest's";
    EXPECT_EQ(PM::playerXP(*again), 116);
    EXPECT_EQ(PM::playerXPLevel(*again), 2);
    EXPECT_EQ(PM::playerLevel(*again), 1);
    EXPECT_EQ(PM::tickets(*again), 1);
    const Records random = ProgressStore::records(*again, PlayMode::Random);
    EXPECT_EQ(random.roundsPlayed, 1);
    EXPECT_EQ(random.bestRoundScore, 33);
    EXPECT_EQ(ProgressStore::records(*again, PlayMode::Computers), Records{});
    EXPECT_EQ(ProgressStore::records(*again, PlayMode::Friends), Records{});

    // Logged in, the login's balance pays (here with the ticket the level gave).
    ASSERT_TRUE(
        ProgressStore::recordRound(*again, Purse::Login, outcome(PlayMode::Friends, 2, 2)).stored);
    EXPECT_EQ(PM::coins_fb(*again), 10000);
    EXPECT_EQ(PM::tickets(*again), 0);
    EXPECT_EQ(PM::coins_guest(*again), 10150);
    EXPECT_EQ(ProgressStore::records(*again, PlayMode::Friends).roundsPlayed, 1);
}

// The keys of the group in the order it writes them, for a first round (levelShown is
// written while no level was ever told).
const std::vector<std::string> kGroupKeys{"coins_guest",      "tickets",     "playerXP",
                                          "playerXPLevel",    "playerLevel", "levelShown",
                                          "records_computers"};

TEST_F(ProgressStoreTest, KilledBetweenTheWritesOfARoundLeavesNoneOfIt) {
    for (const std::string& key : kGroupKeys) {
        SCOPED_TRACE("killed after " + key);
        const testing::ChildOutput child = testing::runInChild([&] {
            auto inChild = open();
            ProgressStore::recordRound(*inChild, Purse::Guest,
                                       outcome(PlayMode::Computers, 1, 2, 40),
                                       [&](std::string_view written) {
                                           if (written == key) {
                                               kill(getpid(), SIGKILL);
                                           }
                                       });
            return std::string("not killed");
        });
        EXPECT_EQ(child.status, -1) << "the child was to die by its signal: " << child.out;
        auto after = open();
        EXPECT_EQ(PM::coins_guest(*after), 10000);
        EXPECT_EQ(PM::tickets(*after), 0);
        EXPECT_EQ(PM::playerXP(*after), 0);
        EXPECT_EQ(PM::playerXPLevel(*after), 0);
        EXPECT_EQ(PM::levelShown(*after), 0);
        EXPECT_EQ(ProgressStore::records(*after, PlayMode::Computers).roundsPlayed, 0);
    }
    // Killed right after the group returned: the round is there, once.
    const testing::ChildOutput child = testing::runInChild([&] {
        auto inChild = open();
        ProgressStore::recordRound(*inChild, Purse::Guest, outcome(PlayMode::Computers, 1, 2, 40));
        kill(getpid(), SIGKILL);
        return std::string("not killed");
    });
    EXPECT_EQ(child.status, -1);
    auto after = open();
    EXPECT_EQ(PM::coins_guest(*after), 10030);
    EXPECT_EQ(PM::playerXP(*after), 180);
    EXPECT_EQ(ProgressStore::records(*after, PlayMode::Computers).roundsPlayed, 1);
}

TEST_F(ProgressStoreTest, ARoundThatCannotBeStoredSaysSoAndChangesNothing) {
    // Another copy of the game holds the store's write lock past the wait for it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(ready[0]);
        KeyValueStore::OpenResult opened =
            KeyValueStore::openOrRecover(folder.path() / PM::STORE_FILE_NAME);
        if (opened.store) {
            (void)opened.store->group([&] {
                opened.store->setText("note", "held");
                (void)!write(ready[1], "x", 1);
                sleep(3);
            });
        }
        _exit(0);
    }
    close(ready[1]);
    char signal = 0;
    ASSERT_EQ(read(ready[0], &signal, 1), 1);
    close(ready[0]);
    const ProgressStore::Recorded recorded =
        ProgressStore::recordRound(*app, Purse::Guest, outcome(PlayMode::Random, 1, 2, 5));
    EXPECT_FALSE(recorded.stored);
    EXPECT_FALSE(recorded.error.empty());
    int status = 0;
    waitpid(holder, &status, 0);
    auto after = open();
    EXPECT_EQ(PM::coins_guest(*after), 10000);
    EXPECT_EQ(PM::playerXP(*after), 0);
    EXPECT_EQ(ProgressStore::records(*after, PlayMode::Random).roundsPlayed, 0);
}

TEST_F(ProgressStoreTest, ALevelReachedIsToldOnce) {
    // A player who never had a level told is not greeted with the levels of the past.
    PM::setPlayerXP(*app, 350);
    EXPECT_EQ(ProgressStore::takeLevelToShow(*app), std::nullopt);
    EXPECT_EQ(PM::levelShown(*app), 3);
    ASSERT_TRUE(
        ProgressStore::recordRound(*app, Purse::Guest, outcome(PlayMode::Computers, 1, 2, 80))
            .stored);  // 350 + 100 + 160 = 610: level 4
    EXPECT_EQ(ProgressStore::takeLevelToShow(*app), 4);
    EXPECT_EQ(ProgressStore::takeLevelToShow(*app), std::nullopt);
    auto again = open();
    EXPECT_EQ(ProgressStore::takeLevelToShow(*again), std::nullopt);
}

TEST_F(ProgressStoreTest, AFreshPlayersFirstLevelIsTold) {
    ASSERT_TRUE(ProgressStore::recordRound(*app, Purse::Guest, outcome(PlayMode::Computers, 1, 2))
                    .stored);  // 100: level 2
    EXPECT_EQ(ProgressStore::takeLevelToShow(*app), 2);
    EXPECT_EQ(ProgressStore::takeLevelToShow(*app), std::nullopt);
}

TEST_F(ProgressStoreTest, APlayerWhoCannotPayTheEntry) {
    PM::setCoins_guest(*app, 40);
    EXPECT_TRUE(ProgressStore::canPayEntry(*app, Purse::Guest, PlayMode::Computers));
    EXPECT_FALSE(ProgressStore::canPayEntry(*app, Purse::Guest, PlayMode::Friends));
    EXPECT_FALSE(ProgressStore::canPayEntry(*app, Purse::Guest, PlayMode::Random));
    EXPECT_TRUE(ProgressStore::canPayEntry(*app, Purse::Login, PlayMode::Random));
    PM::setTickets(*app, 1);
    EXPECT_TRUE(ProgressStore::canPayEntry(*app, Purse::Guest, PlayMode::Random));
}

}  // namespace
}  // namespace kaz
