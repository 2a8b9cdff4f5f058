// The master's decisions driven without a scene: a table of the test's own stands behind
// the session's interface, and a recording client stands for the room.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "RecordingClient.h"
#include "cards/Player.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "session/PhotonManager.h"
#include "session/SessionTable.h"

namespace kaz::testing {
namespace {

// Seats for actors 1..n with this device's own player (actor 1) at seat 0; it records the
// turns begun and the card orders applied.
class PlainTable final : public SessionTable {
public:
    explicit PlainTable(int seats) {
        for (int i = 0; i < seats; ++i) {
            auto player = std::make_unique<Player>();
            player->mID = i + 1;
            player->mSeatID = i;
            mPointers.push_back(player.get());
            mRecords.push_back(std::move(player));
        }
    }

    std::vector<std::int32_t> turnsBegun;
    std::vector<std::vector<std::int32_t>> ordersApplied;
    int seatings = 0;
    std::int32_t current = -1;
    ACTION_CARDS last = ACTION_CARDS::None;  // the action of the card played in the turn
    bool over = false;                       // the round has ended (its result is shown)

    [[nodiscard]] const std::vector<Player*>& seats() const override { return mPointers; }
    [[nodiscard]] Player* playerById(std::int32_t id) const override {
        for (Player* p : mPointers) {
            if (p->mID == id) {
                return p;
            }
        }
        return nullptr;
    }
    [[nodiscard]] std::int32_t curPlayerIndex() const override { return current; }
    [[nodiscard]] ACTION_CARDS lastAction() const override { return last; }
    [[nodiscard]] Player* getNextPlayer(std::int32_t id, bool skip) override {
        const auto n = static_cast<std::int32_t>(mPointers.size());
        const std::int32_t seat = (playerById(id)->mSeatID + (skip ? 2 : 1)) % n;
        return mPointers[static_cast<std::size_t>(seat)];
    }
    [[nodiscard]] bool isPlayable(const Card& /*card*/) const override { return true; }
    [[nodiscard]] float turnTimeLeft() const override { return 7.5F; }
    [[nodiscard]] bool isRoundOver() const override { return over; }
    void updateJoinedPlayers(const std::vector<std::shared_ptr<RoomMember>>& /*m*/) override {
        ++seatings;
    }
    [[nodiscard]] std::vector<std::int32_t> getShuffledCardIndices() override {
        std::vector<std::int32_t> order(54);
        for (std::int32_t i = 0; i < 54; ++i) {
            order[static_cast<std::size_t>(i)] = 53 - i;
        }
        return order;
    }
    void updateCardIndices(const std::vector<std::int32_t>& list) override {
        ordersApplied.push_back(list);
    }
    void onComputerGameStarted() override {}
    void beginTurn(std::int32_t seat) override {
        current = seat;
        turnsBegun.push_back(mPointers[static_cast<std::size_t>(seat)]->mID);
    }
    void playCardOfOther(std::int32_t /*seat*/, Card& /*card*/) override {}
    void onOtherPlayerDeckTap(std::int32_t /*seat*/) override {}
    void onColorChangedByOther(std::int32_t /*color*/) override {}
    void makeKAZAnnouncement(std::int32_t /*seat*/) override {}
    void onCatch(std::int32_t /*seat*/) override {}
    void onPlayTimeOut(std::int32_t /*seat*/) override {}
    void reloadDrawPile() override {}
    void setPlayDirection(std::int32_t /*direction*/) override {}
    void showResult(const std::vector<std::int32_t>& /*order*/) override {}
    void resetForNewGame() override {}
    void updateProfileInfo(std::int32_t, std::int32_t, const std::string&,
                           const std::string&) override {}
    void onPlayerDisconnected(std::int32_t /*id*/) override {}
    void onPlayerAway(std::int32_t /*id*/, bool /*away*/) override {}
    void onPrivateRoomCreated(const std::string& /*code*/) override {}
    void hidePrivateRoomShareDlgEx() override {}
    void onJoinPrivateRoomFalied() override {}
    void onConnectionLost() override {}

private:
    std::vector<std::unique_ptr<Player>> mRecords;
    std::vector<Player*> mPointers;
};

// A connected master client of a room of three, with the plain table behind its session.
class Authority : public ::testing::Test {
protected:
    void SetUp() override {
        app = App::headless(3);
        app->logger().setSink([](std::string_view) {});
        installRecordingClient(*app, sent, client);
        Constants::of(*app).PLAY_LOCAL = false;
        Node& node = app->sceneRoot().createChild("Table");
        session = &node.addComponent<PhotonManager>();
        session->mGameComp = &table;
        session->setNumOfPlayers(3);
        session->init();
        ASSERT_NE(client, nullptr);
        client->room = roomOfPeople(3, 1);
        session->mGameStarted = true;
        session->mNumOfActivePlayers = 3;
        sent.clear();
    }

    // A call that arrived from `sender`, as the client raises it.
    void receive(const char* method, std::vector<CallValue> args, std::int32_t sender) {
        client->onRemoteCall.raise(RemoteCall{method, std::move(args), sender});
    }
    // This device's own player (actor 1, seat 0) plays a card of that action in its turn.
    void playOwnCard(ACTION_CARDS action) {
        receive("setNextPlayerTurn", {1}, 1);
        table.last = action;
        session->onCardDrop(1, 0, 5, static_cast<std::int32_t>(action), 20);
    }
    [[nodiscard]] int sentCount(const std::string& method) const {
        int n = 0;
        for (const SentCall& call : sent) {
            n += call.method == method ? 1 : 0;
        }
        return n;
    }

    PlainTable table{3};
    std::unique_ptr<App> app;
    std::vector<SentCall> sent;
    RecordingClient* client = nullptr;
    PhotonManager* session = nullptr;
};

TEST_F(Authority, AcknowledgementsWithinHalfASecondGiveExactlyOneTurnChange) {
    playOwnCard(ACTION_CARDS::None);
    receive("onAckTurnOver", {1, 0}, 1);
    app->advance(0.2);
    receive("onAckTurnOver", {1, 0}, 2);
    app->advance(0.2);
    receive("onAckTurnOver", {1, 0}, 3);
    app->advance(1.0);
    EXPECT_EQ(sentCount("setNextPlayerTurn"), 1);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(std::get<std::int32_t>(sent.back().args.front()), 2);
}

// One member's acknowledgement comes twice, and then every other member's, all within half
// a second: the member counts once, and the turn moves on, once.
TEST_F(Authority, AnAcknowledgementTooManyStillMovesTheTurnOnOnce) {
    playOwnCard(ACTION_CARDS::None);
    for (const std::int32_t from : {2, 1, 2, 3}) {
        receive("onAckTurnOver", {1, 0}, from);
        app->advance(0.1);
    }
    app->advance(1.0);
    EXPECT_EQ(sentCount("setNextPlayerTurn"), 1);
}

// The master drew for a seat at its time-out and moved on without waiting for the word
// that the draw was shown; those words come late, in the next turn, before its draw. They
// count for nothing: the next draw waits for every device again.
TEST_F(Authority, NewCardAcknowledgementsBeforeTheTurnsDrawAreNotCounted) {
    receive("setNextPlayerTurn", {2}, 1);
    receive("onNewCardTakenACK", {2}, 2);
    receive("onNewCardTakenACK", {3}, 3);
    receive("onAddNewCardToPlayer", {2}, 2);
    receive("onNewCardTakenACK", {2}, 2);
    receive("onNewCardTakenACK", {1}, 1);
    app->advance(1.0);
    EXPECT_EQ(sentCount("setNextPlayerTurn"), 0);
    receive("onNewCardTakenACK", {3}, 3);
    app->advance(0.1);
    EXPECT_EQ(sentCount("setNextPlayerTurn"), 1);
}

TEST_F(Authority, TheTurnWaitsForEveryDeviceStillInTheGame) {
    playOwnCard(ACTION_CARDS::Skip);
    receive("onAckTurnOver", {1, 4}, 1);
    receive("onAckTurnOver", {1, 4}, 2);
    app->advance(1.0);
    EXPECT_EQ(sentCount("setNextPlayerTurn"), 0);
    receive("onAckTurnOver", {1, 4}, 3);
    app->advance(1.0);
    ASSERT_EQ(sentCount("setNextPlayerTurn"), 1);
    // A skip passes over actor 2.
    EXPECT_EQ(std::get<std::int32_t>(sent.back().args.front()), 3);
}

TEST_F(Authority, TheStartSeatsEveryoneAndTheMasterSendsOneCardOrder) {
    receive("onWaitTimeOver", {}, 1);
    EXPECT_EQ(table.seatings, 1);
    EXPECT_EQ(sentCount("setCardIndices"), 1);
    receive("setCardIndices", {table.getShuffledCardIndices()}, 1);
    receive("setCardIndices", {table.getShuffledCardIndices()}, 1);  // a round deals once
    EXPECT_EQ(table.ordersApplied.size(), 1U);
}

TEST_F(Authority, TheDealCountCompletesForTheMembersStillThere) {
    receive("onWaitTimeOver", {}, 1);
    receive("dealACK", {client->room[0]}, 1);
    receive("dealACK", {client->room[1]}, 2);
    receive("dealACK", {client->room[1]}, 2);  // said twice, counted once
    EXPECT_EQ(sentCount("setNextPlayerTurn"), 0);
    // Actor 3 leaves before its deal is done: the two still there are enough.
    const auto leaver = client->room[2];
    client->room.pop_back();
    client->onMemberLeft.raise(leaver);
    EXPECT_EQ(session->mNumOfActivePlayers, 2);
    EXPECT_EQ(sentCount("setNextPlayerTurn"), 1);
}

TEST_F(Authority, PlayAgainRequestsAtOnceStartOneNewRound) {
    table.over = true;
    client->runsOwnCalls = true;
    receive("onPlayAgainReqToMaster", {}, 2);
    receive("onPlayAgainReqToMaster", {}, 3);
    session->onContinue();
    session->onContinue();
    EXPECT_EQ(sentCount("onPlayAgain"), 1);
}

// The next round starts when every member of the room has continued from its result
// screen, or at the deadline after the first continue; never on one member's word alone.
struct ContinueCase {
    const char* name;
    std::vector<std::int32_t> continued;  // in this order, one second apart
    bool leaverIs3 = false;               // actor 3 leaves the room after them
    double waitAfter = 0.0;               // seconds after the last continue
    int playAgainSent = 0;
};

class Continues : public Authority, public ::testing::WithParamInterface<ContinueCase> {};

TEST_P(Continues, StartTheNextRoundOnceEveryMemberHasContinuedOrAtTheDeadline) {
    const ContinueCase& c = GetParam();
    table.over = true;
    for (const std::int32_t actor : c.continued) {
        receive("onPlayAgainReqToMaster", {}, actor);
        app->advance(1.0);
    }
    if (c.leaverIs3) {
        const auto leaver = client->room[2];
        client->room.pop_back();
        client->onMemberLeft.raise(leaver);
    }
    app->advance(c.waitAfter);
    EXPECT_EQ(sentCount("onPlayAgain"), c.playAgainSent);
}

const double kContinueWait = PhotonManager::ACK_DEADLINE;

INSTANTIATE_TEST_SUITE_P(
    Authority, Continues,
    ::testing::Values(ContinueCase{"one member continued", {2}, false, 0.0, 0},
                      ContinueCase{"two of three", {2, 1}, false, 0.0, 0},
                      ContinueCase{"every member", {2, 3, 1}, false, 0.0, 1},
                      ContinueCase{"one said twice", {2, 2, 1}, false, 0.0, 0},
                      ContinueCase{"before the deadline", {2}, false, kContinueWait - 2.0, 0},
                      ContinueCase{"at the deadline", {2}, false, kContinueWait, 1},
                      ContinueCase{"the last one to continue leaves", {2, 1}, true, 0.0, 1},
                      ContinueCase{
                          "every member, then the deadline", {2, 3, 1}, false, kContinueWait, 1}),
    [](const ::testing::TestParamInfo<ContinueCase>& each) {
        std::string name = each.param.name;
        for (char& ch : name) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
        }
        return name;
    });

// A continue said for a round that has not ended here (a late one of the round before)
// starts nothing, then or at the deadline.
TEST_F(Authority, AContinueForARoundNotOverStartsNothing) {
    receive("onPlayAgainReqToMaster", {}, 2);
    receive("onPlayAgainReqToMaster", {}, 3);
    receive("onPlayAgainReqToMaster", {}, 1);
    app->advance(PhotonManager::ACK_DEADLINE + 1.0);
    EXPECT_EQ(sentCount("onPlayAgain"), 0);
}

// The master changes while the room waits: this device's continue is said again to the
// new master, which counts it.
TEST_F(Authority, AContinueIsSaidAgainToANewMaster) {
    table.over = true;
    client->master = false;
    session->onContinue();
    EXPECT_EQ(sentCount("onPlayAgainReqToMaster"), 1);
    client->master = true;
    client->onMasterClientChanged.raise(client->room[0]);
    EXPECT_EQ(sentCount("onPlayAgainReqToMaster"), 2);
}

TEST_F(Authority, APausedDeviceKeepsItsPlaceForWhatIsLeftOfTheTurn) {
    double keepAlive = -1.0;
    client->keepAlive = &keepAlive;
    app->setPaused(true);
    EXPECT_DOUBLE_EQ(keepAlive, 7.5);
    app->setPaused(false);
    EXPECT_DOUBLE_EQ(keepAlive, PhotonManager::KEEP_ALIVE_RESUMED);
}

}  // namespace
}  // namespace kaz::testing
