// A seat's own moves and the master's time-out play for that seat cross: the master (actor
// 1) says how many of the seat's own moves it had seen when the seat's time ran out there,
// and every device takes back the later ones before the master's play, so that one play
// counts for the turn everywhere. This device is the seat's own (actor 2) or another
// (actor 3); the turn is actor 2's.
#include "ConnectedTable.h"
#include "cards/Card.h"
#include "table/TableFixture.h"

namespace kaz::testing {
namespace {

struct CrossCase {
    const char* name;
    std::int32_t local;  // this device: 2, the seat's own, or 3
    bool draws;          // the seat draws before it plays
    std::int32_t seen;   // the seat's moves the master had seen
};

class CrossedTimeOut : public ConnectedTable, public ::testing::WithParamInterface<CrossCase> {
protected:
    void SetUp() override {
        TableTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(connect(4, GetParam().local));
        client->master = false;
        dealFrom(1);
        hear(1, "setNextPlayerTurn", {2});
        run(0.1);
    }

    Player& seat() { return *table->playerById(2); }
    [[nodiscard]] std::uint64_t dropped() const {
        return app->global<SessionFigures>().droppedCalls;
    }
    // A number card of the seat's hand other than `besides`, made playable.
    Card* numberCard(const Card* besides) {
        for (Card* card : seat().mCards) {
            if (card->ACTION == ACTION_CARDS::None && card != besides) {
                table->round.color = card->COLOR;
                table->round.rank = card->RANK;
                return card;
            }
        }
        return nullptr;
    }
    // The seat's draw, from its own device.
    void draw() {
        if (GetParam().local == 2) {
            table->onPlayerDeckTap();
        } else {
            hear(2, "onAddNewCardToPlayer", {2});
        }
        run(0.1);
    }
    // The seat plays that card, from its own device.
    void play(Card& card) {
        if (GetParam().local == 2) {
            table->onCardSelected(card);
        } else {
            hear(2, "onCardDroppedByOtherPlayer",
                 {2, static_cast<std::int32_t>(card.COLOR), card.RANK,
                  static_cast<std::int32_t>(card.ACTION), card.SCORE});
        }
    }
};

TEST_P(CrossedTimeOut, TheMastersPlayCountsAndTheSeatsLaterMovesAreTakenBack) {
    const CrossCase& c = GetParam();
    ASSERT_EQ(table->round.turn, c.local == 2 ? 0 : 3);
    struct Picture {
        std::vector<Card*> pile, discards, hand;
    };
    std::vector<Picture> before;  // before each of the seat's moves
    const auto picture = [&] {
        before.push_back({table->round.drawPile, table->round.discards, seat().mCards});
    };
    if (c.draws) {
        picture();
        draw();
    }
    Card* own = numberCard(nullptr);
    ASSERT_NE(own, nullptr);
    picture();
    play(*own);
    run(c.local == 2 ? 0.1 : 1.0);  // landed here, or still on its way
    // The master's time-out: its word, then its play for the seat.
    hear(1, "onSeatTimeOut", {2, c.seen});
    const Picture& kept = before[static_cast<std::size_t>(c.seen)];
    EXPECT_EQ(table->round.drawPile, kept.pile);
    EXPECT_EQ(table->round.discards, kept.discards);
    EXPECT_EQ(seat().mCards.size(), kept.hand.size());
    Card* masters = numberCard(own);
    ASSERT_NE(masters, nullptr);
    const std::uint64_t drops = dropped();
    hear(1, "onCardDroppedByOtherPlayer",
         {2, static_cast<std::int32_t>(masters->COLOR), masters->RANK,
          static_cast<std::int32_t>(masters->ACTION), masters->SCORE});
    EXPECT_EQ(dropped(), drops) << "the master's play counts";
    run(1.0);
    ASSERT_FALSE(table->round.discards.empty());
    EXPECT_EQ(table->round.discards.back(), masters);
    EXPECT_EQ(table->round.discards.size(), kept.discards.size() + 1);
    EXPECT_EQ(seat().mCards.size() + 1, kept.hand.size());
    EXPECT_NE(std::find(seat().mCards.begin(), seat().mCards.end(), own), seat().mCards.end())
        << "the seat's own card is back in its hand";
    // What the seat still sends for the turn counts no more, here or from its device.
    hear(2, "onAddNewCardToPlayer", {2});
    EXPECT_EQ(dropped(), drops + 1);
    if (c.local == 2) {
        sent.clear();
        table->onCardSelected(*own);
        EXPECT_TRUE(sentCalls("onCardDroppedByOtherPlayer").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrossedTimeOut,
    ::testing::Values(CrossCase{"TheSeatsOwnDeviceTakesBackItsCard", 2, false, 0},
                      CrossCase{"AnotherDeviceTakesBackTheSeatsCard", 3, false, 0},
                      CrossCase{"TheSeatsOwnDeviceKeepsTheDrawTheMasterSaw", 2, true, 1},
                      CrossCase{"AnotherDeviceTakesBackTheDrawAndTheCard", 3, true, 0}),
    [](const ::testing::TestParamInfo<CrossCase>& cross) { return std::string(cross.param.name); });

// The master, when a seat's time runs out, says how many of its moves it had seen.
TEST_F(ConnectedTable, TheMastersTimeOutSaysHowManyOfTheSeatsMovesItSaw) {
    ASSERT_NO_FATAL_FAILURE(connect(4, 1));
    client->master = true;
    client->runsOwnCalls = true;
    dealFrom(1);
    for (const std::int32_t actor : {2, 3, 4}) {
        hear(actor, "dealACK", {client->room[static_cast<std::size_t>(actor - 1)]});
    }
    hear(1, "setNextPlayerTurn", {2});
    hear(2, "onAddNewCardToPlayer", {2});
    sent.clear();
    run(20.0);  // the seat's time runs out
    const auto words = sentCalls("onSeatTimeOut");
    ASSERT_EQ(words.size(), 1U);
    EXPECT_EQ(std::get<std::int32_t>(words[0]->args.at(0)), 2);
    EXPECT_EQ(std::get<std::int32_t>(words[0]->args.at(1)), 1);
    const auto plays = sentCalls("onCardDroppedByOtherPlayer");
    const auto draws = sentCalls("onAddNewCardToPlayer");
    ASSERT_EQ(plays.size() + draws.size(), 1U) << "then its play for the seat";
}

}  // namespace
}  // namespace kaz::testing
