// The session: the turn decision and its skip rule, the catch, seating, the deal of
// participants with a missing number, and what each sending operation sends once
// connected (and does without a connection).
#include <variant>

#include "ConnectedTable.h"
#include "RecordingClient.h"
#include "platform/Widgets.h"
#include "table/ChatComp.h"
#include "table/TableFixture.h"

namespace kaz::testing {
namespace {

struct DecisionCase {
    int seats;
    ACTION_CARDS lastAction;
    int direction;
    int nextSeat;  // after seat 0's move
};

class TurnDecision : public TableTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(TurnDecision, NamesTheNextSeatByTheSkipRule) {
    const DecisionCase& c = GetParam();
    startTable(c.seats);
    table->round.direction = c.direction;
    session().setTurn(c.lastAction);
    EXPECT_EQ(table->round.turn, c.nextSeat);
    EXPECT_EQ(table->round.lastAction, ACTION_CARDS::None);
    EXPECT_TRUE(table->view.timers[static_cast<std::size_t>(c.nextSeat)]->coolingDown);
}

INSTANTIATE_TEST_SUITE_P(Cases, TurnDecision,
                         ::testing::Values(DecisionCase{4, ACTION_CARDS::None, 0, 1},
                                           DecisionCase{4, ACTION_CARDS::None, 1, 3},
                                           DecisionCase{4, ACTION_CARDS::Wild, 0, 1},
                                           DecisionCase{4, ACTION_CARDS::Skip, 0, 2},
                                           DecisionCase{4, ACTION_CARDS::PluseTwo, 0, 2},
                                           DecisionCase{4, ACTION_CARDS::PlusFour, 1, 2},
                                           DecisionCase{4, ACTION_CARDS::Reverse, 1, 3},
                                           DecisionCase{3, ACTION_CARDS::Skip, 1, 1},
                                           DecisionCase{2, ACTION_CARDS::Reverse, 0, 0},
                                           DecisionCase{2, ACTION_CARDS::Skip, 0, 0},
                                           DecisionCase{2, ACTION_CARDS::None, 0, 1}));

TEST_F(TableTest, TheNextSeatPassesOverSeatsThatLeft) {
    startTable(3);
    seat(2).mIsActive = false;
    EXPECT_EQ(table->getNextPlayer(seat(1).mID, false)->mSeatID, 0);
    EXPECT_EQ(table->getNextPlayer(seat(1).mID, true)->mSeatID, 1);
    table->round.direction = GameScene::DIRECTION_ANTICLOCKWISE;
    EXPECT_EQ(table->getNextPlayer(seat(0).mID, false)->mSeatID, 1);
}

TEST_F(TableTest, ASeatStillShowingTheCallIsCaughtAndTheNextTurnComesASecondLater) {
    startTable(4);
    seat(0).mIsKAZdisplayed = true;
    const std::size_t before = hand(0).size();
    session().setTurn(ACTION_CARDS::None);
    EXPECT_FALSE(seat(0).mIsKAZdisplayed);
    EXPECT_EQ(hand(0).size(), before + 1);
    run(0.95);
    EXPECT_EQ(table->round.turn, 0);
    run(0.1);
    EXPECT_EQ(table->round.turn, 1);
    EXPECT_EQ(hand(0).size(), before + 2);
}

TEST_F(TableTest, TheFirstTurnOfARoundGoesToThePerson) {
    startTable(4);
    table->round.turn = -1;
    session().setTurn(ACTION_CARDS::Skip);
    EXPECT_EQ(table->round.turn, 0);
}

// Deals a fresh round to the given members, in creation order.
class SeatingTest : public TableTest {
protected:
    void dealTo(const std::vector<std::shared_ptr<RoomMember>>& members,
                std::vector<std::int32_t> order = {}) {
        table->resetForNewGame();
        run(0.3);
        ASSERT_EQ(table->round.drawPile.size(), 54U);
        table->updateJoinedPlayers(members);
        if (order.empty()) {
            for (std::int32_t i = 0; i < 54; ++i) {
                order.push_back(i);
            }
        }
        table->updateCardIndices(order);
        run(3.0);
    }
};

TEST_F(SeatingTest, TheIdentityOrderDealsTheCardsInCreationOrderByParticipant) {
    startTable(2);
    dealTo({makeComputerSeatMember(0), makeComputerSeatMember(1)});
    EXPECT_EQ(describe(hand(0)), "R0 R2 R4 R6 R8 R10 R12");
    EXPECT_EQ(describe(hand(1)), "G0 R1 R3 R5 R7 R9 R11");  // G0 leads: lowest rank
    EXPECT_EQ(describe(table->getLastDroppedCard()), "G1");
    EXPECT_TRUE(invariantsHold());
}

TEST_F(SeatingTest, TheFirstNumberCardAfterTheDealOpensAndARoundStartsClockwise) {
    startTable(2);
    table->round.direction = GameScene::DIRECTION_ANTICLOCKWISE;
    // Creation indices: red 0..12 are 0..12, the wild is 53. After 14 dealt cards come a
    // skip (red 10), the wild and red 7.
    std::vector<std::int32_t> order{0, 1, 2, 3, 4, 5, 6, 8, 9, 11, 12, 13, 14, 15, 10, 53, 7};
    for (std::int32_t i = 16; i < 53; ++i) {
        order.push_back(i);
    }
    dealTo({makeComputerSeatMember(0), makeComputerSeatMember(1)}, order);
    EXPECT_EQ(describe(table->getLastDroppedCard()), "R7");
    ASSERT_GE(table->round.drawPile.size(), 2U);
    EXPECT_EQ(describe(table->round.drawPile[0]), "R10");
    EXPECT_EQ(describe(table->round.drawPile[1]), "W14");
    EXPECT_EQ(table->round.drawPile.size(), 54U - 15U);
    EXPECT_EQ(table->round.direction, GameScene::DIRECTION_CLOCKWISE);
}

TEST_F(SeatingTest, AMissingParticipantNumberIsPassedOverInTheDeal) {
    startTable(3);
    dealTo({makeComputerSeatMember(0), makeComputerSeatMember(2), makeComputerSeatMember(3)});
    ASSERT_EQ(table->round.seats.size(), 3U);
    EXPECT_EQ(seat(1).mID, 3);
    EXPECT_EQ(seat(2).mID, 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hand(i).size(), 7U);
    }
    EXPECT_EQ(describe(hand(0)), "R0 R3 R6 R9 R12 G2 G5");
    EXPECT_TRUE(invariantsHold());
    EXPECT_EQ(table->round.turn, 0);
}

TEST_F(SeatingTest, AnOrderThatDoesNotFitThePileIsIgnored) {
    startTable(2);
    table->resetForNewGame();
    run(0.3);
    table->updateJoinedPlayers({makeComputerSeatMember(0), makeComputerSeatMember(1)});
    table->updateCardIndices({0, 1, 2});
    run(3.0);
    EXPECT_EQ(table->round.drawPile.size(), 54U);
    EXPECT_TRUE(hand(0).empty());
}

// A table of four whose session has a connected client, this device being actor 3.
class ConnectedTest : public ConnectedTable {
protected:
    void SetUp() override {
        TableTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(connect(4, 3));
    }
};

TEST_F(ConnectedTest, SeatsFollowActorNumbersFromTheLocalMember) {
    EXPECT_TRUE(session().isConnected());
    EXPECT_TRUE(table->round.seats.empty());  // an online table waits for its room
    table->updateJoinedPlayers(client->room);
    std::vector<std::int32_t> actors;
    for (const Player* player : table->round.seats) {
        actors.push_back(player->mID);
    }
    EXPECT_EQ(actors, (std::vector<std::int32_t>{3, 4, 1, 2}));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().method, "onProfileInfoUpdate");
    EXPECT_EQ(sent.back().target, CallTarget::OthersBuffered);
}

struct SendCase {
    const char* method;
    CallTarget target;
    std::size_t argCount;
};

class SendingOperation : public ConnectedTest,
                         public ::testing::WithParamInterface<std::pair<int, SendCase>> {
protected:
    void runOperation(int which) {
        PhotonManager& s = session();
        switch (which) {
            case 0:
                return s.onCardDrop(3, 1, 7, 0, 7);
            case 1:
                return s.onAddNewCard(3);
            case 2:
                return s.onNewCardTaken(3);
            case 3:
                return s.onColorChanged(2);
            case 4:
                return s.ackCmdExecute(3, ACTION_CARDS::Skip);
            case 5:
                return s.askMasterToSetTurn(ACTION_CARDS::None);
            case 6:
                return s.notifyKAZShown(3);
            case 7:
                return s.notifyKAZHidden(3);
            case 8:
                return s.announceKAZ(3);
            case 9:
                return s.reloadDeck();
            case 10:
                return s.onDealComplete();
            case 11:
                return s.sendCardCreatedAckToMaster();
            case 12:
                return s.broadcastResult({3, 1});
            case 13:
                return s.onBroadcastMyChat("p", "hi");
            case 14:
                return s.onContinue();
            default:
                return s.broadcastChangeDir(1);
        }
    }
};

TEST_P(SendingOperation, SendsOneCallWithItsNameTargetAndArguments) {
    const auto& [which, expected] = GetParam();
    sent.clear();
    runOperation(which);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].method, expected.method);
    EXPECT_EQ(sent[0].target, expected.target);
    EXPECT_EQ(sent[0].args.size(), expected.argCount);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SendingOperation,
    ::testing::Values(std::pair{0, SendCase{"onCardDroppedByOtherPlayer", CallTarget::Others, 5}},
                      std::pair{1, SendCase{"onAddNewCardToPlayer", CallTarget::Others, 1}},
                      std::pair{2, SendCase{"onNewCardTakenACK", CallTarget::MasterClient, 1}},
                      std::pair{3, SendCase{"onColorChangedByPlayer", CallTarget::Others, 1}},
                      std::pair{4, SendCase{"onAckTurnOver", CallTarget::MasterClient, 2}},
                      std::pair{5, SendCase{"onAskMasterToSetTurn", CallTarget::All, 1}},
                      std::pair{6, SendCase{"onKAZShownToPlayer", CallTarget::All, 1}},
                      std::pair{7, SendCase{"onKazHiddenByPlayer", CallTarget::All, 1}},
                      std::pair{8, SendCase{"onKAZannouncedByPlayer", CallTarget::Others, 1}},
                      std::pair{9, SendCase{"onReloadDeck", CallTarget::All, 0}},
                      std::pair{10, SendCase{"dealACK", CallTarget::MasterClient, 1}},
                      std::pair{11, SendCase{"cardCreatedAck", CallTarget::MasterClient, 0}},
                      std::pair{12, SendCase{"onGameResultRecvd", CallTarget::Others, 1}},
                      std::pair{13, SendCase{"onReceivedChatMessge", CallTarget::Others, 3}},
                      std::pair{14,
                                SendCase{"onPlayAgainReqToMaster", CallTarget::MasterClient, 0}},
                      std::pair{15, SendCase{"onSetPlayDirection", CallTarget::All, 1}}));

TEST_F(ConnectedTest, TheTurnDecisionSendsTheNextPlayerToAll) {
    table->updateJoinedPlayers(client->room);
    table->round.turn = 0;
    sent.clear();
    session().setTurn(ACTION_CARDS::Skip);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].method, "setNextPlayerTurn");
    EXPECT_EQ(sent[0].target, CallTarget::All);
    EXPECT_EQ(std::get<std::int32_t>(sent[0].args.at(0)), 1);  // 3 -> 4 skipped -> 1
    EXPECT_EQ(table->round.turn, 0);  // the call's receiving side comes later
}

TEST_F(ConnectedTest, TheArgumentsOfAPlayedCardKeepTheirOrder) {
    sent.clear();
    session().onCardDrop(3, 1, 7, 0, 7);
    ASSERT_EQ(sent.size(), 1U);
    std::vector<std::int32_t> values;
    for (const CallValue& value : sent[0].args) {
        values.push_back(std::get<std::int32_t>(value));
    }
    EXPECT_EQ(values, (std::vector<std::int32_t>{3, 1, 7, 0, 7}));
}

TEST_F(TableTest, WithoutAConnectionNothingIsSentAndTheStepsCloseLocally) {
    startTable(4);
    EXPECT_FALSE(session().isConnected());
    EXPECT_TRUE(session().isMasterClient());  // a local game decides its own result
    table->round.turn = 0;
    session().onNewCardTaken(seat(0).mID);
    EXPECT_EQ(table->round.turn, 1);  // no skip, whatever lies open
    session().ackCmdExecute(seat(1).mID, ACTION_CARDS::Skip);
    EXPECT_EQ(table->round.turn, 3);
}

}  // namespace
}  // namespace kaz::testing

namespace kaz::testing {
namespace {

TEST_F(TableTest, ARandomMatchWithoutAServiceBecomesAComputerGame) {
    Constants& constants = Constants::of(*app);
    constants.PLAY_LOCAL = false;
    constants.NUM_OF_PLAYERS = 3;
    ASSERT_TRUE(app->loadSceneNow(TableLayout::SCENE_4P));
    table = app->findObject(TableLayout::TABLE)->getComponent<GameScene>();
    ASSERT_TRUE(runUntil([this] { return table->round.turn == 0; }, 10.0));
    EXPECT_TRUE(constants.PLAY_LOCAL);
    EXPECT_EQ(table->round.seats.size(), 3U);
    EXPECT_TRUE(seatNode(TableLayout::PROFILE, 1).activeSelf());
    EXPECT_TRUE(table->view.chatButton->activeSelf());  // as in a random match
    EXPECT_EQ(session().client(), nullptr);
}

// A received card that the table rules out is dropped and counted; the turn stays open.
struct ReceivedCard {
    const char* what;
    std::int32_t sender;
    bool inHand;      // a card of the mover's hand, else one nobody holds there
    bool playable;    // the open card allows it
    bool secondPlay;  // a card already came in this turn
    bool accepted;
    bool afterOwnPlay = false;  // this device already played a card for the seat (a time-out)
};

class ReceivedCards : public ConnectedTest, public ::testing::WithParamInterface<ReceivedCard> {};

TEST_P(ReceivedCards, OnlyALegalCardOfThePlayerWhoseTurnItIsIsPlayed) {
    const ReceivedCard& c = GetParam();
    table->updateJoinedPlayers(client->room);
    table->updateCardIndices(table->getShuffledCardIndices());
    run(4.0);
    // Actor 4 sits at seat 1 on this device (seats hold actors 3, 4, 1, 2).
    table->beginTurn(1);
    Player& mover = seat(1);
    ASSERT_EQ(mover.mID, 4);
    Card* card = mover.mCards.front();
    table->round.color = c.playable ? card->COLOR : CARD_COLORS::COLOR_BLACK;
    table->round.rank = c.playable ? card->RANK : -1;
    if (card->ACTION == ACTION_CARDS::Wild || card->ACTION == ACTION_CARDS::PlusFour) {
        GTEST_SKIP() << "a wild card is always playable";
    }
    auto callFor = [&](const Card& played) {
        return RemoteCall{"onCardDroppedByOtherPlayer",
                          {4, static_cast<std::int32_t>(played.COLOR), played.RANK,
                           static_cast<std::int32_t>(played.ACTION), played.SCORE},
                          c.sender};
    };
    const Card* stranger = seat(0).mCards.front();  // held by another seat
    if (c.secondPlay) {
        Card* other = mover.mCards.back();
        table->round.color = other->COLOR;
        table->round.rank = other->RANK;
        client->onRemoteCall.raise(callFor(*other));
        run(0.1);
        table->round.color = card->COLOR;
        table->round.rank = card->RANK;
    }
    if (c.afterOwnPlay) {
        session().onCardDrop(4, 0, 0, 0, 0);
    }
    const std::size_t before = mover.mCards.size();
    const std::uint64_t droppedBefore = app->global<SessionFigures>().droppedCalls;
    client->onRemoteCall.raise(callFor(c.inHand ? *card : *stranger));
    run(0.5);
    EXPECT_EQ(mover.mCards.size(), c.accepted ? before - 1 : before) << c.what;
    EXPECT_EQ(app->global<SessionFigures>().droppedCalls - droppedBefore, c.accepted ? 0U : 1U)
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceivedCards,
    ::testing::Values(ReceivedCard{"legal, by its player", 4, true, true, false, true},
                      ReceivedCard{"legal, by the master for the seat", 1, true, true, false, true},
                      ReceivedCard{"by a player without the turn", 2, true, true, false, false},
                      ReceivedCard{"not in the hand", 4, false, true, false, false},
                      ReceivedCard{"not playable on the open card", 4, true, false, false, false},
                      ReceivedCard{"a second card in one turn", 4, true, true, true, false},
                      ReceivedCard{"after this device played for the seat", 4, true, true, false,
                                   false, true}));

TEST_F(ConnectedTest, AReceivedChatLineReachesThePanelAsTextNeverAsMarkup) {
    table->updateJoinedPlayers(client->room);
    client->onRemoteCall.raise(RemoteCall{"onReceivedChatMessge", {"<b>Ann", "<#ff0000>hi", 1}, 1});
    ASSERT_NE(table->view.chat, nullptr);
    EXPECT_EQ(table->view.chat->mUnReadMsg, 1);
    const std::string& log = table->view.chat->mChatArea->text();
    EXPECT_NE(log.find("<#f1ff6f><b><lt>b>Ann</b>: <lt>#ff0000>hi</color>"), std::string::npos)
        << log;
    // In another's name: dropped, nothing shown.
    client->onRemoteCall.raise(RemoteCall{"onReceivedChatMessge", {"Bob", "x", 2}, 1});
    EXPECT_EQ(table->view.chat->mUnReadMsg, 1);
}

TEST_F(TableTest, APrivateRoomWithoutAServiceKeepsWaiting) {
    Constants& constants = Constants::of(*app);
    constants.PLAY_LOCAL = false;
    constants.PLAY_WITH_FRIENDS = true;
    constants.CREATE_PVT_ROOM = true;
    ASSERT_TRUE(app->loadSceneNow(TableLayout::SCENE_4P));
    table = app->findObject(TableLayout::TABLE)->getComponent<GameScene>();
    run(5.0);
    EXPECT_TRUE(table->round.seats.empty());
    EXPECT_EQ(table->view.notificationText->text(), "Creating private room...");
    EXPECT_TRUE(table->view.notification->activeSelf());
    pressBack();  // the way out is the quit dialog
    EXPECT_TRUE(table->view.quitDialog->activeSelf());
}

}  // namespace
}  // namespace kaz::testing
