// A member of a random match whose own client, besides playing its seat honestly, sends
// what an honest device never sends: colours without a wild card, acknowledgements that
// claim a skip or name other seats, a request to move the turn on, nothing at all from some
// turn on, a change of its own properties mid-round. Whatever it sends, the honest devices'
// tables stay equal, every turn goes where the rules send it, and the round finishes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NetFixture.h"
#include "cards/Card.h"
#include "cards/Player.h"

namespace kaz::test {
namespace {

constexpr int kSeats = 4;
constexpr int kHostile = 3;  // joins last: not the master

std::int32_t actorOf(NetTable& table, int device) {
    return table.device(device).client->inner().localMember()->actorNumber;
}

// Checks on an honest device that each turn goes to the player the rules give: the next
// active player after the last one in the direction of play, one further after a skip,
// a draw two or four, or a reverse between two.
class TurnReferee {
public:
    TurnReferee(NetTable& table, int device) : mTable(table), mDevice(device) {
        mSubscription = PhotonManager::onTurnBegan(*table.device(device).app)
                            .subscribe([this](std::int32_t actor) { onTurn(actor); });
    }

    std::vector<std::string> misdirected;

private:
    void onTurn(std::int32_t actor) {
        NetTable::Device& device = mTable.device(mDevice);
        GameScene* table = device.table();
        Card* top = table->getLastDroppedCard();
        const std::uint64_t round = device.watch->counts().rounds;
        if (table == mLastTable && round == mRound && mLastActor != 0) {
            const ACTION_CARDS action =
                top != mLastTop && top != nullptr ? top->ACTION : ACTION_CARDS::None;
            const bool skip =
                action == ACTION_CARDS::PluseTwo || action == ACTION_CARDS::PlusFour ||
                action == ACTION_CARDS::Skip ||
                (action == ACTION_CARDS::Reverse && table->getActivePlayersCount() == 2);
            const Player* expected = table->getNextPlayer(mLastActor, skip);
            if (expected != nullptr && expected->mID != actor) {
                misdirected.push_back("after player " + std::to_string(mLastActor) +
                                      " the turn went to " + std::to_string(actor) +
                                      " instead of " + std::to_string(expected->mID));
            }
        }
        mLastTable = table;
        mRound = round;
        mLastActor = actor;
        mLastTop = top;
    }

    NetTable& mTable;
    int mDevice;
    Subscription mSubscription;
    const GameScene* mLastTable = nullptr;
    std::uint64_t mRound = 0;
    std::int32_t mLastActor = 0;
    const Card* mLastTop = nullptr;
};

// What the hostile member's device does, on top of its honest play.
struct Hostility {
    const char* name;
    // Sees every call its session makes before it goes (true: it is never sent) and may
    // send calls of its own through `cheat` after each step.
    std::function<bool(const std::string& method, const std::vector<CallValue>& args)> watch;
    std::function<void(NetTable& table, HarnessClient& cheat)> afterStep;
    // Calls each honest device drops, at least (the test counts them exactly).
    std::uint64_t drops;
    // Its seat has left the round on every device by the end.
    bool seatLeaves;
};

using V = std::vector<CallValue>;

// Shared state of one run (the cases' functions read and write it).
struct HostileRun {
    NetTable* table = nullptr;
    HarnessClient* cheat = nullptr;
    std::int32_t me = 0;
    int pending = 0;          // what to send after the step, by case
    std::uint64_t sent = 0;   // bad calls sent (or honest ones held back) so far
    std::uint64_t limit = 1;  // how many times the case acts
    std::vector<std::size_t> hands;
};
HostileRun gRun;

GameScene& hostileTable() {
    return *gRun.table->device(kHostile).table();
}

bool turnStarted(int turns) {
    return gRun.table->device(kHostile).turnsSeen >= static_cast<std::uint64_t>(turns);
}

std::vector<Hostility> hostilities() {
    return {
        // Right after a number card of its own, a colour: none may be chosen.
        {"ColourAfterANumberCardOfItsOwn",
         [](const std::string& method, const V& args) {
             if (method == "onCardDroppedByOtherPlayer" && gRun.sent < gRun.limit &&
                 std::get<std::int32_t>(args[0]) == gRun.me &&
                 !Constants::isWild(static_cast<ACTION_CARDS>(std::get<std::int32_t>(args[3])))) {
                 gRun.pending = 1;
             }
             return false;
         },
         [](NetTable&, HarnessClient& cheat) {
             if (gRun.pending == 1) {
                 gRun.pending = 0;
                 ++gRun.sent;
                 const auto color = static_cast<std::int32_t>(hostileTable().round.color);
                 cheat.inject("onColorChangedByPlayer", {(color + 1) % 4}, CallTarget::Others);
             }
         },
         1, false},
        // After another player's plain card, its acknowledgement claims a skip.
        {"AcknowledgementClaimingASkip",
         [](const std::string& method, const V& args) {
             if (method == "onAckTurnOver" && gRun.sent < 3 &&
                 std::get<std::int32_t>(args[0]) != gRun.me &&
                 std::get<std::int32_t>(args[1]) == static_cast<std::int32_t>(ACTION_CARDS::None)) {
                 ++gRun.sent;
                 gRun.cheat->inject("onAckTurnOver",
                                    {gRun.me, static_cast<std::int32_t>(ACTION_CARDS::Skip)},
                                    CallTarget::All);
                 return true;  // the claim instead of its own honest word
             }
             return false;
         },
         nullptr, 0, false},
        // Once its own acknowledgement of another player's card is out, it asks the
        // master to move on with a skip, before the others have acknowledged.
        {"AskToMoveOnBeforeTheOthersAcknowledged", nullptr,
         [](NetTable& table, HarnessClient& cheat) {
             GameScene& view = hostileTable();
             const std::uint64_t turn = table.device(kHostile).turnsSeen;
             if (view.round.turn > 0 && view.mPhotonMgr->ownTurnOverSent() && gRun.sent < 3 &&
                 turnStarted(2) && static_cast<std::uint64_t>(gRun.pending) != turn) {
                 gRun.pending = static_cast<int>(turn);
                 ++gRun.sent;
                 cheat.inject("onAskMasterToSetTurn",
                              {static_cast<std::int32_t>(ACTION_CARDS::Skip)}, CallTarget::All);
             }
         },
         0, false},
        // When another player draws, a new-card acknowledgement naming every seat.
        {"NewCardAcknowledgementsNamingEverySeat", nullptr,
         [](NetTable&, HarnessClient& cheat) {
             GameScene& table = hostileTable();
             std::vector<std::size_t> hands;
             for (const Player* seat : table.round.seats) {
                 hands.push_back(seat->mCards.size());
             }
             const std::int32_t turn = table.round.turn;
             if (turn > 0 && hands.size() == gRun.hands.size() && gRun.sent == 0 &&
                 hands[static_cast<std::size_t>(turn)] ==
                     gRun.hands[static_cast<std::size_t>(turn)] + 1 &&
                 turnStarted(2)) {
                 ++gRun.sent;
                 for (const Player* seat : table.round.seats) {
                     cheat.inject("onNewCardTakenACK", {seat->mID}, CallTarget::All);
                 }
             }
             gRun.hands = hands;
         },
         kSeats - 1, false},
        // From its fifth turn on it acknowledges nothing, though it keeps its connection.
        {"NeverAcknowledgesFromTheFifthTurn",
         [](const std::string& method, const V&) {
             const bool held =
                 turnStarted(5) && (method == "onAckTurnOver" || method == "onNewCardTakenACK" ||
                                    method == "dealACK");
             gRun.sent += held ? 1 : 0;
             return held;
         },
         nullptr, 0, true},
        // It never says its deal is done, nor anything else.
        {"NeverAcknowledgesAnything",
         [](const std::string& method, const V&) {
             const bool held =
                 method == "onAckTurnOver" || method == "onNewCardTakenACK" || method == "dealACK";
             gRun.sent += held ? 1 : 0;
             return held;
         },
         nullptr, 0, true},
        // Mid-round it says it is no person: nothing changes at the table.
        {"SaysItIsNoPersonMidRound", nullptr,
         [](NetTable&, HarnessClient& cheat) {
             if (turnStarted(5) && gRun.sent == 0) {
                 ++gRun.sent;
                 cheat.setLocalProperties({{PhotonManager::REAL_PLAYER_PROPERTY, false}});
             }
         },
         0, false},
        // Or gives the property a value of another kind.
        {"GivesItsPropertyAnotherKindOfValue", nullptr,
         [](NetTable&, HarnessClient& cheat) {
             if (turnStarted(3) && gRun.sent == 0) {
                 ++gRun.sent;
                 cheat.setLocalProperties({{PhotonManager::REAL_PLAYER_PROPERTY, 0}});
             }
         },
         0, false},
        // It tells the room that another member has left the round: only the master may.
        {"PutsAnotherSeatOutOfTheRound", nullptr,
         [](NetTable& table, HarnessClient& cheat) {
             if (turnStarted(3) && gRun.sent == 0) {
                 ++gRun.sent;
                 cheat.inject("onSeatLeftRound", {actorOf(table, 1)}, CallTarget::All);
             }
         },
         1, false},
        // It acknowledges for a seat that had no turn.
        {"AcknowledgesForASeatWithoutATurn", nullptr,
         [](NetTable& table, HarnessClient& cheat) {
             GameScene& view = hostileTable();
             if (turnStarted(3) && gRun.sent == 0 && view.round.turn == 0) {
                 // Two seats on from its own: neither the turn's nor the last turn's.
                 const Player* other = view.round.seats[2];
                 ++gRun.sent;
                 (void)table;
                 cheat.inject("onAckTurnOver", {other->mID, 0}, CallTarget::Others);
             }
         },
         1, false},
    };
}

class HostileMember : public ::testing::TestWithParam<Hostility> {};

TEST_P(HostileMember, TheHonestDevicesStayEqualAndFinishTheRound) {
    const Hostility& c = GetParam();
    TestServer server(lockstepLimits());
    NetTable table(tableOptions(server, NetTableOptions::Match::Random, kSeats, kSeats, 61));
    gRun = HostileRun{};
    gRun.table = &table;
    ASSERT_TRUE(table.runUntil([&] { return allSeated(table, kSeats); }, 600.0));
    HarnessClient& cheat = *table.device(kHostile).client;
    ASSERT_FALSE(cheat.isMasterClient());
    gRun.cheat = &cheat;
    gRun.me = actorOf(table, kHostile);
    if (c.watch) {
        cheat.withhold = c.watch;
    }
    std::vector<std::unique_ptr<TurnReferee>> referees;
    for (int i = 0; i < kHostile; ++i) {
        referees.push_back(std::make_unique<TurnReferee>(table, i));
    }
    const bool finished = table.runUntil(
        [&] {
            if (c.afterStep && table.device(kHostile).table() != nullptr) {
                c.afterStep(table, cheat);
            }
            return table.allSawResults();
        },
        3600.0);
    ASSERT_TRUE(finished) << ::testing::PrintToString(table.failures());
    EXPECT_GT(gRun.sent, 0U) << "the hostile device never acted";
    EXPECT_EQ(table.desyncs(), 0U);
    EXPECT_TRUE(table.failures().empty()) << ::testing::PrintToString(table.failures());
    for (int i = 0; i < kHostile; ++i) {
        EXPECT_TRUE(referees[static_cast<std::size_t>(i)]->misdirected.empty())
            << "device " << i << ": "
            << ::testing::PrintToString(referees[static_cast<std::size_t>(i)]->misdirected);
        EXPECT_EQ(table.device(i).droppedCalls(), c.drops) << "device " << i;
    }
    for (int i = 0; i < kSeats; ++i) {
        ASSERT_NE(table.device(i).table(), nullptr) << "device " << i;
        const Player* seat = table.device(i).table()->playerById(gRun.me);
        ASSERT_NE(seat, nullptr);
        EXPECT_EQ(seat->mIsActive, !c.seatLeaves) << "device " << i;
        EXPECT_EQ(table.device(i).table()->mPhotonMgr->mNumOfActivePlayers,
                  c.seatLeaves ? kSeats - 1 : kSeats)
            << "device " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileMember, ::testing::ValuesIn(hostilities()),
                         [](const ::testing::TestParamInfo<Hostility>& hostility) {
                             return std::string(hostility.param.name);
                         });

}  // namespace
}  // namespace kaz::test

namespace kaz::test {
namespace {

// Play again in a private room: a member that never says its next round's cards are built
// holds the room up for the deadline only. The master then starts the round, the member's
// seat leaves it on every device (its own included), and the others play it to the end.
TEST(HostilePlayAgain, AMemberThatNeverSaysItsCardsAreBuiltSitsTheNextRoundOut) {
    TestServer server(lockstepLimits());
    NetTable table(tableOptions(server, NetTableOptions::Match::Private, kSeats, kSeats, 63));
    HarnessClient* cheat = nullptr;
    std::uint64_t withheld = 0;
    double playAgainAt = -1.0;
    double nextRoundAt = -1.0;
    const bool finished = table.runUntil(
        [&] {
            if (cheat == nullptr && table.device(kHostile).client != nullptr &&
                table.device(kHostile).client->inRoom()) {
                cheat = table.device(kHostile).client;
                cheat->withhold = [&](const std::string& method, const V&) {
                    const bool held = method == "cardCreatedAck";
                    if (held && withheld++ == 0) {
                        playAgainAt = table.gameTime();
                    }
                    return held;
                };
            }
            if (playAgainAt >= 0.0 && nextRoundAt < 0.0 && table.device(0).dealing()) {
                nextRoundAt = table.gameTime();
            }
            for (int i = 0; i < kHostile; ++i) {
                if (table.device(i).results < 2) {
                    return false;
                }
            }
            return true;
        },
        3600.0);
    ASSERT_TRUE(finished) << ::testing::PrintToString(table.failures());
    EXPECT_GT(withheld, 0U);
    EXPECT_EQ(table.roomsSeen(), 1U);
    EXPECT_EQ(table.roundsPlayed(), 2U);
    // The wait is the deadline, on the game's clock, and not much longer.
    EXPECT_GE(nextRoundAt - playAgainAt, PhotonManager::ACK_DEADLINE - 1.0);
    EXPECT_LE(nextRoundAt - playAgainAt, PhotonManager::ACK_DEADLINE + 3.0);
    EXPECT_EQ(table.desyncs(), 0U);
    EXPECT_TRUE(table.failures().empty()) << ::testing::PrintToString(table.failures());
    const std::int32_t hostile = actorOf(table, kHostile);
    for (int i = 0; i < kSeats; ++i) {
        NetTable::Device& device = table.device(i);
        ASSERT_NE(device.table(), nullptr) << "device " << i;
        EXPECT_EQ(device.watch->counts().rounds, 2U) << "device " << i;
        EXPECT_EQ(device.droppedCalls(), 0U) << "device " << i;
        const Player* seat = device.table()->playerById(hostile);
        ASSERT_NE(seat, nullptr) << "device " << i;
        EXPECT_FALSE(seat->mIsActive) << "device " << i;
        EXPECT_EQ(device.table()->mPhotonMgr->mNumOfActivePlayers, kSeats - 1) << "device " << i;
    }
}

}  // namespace
}  // namespace kaz::test
