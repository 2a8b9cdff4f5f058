// The master's deadline for acknowledgements, and the colour choice: this device is the
// master, actor 1 of four, and its calls to all run here as they are sent. A member that
// does not acknowledge a step in time leaves the round as a departure does, on the
// master's word; one the service reports away, or any while the master's own link is in
// doubt, is waited for. A colour counts only after its sender's own wild card, once.
#include "ConnectedTable.h"
#include "cards/Card.h"
#include "session/PhotonManager.h"
#include "table/TableFixture.h"

namespace kaz::testing {
namespace {

constexpr double kDeadline = PhotonManager::ACK_DEADLINE;

class AckDeadline : public ConnectedTable {
protected:
    void SetUp() override {
        TableTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(connect(4, 1));
        client->master = true;
        client->runsOwnCalls = true;
        dealFrom(1);
        ASSERT_EQ(table->round.seats.size(), 4U);
    }

    PhotonManager& session() { return *table->mPhotonMgr; }
    std::shared_ptr<RoomMember> member(std::int32_t actor) {
        return client->room[static_cast<std::size_t>(actor - 1)];
    }
    // The deal acknowledgements of these members (the master's own is in already).
    void dealAcks(std::initializer_list<std::int32_t> from) {
        for (const std::int32_t actor : from) {
            hear(actor, "dealACK", {member(actor)});
        }
    }
    [[nodiscard]] std::vector<std::int32_t> putOut() const {
        std::vector<std::int32_t> actors;
        for (const SentCall* call : sentCalls("onSeatLeftRound")) {
            actors.push_back(std::get<std::int32_t>(call->args.at(0)));
        }
        return actors;
    }
    // This device's player plays a number card of its hand.
    void playOwnNumberCard() {
        Player& me = *table->round.seats.front();
        for (Card* card : me.mCards) {
            if (card->ACTION == ACTION_CARDS::None) {
                table->round.color = card->COLOR;
                table->round.rank = card->RANK;
                table->onCardSelected(*card);
                run(1.0);
                return;
            }
        }
        FAIL() << "no number card in the hand";
    }
    // The player of `actor` plays a wild card of its hand (the turn being its own).
    bool hearWildCard(std::int32_t actor) {
        for (const Card* card : table->playerById(actor)->mCards) {
            if (card->ACTION == ACTION_CARDS::Wild) {
                hear(actor, "onCardDroppedByOtherPlayer",
                     {actor, static_cast<std::int32_t>(card->COLOR), card->RANK,
                      static_cast<std::int32_t>(card->ACTION), card->SCORE});
                return true;
            }
        }
        return false;
    }
    // Gives the seat of `actor` a wild card from the draw pile, so it may play one.
    void handAWild(std::int32_t actor) {
        for (auto it = table->round.drawPile.begin(); it != table->round.drawPile.end(); ++it) {
            if ((*it)->ACTION == ACTION_CARDS::Wild) {
                table->playerById(actor)->mCards.push_back(*it);
                table->round.drawPile.erase(it);
                return;
            }
        }
    }
    [[nodiscard]] bool active(std::int32_t actor) const {
        return table->playerById(actor)->mIsActive;
    }
    [[nodiscard]] std::uint64_t dropped() const {
        return app->global<SessionFigures>().droppedCalls;
    }
};

TEST_F(AckDeadline, AMemberThatNeverSaysItsDealIsDoneLeavesTheRoundAndTheRoundBegins) {
    dealAcks({2, 3});
    // The master's own deal ended within the deal's first four seconds.
    run(kDeadline - 5.0);
    EXPECT_TRUE(putOut().empty());
    EXPECT_TRUE(sentCalls("setNextPlayerTurn").empty());
    run(6.0);
    EXPECT_EQ(putOut(), std::vector<std::int32_t>{4});
    EXPECT_FALSE(active(4));
    EXPECT_EQ(session().mNumOfActivePlayers, 3);
    EXPECT_FALSE(sentCalls("setNextPlayerTurn").empty()) << "the round begins without it";
}

struct LateCase {
    const char* name;
    bool draw;         // the master draws and passes instead of playing a card
    bool away;         // the late member is away when the time runs out, then back
    bool masterDoubt;  // the master's own link is in doubt when the time runs out
};

class LateMember : public AckDeadline, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateMember, LeavesTheRoundOnceItsTimeIsOutAndTheTurnMovesOn) {
    const LateCase& c = GetParam();
    dealAcks({2, 3, 4});
    ASSERT_EQ(table->round.turn, 0);
    sent.clear();
    if (c.draw) {
        // Its draw leaves it nothing to play, whatever it holds.
        table->round.color = CARD_COLORS::COLOR_BLACK;
        table->round.rank = -1;
        table->onPlayerDeckTap();
        run(1.0);
        ASSERT_FALSE(sentCalls("onNewCardTakenACK").empty());
        for (const std::int32_t actor : {2, 4}) {
            hear(actor, "onNewCardTakenACK", {actor});
        }
    } else {
        playOwnNumberCard();
        ASSERT_FALSE(sentCalls("onAckTurnOver").empty());
        for (const std::int32_t actor : {2, 4}) {
            hear(actor, "onAckTurnOver", {1, 0});
        }
    }
    if (c.away) {
        client->onMemberAway.raise(member(3));
    }
    client->inDoubt = c.masterDoubt;
    run(kDeadline + 1.0);
    if (c.away || c.masterDoubt) {
        EXPECT_TRUE(putOut().empty()) << "waited for while away or in doubt";
        client->inDoubt = false;
        if (c.away) {
            client->onMemberBack.raise(member(3));
        }
        run(kDeadline - 2.0);
        EXPECT_TRUE(putOut().empty()) << "the whole time again";
        run(3.0);
    }
    EXPECT_EQ(putOut(), std::vector<std::int32_t>{3});
    EXPECT_FALSE(active(3));
    const auto turns = sentCalls("setNextPlayerTurn");
    ASSERT_EQ(turns.size(), 1U);
    EXPECT_EQ(std::get<std::int32_t>(turns[0]->args.at(0)), 2);
    // Its word, when it comes at last, changes nothing.
    hear(3, "onAckTurnOver", {3, 0});
    run(1.0);
    EXPECT_EQ(sentCalls("setNextPlayerTurn").size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Cases, LateMember,
                         ::testing::Values(LateCase{"AfterACard", false, false, false},
                                           LateCase{"AfterADraw", true, false, false},
                                           LateCase{"AwayMeanwhile", false, true, false},
                                           LateCase{"MastersLinkInDoubt", false, false, true}),
                         [](const ::testing::TestParamInfo<LateCase>& late) {
                             return std::string(late.param.name);
                         });

// After another's draw the drawer still has its turn's time to play the drawn card: the
// others' words are due, its own is not.
TEST_F(AckDeadline, ADrawerStillThinkingIsNotLate) {
    dealAcks({2, 3, 4});
    hear(1, "setNextPlayerTurn", {2});
    ASSERT_EQ(table->round.turn, 1);
    sent.clear();
    hear(2, "onAddNewCardToPlayer", {2});
    run(1.0);
    for (const std::int32_t actor : {3, 4}) {
        hear(actor, "onNewCardTakenACK", {actor});
    }
    run(kDeadline - 6.0);  // its turn's own time has not run out yet
    EXPECT_TRUE(putOut().empty());
    EXPECT_TRUE(sentCalls("setNextPlayerTurn").empty());
}

// A wild card's player that never says its colour is the one late (the others answer the
// colour); its seat leaves, the colour becomes red and the turn moves on.
TEST_F(AckDeadline, AWildCardsPlayerThatNeverChoosesLeavesTheRound) {
    dealAcks({2, 3, 4});
    handAWild(2);
    hear(1, "setNextPlayerTurn", {2});
    sent.clear();
    ASSERT_TRUE(hearWildCard(2));
    run(kDeadline + 1.0);
    EXPECT_EQ(putOut(), std::vector<std::int32_t>{2});
    EXPECT_EQ(table->round.color, CARD_COLORS::COLOR_RED);
    const auto turns = sentCalls("setNextPlayerTurn");
    ASSERT_EQ(turns.size(), 1U);
    EXPECT_EQ(std::get<std::int32_t>(turns[0]->args.at(0)), 3);
}

TEST_F(AckDeadline, AColourCountsOnlyFromTheWildCardsPlayerAndOnce) {
    dealAcks({2, 3, 4});
    handAWild(2);
    hear(1, "setNextPlayerTurn", {2});
    const std::uint64_t before = dropped();
    hear(2, "onColorChangedByPlayer", {1});  // before its wild card
    EXPECT_EQ(dropped(), before + 1);
    ASSERT_TRUE(hearWildCard(2));
    run(1.0);
    hear(3, "onColorChangedByPlayer", {2});  // another member's
    hear(1, "onColorChangedByPlayer", {2});  // the master's, for a person's seat
    EXPECT_EQ(dropped(), before + 3);
    hear(2, "onColorChangedByPlayer", {3});
    EXPECT_EQ(dropped(), before + 3);
    EXPECT_EQ(table->round.color, static_cast<CARD_COLORS>(3));
    hear(2, "onColorChangedByPlayer", {0});  // a second choice for the same card
    EXPECT_EQ(dropped(), before + 4);
    EXPECT_EQ(table->round.color, static_cast<CARD_COLORS>(3));
}

// The master's word that a seat left the round is a departure on every device, once; from
// anybody else it is dropped.
TEST_F(AckDeadline, OnlyTheMastersWordPutsASeatOutAndOnlyOnce) {
    dealAcks({2, 3, 4});
    const std::uint64_t before = dropped();
    hear(2, "onSeatLeftRound", {3});
    EXPECT_EQ(dropped(), before + 1);
    EXPECT_TRUE(active(3));
    hear(1, "onSeatLeftRound", {3});
    hear(1, "onSeatLeftRound", {3});
    EXPECT_FALSE(active(3));
    EXPECT_EQ(session().mNumOfActivePlayers, 3);
    // Its leaving the room later is no second departure.
    ASSERT_NO_FATAL_FAILURE(leaves(3));
    EXPECT_EQ(session().mNumOfActivePlayers, 3);
}

}  // namespace
}  // namespace kaz::testing
