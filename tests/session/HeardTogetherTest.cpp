// Calls a device hears together that other devices heard seconds apart: after a stall the
// held frames of several seconds arrive in one burst, and the table must end up as it
// would have with the calls spread out. This device is actor 2 of three (seats: 2, 3, 1);
// actor 1 is the master.
#include <algorithm>

#include "ConnectedTable.h"
#include "cards/Card.h"
#include "table/TableFixture.h"

namespace kaz::testing {
namespace {

class HeardTogether : public ConnectedTable {
protected:
    static constexpr std::int32_t kMaster = 1;
    static constexpr std::int32_t kOther = 3;  // seat 1 here; actor 1 follows it

    void SetUp() override {
        TableTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(connect(3, 2));
        client->master = false;
        dealFrom(kMaster);
        ASSERT_EQ(table->round.seats.size(), 3U);
    }

    void hearCard(std::int32_t sender, const std::string& name) {
        const Card* card = findIn(table->playerById(sender)->mCards, parseCard(name));
        ASSERT_NE(card, nullptr) << name;
        hear(sender, "onCardDroppedByOtherPlayer",
             {sender, static_cast<std::int32_t>(card->COLOR), card->RANK,
              static_cast<std::int32_t>(card->ACTION), card->SCORE});
    }
    // The other device's turn, with this hand, on this open card.
    void othersTurn(const std::string& cards, const std::string& open) {
        setHand(1, cards);
        setOpenCard(open);
        hear(kMaster, "setNextPlayerTurn", {kOther});
        run(0.1);
        ASSERT_EQ(table->round.turn, 1);
    }
    std::vector<Card*>& handOf(std::int32_t actor) const {
        return table->playerById(actor)->mCards;
    }
    // The recycling kept the newest two of `discards` with G5 on top of them, and the
    // draw pile of `pile` cards took back the rest.
    void expectRecycledUnderG5(const std::vector<Card*>& discards, std::size_t pile) const {
        ASSERT_EQ(table->round.discards.size(), 3U);
        EXPECT_EQ(table->round.discards[0], discards[discards.size() - 2]);
        EXPECT_EQ(table->round.discards[1], discards.back());
        EXPECT_EQ(describe(table->round.discards.back()), "G5");
        EXPECT_EQ(table->round.drawPile.size(), pile + discards.size() - 2);
        EXPECT_TRUE(invariantsHold());
    }
};

// The recycling and the next card played: the card stays on the discard pile, on top of
// the two newest cards the recycling kept, as on the devices that heard them apart.
TEST_F(HeardTogether, ARecyclingAndTheNextCardLeaveThatCardOnTheDiscardPile) {
    ASSERT_NO_FATAL_FAILURE(othersTurn("G5 R1 B2", "G4"));
    thinPileTo(10);
    const std::vector<Card*> discards = table->round.discards;
    ASSERT_GT(discards.size(), 4U);

    hear(kMaster, "onReloadDeck", {});
    hearCard(kOther, "G5");
    run(1.0);

    expectRecycledUnderG5(discards, 10);
}

// The other device drew from a low pile and played the card it drew; the master's call to
// recycle (sent when it saw the draw) comes here after that card, the master's link being
// slow. The recycling takes back what was older than the newest two at the draw, as on the
// master, and the card played since stays on top.
TEST_F(HeardTogether, ALateRecyclingLeavesTheCardsPlayedSinceTheDraw) {
    ASSERT_NO_FATAL_FAILURE(othersTurn("R1 B2", "G4"));
    setDrawOrder("G5");
    thinPileTo(10);
    const std::vector<Card*> discards = table->round.discards;
    ASSERT_GT(discards.size(), 4U);

    hear(kOther, "onAddNewCardToPlayer", {kOther});
    run(0.8);
    hearCard(kOther, "G5");
    run(0.5);
    hear(kMaster, "onReloadDeck", {});
    run(1.0);

    expectRecycledUnderG5(discards, 9);
}

// A catch, the next turn and that player's draw: the caught seat has both penalty cards
// (the top two) and the draw takes the third, though the penalty is still being shown.
TEST_F(HeardTogether, ACatchTheNextTurnAndItsDrawGiveTheCardsInTheirOrder) {
    ASSERT_NO_FATAL_FAILURE(othersTurn("G5 R1", "G4"));
    setDrawOrder("R7 G8 B9");
    const std::size_t caughtBefore = handOf(kOther).size();
    const std::size_t drawerBefore = handOf(kMaster).size();

    hear(kMaster, "onCatchToPlayer", {kOther});
    hear(kMaster, "setNextPlayerTurn", {kMaster});
    hear(kMaster, "onAddNewCardToPlayer", {kMaster});
    // The turn begins on a table that already shows the penalty's cards in the hand.
    EXPECT_EQ(handOf(kOther).size(), caughtBefore + 2);
    run(2.0);

    EXPECT_EQ(handOf(kOther).size(), caughtBefore + 2);
    EXPECT_NE(findIn(handOf(kOther), parseCard("R7")), nullptr);
    EXPECT_NE(findIn(handOf(kOther), parseCard("G8")), nullptr);
    EXPECT_EQ(handOf(kMaster).size(), drawerBefore + 1);
    EXPECT_NE(findIn(handOf(kMaster), parseCard("B9")), nullptr);
    EXPECT_TRUE(invariantsHold());
}

// A wild draw four and its colour: the colour waits for the card to land, and the
// acknowledgement names the draw four (the master skips the next seat on it), once the
// four cards are in that seat's hand.
TEST_F(HeardTogether, AWildDrawFourAndItsColourAcknowledgeTheDrawFour) {
    ASSERT_NO_FATAL_FAILURE(othersTurn("W13 R1 B2", "G4"));
    const std::size_t nextBefore = handOf(kMaster).size();
    sent.clear();

    hearCard(kOther, "W13");
    hear(kOther, "onColorChangedByPlayer", {static_cast<std::int32_t>(CARD_COLORS::COLOR_BLUE)});
    EXPECT_TRUE(sentCalls("onAckTurnOver").empty()) << "acknowledged before the card landed";
    run(2.5);

    const auto acks = sentCalls("onAckTurnOver");
    ASSERT_EQ(acks.size(), 1U);
    EXPECT_EQ(std::get<std::int32_t>(acks[0]->args.at(1)),
              static_cast<std::int32_t>(ACTION_CARDS::PlusFour));
    EXPECT_EQ(table->round.color, CARD_COLORS::COLOR_BLUE);
    EXPECT_EQ(handOf(kMaster).size(), nextBefore + 4);
    EXPECT_TRUE(invariantsHold());
}

// A wild card, its colour and its player's departure (its place ran out while the turn
// waited for its word): a leaver's wild card shows red. Heard apart or together, the same
// colour is shown.
class LeaverWithAWild : public HeardTogether, public ::testing::WithParamInterface<bool> {};

TEST_P(LeaverWithAWild, ShowsRedHeardApartOrTogether) {
    const bool together = GetParam();
    ASSERT_NO_FATAL_FAILURE(othersTurn("W14 R1 B2", "G4"));
    hearCard(kOther, "W14");
    run(together ? 0.0 : 0.5);
    hear(kOther, "onColorChangedByPlayer", {static_cast<std::int32_t>(CARD_COLORS::COLOR_BLUE)});
    run(together ? 0.0 : 0.1);
    ASSERT_NO_FATAL_FAILURE(leaves(kOther));
    run(1.0);
    EXPECT_FALSE(table->playerById(kOther)->mIsActive);
    EXPECT_EQ(table->round.color, CARD_COLORS::COLOR_RED);
    EXPECT_EQ(table->getLastDroppedCard()->RANK, 14);
    EXPECT_TRUE(invariantsHold());
}

INSTANTIATE_TEST_SUITE_P(Heard, LeaverWithAWild, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& heard) {
                             return std::string(heard.param ? "Together" : "Apart");
                         });

// The master plays a wild card on its own turn and chooses its colour, every member
// acknowledges, and its link goes before it moves the turn on; its place runs out and the
// master's role comes here with its leave. Every other device hears that leave while the
// turn is still the leaver's, and shows red for its wild card; so does this one, which
// then moves the turn on (once) from the leaver.
TEST_F(HeardTogether, TheMasterLeavingOnItsOwnWildShowsRedHereToo) {
    client->runsOwnCalls = true;
    setHand(2, "W14 R1 B2");
    setOpenCard("G4");
    hear(kMaster, "setNextPlayerTurn", {kMaster});
    run(0.1);
    ASSERT_EQ(table->round.turn, 2);
    hearCard(kMaster, "W14");
    run(0.5);
    hear(kMaster, "onColorChangedByPlayer", {static_cast<std::int32_t>(CARD_COLORS::COLOR_BLUE)});
    run(0.1);
    ASSERT_EQ(table->round.color, CARD_COLORS::COLOR_BLUE);
    const auto wild = static_cast<std::int32_t>(ACTION_CARDS::Wild);
    hear(kOther, "onAckTurnOver", {kOther, wild});
    hear(kMaster, "onAckTurnOver", {kMaster, wild});
    ASSERT_EQ(sentCalls("onAckTurnOver").size(), 1U);  // this device's own, counted here too
    sent.clear();

    ASSERT_NO_FATAL_FAILURE(leaves(kMaster, true));
    run(1.0);

    EXPECT_EQ(table->round.color, CARD_COLORS::COLOR_RED);
    const auto turns = sentCalls("setNextPlayerTurn");
    ASSERT_EQ(turns.size(), 1U);
    EXPECT_EQ(std::get<std::int32_t>(turns[0]->args.at(0)), 2);
    EXPECT_EQ(table->round.turn, 0);
    EXPECT_TRUE(invariantsHold());
}

// This device is the master when another seat's wild draw four is acknowledged while its
// four cards are still being dealt here, from a low draw pile. The turn gives the rest of
// them at once, and a draw that finds the pile low asks for the recycling: the master's
// call to recycle goes out before the turn's, so every device begins the turn on the
// recycled piles, as the master does.
TEST_F(HeardTogether, TheMastersRecyclingForAPenaltyGoesOutBeforeTheTurn) {
    ASSERT_NO_FATAL_FAILURE(othersTurn("W13 R1 B2", "G4"));
    // The master's role has come here (actor 1 is still in the room).
    client->master = true;
    std::stable_partition(client->room.begin(), client->room.end(),
                          [](const auto& member) { return member->isLocal; });
    client->runsOwnCalls = true;
    thinPileTo(12);
    const std::size_t nextBefore = handOf(kMaster).size();
    sent.clear();

    hearCard(kOther, "W13");
    hear(kOther, "onColorChangedByPlayer", {static_cast<std::int32_t>(CARD_COLORS::COLOR_BLUE)});
    run(0.4);
    ASSERT_EQ(sentCalls("onAckTurnOver").size(), 1U);  // this device's own, counted here too
    const auto drawFour = static_cast<std::int32_t>(ACTION_CARDS::PlusFour);
    hear(kOther, "onAckTurnOver", {kOther, drawFour});
    hear(kMaster, "onAckTurnOver", {kMaster, drawFour});
    run(0.6);  // the master moves on with two of the four cards still to come

    ASSERT_EQ(handOf(kMaster).size(), nextBefore + 4);
    std::ptrdiff_t recycling = -1;
    std::ptrdiff_t turn = -1;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].method == "onReloadDeck" && recycling < 0) {
            recycling = static_cast<std::ptrdiff_t>(i);
        }
        if (sent[i].method == "setNextPlayerTurn" && turn < 0) {
            turn = static_cast<std::ptrdiff_t>(i);
        }
    }
    ASSERT_GE(recycling, 0);
    ASSERT_GE(turn, 0);
    EXPECT_LT(recycling, turn);
    EXPECT_EQ(table->round.discards.size(), GameScene::RECYCLE_KEEP);
    EXPECT_TRUE(invariantsHold());
}

// A card and the turn after it, which the master gave without this device's word (it
// played for this seat at its time-out, say): the turn begins on a table that shows the
// card's effect, and the acknowledgement nobody waits for any more is not sent.
struct CardThenTurn {
    const char* card;
    std::int32_t penalized;  // cards the next seat (actor 1) must hold once the turn begins
    bool reversed;
};

class CardThenTurnTogether : public HeardTogether,
                             public ::testing::WithParamInterface<CardThenTurn> {};

TEST_P(CardThenTurnTogether, TheTurnBeginsOnTheCardsEffect) {
    const CardThenTurn& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(othersTurn(std::string(c.card) + " R1 B2", "R4"));
    const std::size_t nextBefore = handOf(kMaster).size();
    const std::int32_t direction = table->round.direction;
    sent.clear();

    hearCard(kOther, c.card);
    hear(kMaster, "setNextPlayerTurn", {2});
    EXPECT_EQ(table->round.turn, 0);
    EXPECT_EQ(handOf(kMaster).size(), nextBefore + static_cast<std::size_t>(c.penalized));
    EXPECT_EQ(table->round.direction != direction, c.reversed);
    run(3.0);

    EXPECT_TRUE(sentCalls("onAckTurnOver").empty()) << c.card;
    EXPECT_EQ(handOf(kMaster).size(), nextBefore + static_cast<std::size_t>(c.penalized));
    EXPECT_EQ(table->round.direction != direction, c.reversed);
    EXPECT_EQ(table->round.turn, 0);
    EXPECT_TRUE(invariantsHold());
}

INSTANTIATE_TEST_SUITE_P(Cards, CardThenTurnTogether,
                         ::testing::Values(CardThenTurn{"R5", 0, false},
                                           CardThenTurn{"R11", 0, true},
                                           CardThenTurn{"R12", 2, false}),
                         [](const ::testing::TestParamInfo<CardThenTurn>& cardCase) {
                             return std::string(cardCase.param.card);
                         });

}  // namespace
}  // namespace kaz::testing
