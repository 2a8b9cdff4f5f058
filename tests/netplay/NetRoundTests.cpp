// Whole networked rounds between headless devices, played by bots through the inputs, with
// every device's table digest compared after every turn.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "NetFixture.h"
#include "platform/App.h"
#include "platform/Node.h"

namespace kaz::test {
namespace {

using Match = NetTableOptions::Match;

void expectClean(NetTable& table) {
    EXPECT_EQ(table.desyncs(), 0U);
    EXPECT_TRUE(table.failures().empty()) << ::testing::PrintToString(table.failures());
    for (int i = 0; i < table.deviceCount(); ++i) {
        if (table.alive(i)) {
            EXPECT_EQ(table.device(i).droppedCalls(), 0U) << "device " << i;
        }
    }
}

class RandomMatches : public ::testing::TestWithParam<int> {};

TEST_P(RandomMatches, PlayToTheResultWithEqualDigestsOnEveryTurn) {
    const int seats = GetParam();
    TestServer server(lockstepLimits());
    NetTable table(tableOptions(server, Match::Random, seats, seats, 11U + seats));
    ASSERT_TRUE(table.runUntil([&] { return table.allSawResults(); }, 1800.0))
        << ::testing::PrintToString(table.failures());
    expectClean(table);
    EXPECT_EQ(table.roomsSeen(), 1U);
    const std::uint64_t turns = table.device(0).turnsSeen;
    EXPECT_GT(turns, static_cast<std::uint64_t>(seats));
    for (int i = 0; i < seats; ++i) {
        NetTable::Device& device = table.device(i);
        EXPECT_EQ(device.turnsSeen, turns) << "device " << i;
        // A game between people, not a fall-back to computer players.
        EXPECT_FALSE(device.table()->mIsFakeAIGameStarted) << "device " << i;
        EXPECT_EQ(device.watch->counts().rounds, 1U) << "device " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Seats, RandomMatches, ::testing::Values(2, 3, 4));

}  // namespace
}  // namespace kaz::test

namespace kaz::test {
namespace {

TEST(PrivateRoom, CreatedJoinedByItsCodeAndPlayedTwiceWithOneNewRound) {
    TestServer server(lockstepLimits());
    auto options = tableOptions(server, NetTableOptions::Match::Private, 3, 3, 5);
    // Every person taps continue after the same pause: the requests to play again come at
    // once, and the master must start one new round, not two.
    BotSettings same;
    same.minThink = same.maxThink = 0.5;
    options.bots.assign(3, same);
    NetTable table(options);
    ASSERT_TRUE(table.runUntil([&] { return table.allSawResults(2); }, 3600.0))
        << ::testing::PrintToString(table.failures());
    EXPECT_EQ(table.desyncs(), 0U);
    EXPECT_TRUE(table.failures().empty()) << ::testing::PrintToString(table.failures());
    const std::string code = table.privateRoomCode();
    ASSERT_EQ(code.size(), 5U);
    EXPECT_EQ(code.back(), '3');
    EXPECT_EQ(table.roomsSeen(), 1U);
    EXPECT_EQ(table.roundsPlayed(), 2U);
    for (int i = 0; i < 3; ++i) {
        NetTable::Device& device = table.device(i);
        EXPECT_EQ(device.client->inner().roomName(), code) << "device " << i;
        EXPECT_EQ(device.watch->counts().rounds, 2U) << "device " << i;
        EXPECT_EQ(device.turnsSeen, table.device(0).turnsSeen) << "device " << i;
        EXPECT_EQ(device.titleVisits, 0) << "device " << i;
        EXPECT_EQ(device.droppedCalls(), 0U) << "device " << i;
    }
}

// One person reads the result screen longer than the others: their continues do not end
// it; the next round starts on every device when that person continues too.
TEST(PrivateRoom, TheNextRoundWaitsForThePersonStillReadingTheResult) {
    constexpr int kReader = 2;
    constexpr double kPause = 8.0;
    TestServer server(lockstepLimits());
    auto options = tableOptions(server, NetTableOptions::Match::Private, 3, 3, 9);
    options.bots.assign(3, BotSettings{});
    options.bots[kReader].resultPause = kPause;
    NetTable table(options);
    std::vector<double> resultAt(3, -1.0);
    std::vector<double> nextRoundAt(3, -1.0);
    ASSERT_TRUE(table.runUntil(
        [&] {
            for (int i = 0; i < 3; ++i) {
                const GameScene* scene = table.device(i).table();
                if (scene == nullptr) {
                    continue;
                }
                const auto at = static_cast<std::size_t>(i);
                if (resultAt[at] < 0.0 && scene->round.over) {
                    resultAt[at] = table.gameTime();
                } else if (resultAt[at] >= 0.0 && nextRoundAt[at] < 0.0 && !scene->round.over) {
                    nextRoundAt[at] = table.gameTime();
                }
            }
            return std::ranges::all_of(nextRoundAt, [](double t) { return t >= 0.0; });
        },
        3600.0))
        << ::testing::PrintToString(table.failures());
    EXPECT_TRUE(table.failures().empty()) << ::testing::PrintToString(table.failures());
    for (int i = 0; i < 3; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // Every result screen stays up at least as long as the reader reads.
        EXPECT_GE(nextRoundAt[at] - resultAt[kReader], kPause) << "device " << i;
        // And not much longer: the reader's continue starts the round.
        EXPECT_LE(nextRoundAt[at] - resultAt[kReader], kPause + 4.0) << "device " << i;
    }
    ASSERT_TRUE(table.runUntil([&] { return table.allSawResults(2); }, 3600.0))
        << ::testing::PrintToString(table.failures());
    EXPECT_EQ(table.roundsPlayed(), 2U);
    EXPECT_EQ(table.desyncs(), 0U);
}

TEST(TimeOuts, TheMasterPlaysTheTurnsOfAPersonWhoLooksAway) {
    TestServer server(lockstepLimits());
    auto options = tableOptions(server, NetTableOptions::Match::Random, 2, 2, 21);
    BotSettings away;
    away.idle = 1.0;  // every turn of device 1 runs out
    options.bots = {BotSettings{}, away};
    NetTable table(options);
    ASSERT_TRUE(table.runUntil([&] { return table.allSawResults(); }, 7200.0))
        << ::testing::PrintToString(table.failures());
    EXPECT_EQ(table.desyncs(), 0U);
    EXPECT_TRUE(table.failures().empty()) << ::testing::PrintToString(table.failures());
    EXPECT_GT(table.device(1).bot->turnsIdled, 0U);
    // The master's timer plays every turn the person let run out.
    EXPECT_GE(table.device(0).watch->counts().timeouts, table.device(1).bot->turnsIdled);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(table.device(i).table()->mIsFakeAIGameStarted);
    }
}

// A person who draws just before the time runs out and looks away: the master's timer draws
// again for the seat and passes the turn a moment later, while the members' words on the
// two draws may complete the master's count first. The turn moves on once, whichever comes first:
// the next player's turn is not passed on at the moment it begins.
TEST(TimeOuts, ATurnTheMasterPassesAfterTheSeatsOwnDrawMovesOnOnce) {
    std::uint64_t lateDraws = 0;
    for (const std::uint64_t seed : {1U, 2U, 3U, 4U, 5U, 6U}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        TestServer server(lockstepLimits());
        auto options = tableOptions(server, NetTableOptions::Match::Random, 3, 3, seed);
        BotSettings drawsAndLooksAway;
        drawsAndLooksAway.lateDraw = 1.0;
        options.bots = {BotSettings{}, drawsAndLooksAway, BotSettings{}};
        NetTable table(options);
        // When each turn began on every device, by game time. A turn takes a player's
        // reaction and a card's flight at the least (well over a second here); one passed
        // on within 0.6 s of its start was never its player's.
        std::vector<std::vector<double>> began(3);
        std::vector<Subscription> watching;
        for (int i = 0; i < 3; ++i) {
            App& app = *table.device(i).app;
            watching.push_back(
                PhotonManager::onTurnBegan(app).subscribe([&began, &app, i](std::int32_t) {
                    began[static_cast<std::size_t>(i)].push_back(app.time());
                }));
        }
        ASSERT_TRUE(table.runUntil([&] { return table.allSawResults(); }, 7200.0))
            << ::testing::PrintToString(table.failures());
        lateDraws += table.device(1).bot->lateDraws;
        expectClean(table);
        for (std::size_t i = 0; i < began.size(); ++i) {
            for (std::size_t k = 1; k < began[i].size(); ++k) {
                EXPECT_GT(began[i][k] - began[i][k - 1], 0.6)
                    << "device " << i << ": turn " << k << " came right after turn " << k - 1;
            }
        }
    }
    EXPECT_GT(lateDraws, 0U);
}

TEST(Fallbacks, ARoomShortAtTheWaitTimeOutTurnsEveryDeviceToComputers) {
    TestServer server(lockstepLimits());
    NetTable table(tableOptions(server, NetTableOptions::Match::Random, 2, 3, 31));
    ASSERT_TRUE(table.runUntil([&] { return allSeated(table, 2); }, 30.0));
    const double seated = table.gameTime();
    ASSERT_TRUE(table.runUntil(
        [&] {
            return table.device(0).table()->mIsFakeAIGameStarted &&
                   table.device(1).table()->mIsFakeAIGameStarted;
        },
        60.0));
    // The master waits its twenty ticks before it gives the room up.
    EXPECT_GT(table.gameTime() - seated, 15.0);
    ASSERT_TRUE(table.runUntil([&] { return table.allSawResults(); }, 3600.0));
    EXPECT_EQ(table.roomsSeen(), 0U);  // no networked turn ever began
    EXPECT_TRUE(table.failures().empty()) << ::testing::PrintToString(table.failures());
}

// A port on which nothing listens: bound and closed again.
std::string refusingUrl() {
    TestServer gone;
    const std::string url = gone.url();
    gone.stop();
    return url;  // NOLINT(performance-no-automatic-move)
}

// A port that takes connections into its backlog and never answers: a server that cannot
// be reached but says nothing of it.
class SilentListener {
public:
    SilentListener() {
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(mFd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(mFd, 16) == 0 &&
            ::getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            mPort = ntohs(address.sin_port);
        }
    }
    ~SilentListener() { ::close(mFd); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    [[nodiscard]] std::string url() const {
        return std::string("ws://127.0.0.1:").append(std::to_string(mPort)).append("/");
    }

private:
    int mFd = -1;
    int mPort = 0;
};

struct NoServerCase {
    const char* name;
    NetTableOptions::Match match;
    bool silent;      // the server says nothing (else it refuses the connection)
    double deadline;  // game seconds until the table gives up
};

class NoServer : public ::testing::TestWithParam<NoServerCase> {};

// A refused connection gives up at once; a silent one once the client's wait for the
// server's welcome is over (on the app's clock, as on a device). A random match then plays
// against computers, a private room shows the connection lost.
TEST_P(NoServer, TheTableGivesUpInTime) {
    const NoServerCase c = GetParam();
    SilentListener silent;
    NetTableOptions options;
    options.url = c.silent ? silent.url() : refusingUrl();
    options.match = c.match;
    options.devices = 1;
    options.seats = 2;
    // No server counts frames; a refused connection is still waited for, a silent one never.
    options.serverFrames = [] { return ServerFrames{}; };
    options.linkWait = c.silent ? 0.0 : 3.0;
    NetTable table(options);
    auto gaveUp = [&] {
        const GameScene* t = table.device(0).table();
        if (t == nullptr) {
            return false;
        }
        if (c.match == NetTableOptions::Match::Random) {
            return t->mIsFakeAIGameStarted;
        }
        return t->view.connectionLostDialog != nullptr &&
               t->view.connectionLostDialog->activeInHierarchy();
    };
    if (c.deadline > 0.0) {
        EXPECT_FALSE(table.runUntil(gaveUp, c.deadline - 2.0));
    }
    EXPECT_TRUE(table.runUntil(gaveUp, 4.0));
    if (c.match == NetTableOptions::Match::Random) {
        EXPECT_TRUE(table.runUntil([&] { return table.allSawResults(); }, 3600.0));
    } else {
        EXPECT_FALSE(table.device(0).table()->mIsFakeAIGameStarted);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoServer,
    ::testing::Values(NoServerCase{"RandomRefused", NetTableOptions::Match::Random, false, 0.0},
                      NoServerCase{"PrivateRefused", NetTableOptions::Match::Private, false, 0.0},
                      NoServerCase{"RandomSilent", NetTableOptions::Match::Random, true,
                                   NetClientSettings{}.connectTimeout},
                      NoServerCase{"PrivateSilent", NetTableOptions::Match::Private, true,
                                   NetClientSettings{}.connectTimeout}),
    [](const ::testing::TestParamInfo<NoServerCase>& caseInfo) { return caseInfo.param.name; });

}  // namespace
}  // namespace kaz::test
