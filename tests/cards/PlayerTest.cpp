// The seat record: finding, scoring and destroying its cards, whether a person plays it,
// and the finishing order by hand size.
#include <gtest/gtest.h>

#include <optional>

#include "CardFixture.h"
#include "cards/Player.h"

namespace kaz::testing {
namespace {

// Checks a seat's record on its own, without a game around it. Cases that need real cards fill
// mCards through the CardTest fixture, the check for a person runs over a table of member
// properties, and the ordering cases use hands of null pointers because just the counts matter. A
// hand holds plain pointers to cards whose nodes hang under the fixture's table, so destroying the
// hand must remove those nodes too.
TEST(PlayerRecord, NewSeatIsEmptyAndUnassigned) {
    const Player player;
    EXPECT_EQ(player.mID, -1);
    EXPECT_EQ(player.mSeatID, -1);
    EXPECT_TRUE(player.mCards.empty());
    EXPECT_TRUE(player.mIsActive);
    EXPECT_EQ(player.mPhotonPlayer, nullptr);
    EXPECT_FALSE(player.isRealNWPlayer());
    EXPECT_EQ(player.calculateCardScore(), 0);
}

TEST_F(CardTest, GetCardNeedsAllFourValuesAndTakesTheFirst) {
    Player player;
    player.mCards = hand("R5 B12 W14");
    // Has the same four values as the B12 already in the hand. The lookup below must return index
    // 1, the earlier card, and not this one at index 3.
    Card& twin = makeCard(CARD_COLORS::COLOR_BLUE, 12);  // never in a real deck
    player.mCards.push_back(&twin);

    EXPECT_EQ(player.getCard(CARD_COLORS::COLOR_RED, 5, ACTION_CARDS::None, 5), player.mCards[0]);
    EXPECT_EQ(player.getCard(CARD_COLORS::COLOR_BLUE, 12, ACTION_CARDS::PluseTwo, 20),
              player.mCards[1]);
    EXPECT_EQ(player.getCard(CARD_COLORS::COLOR_BLACK, 14, ACTION_CARDS::Wild, 50),
              player.mCards[2]);

    struct Miss {
        CARD_COLORS color;
        std::int32_t rank;
        ACTION_CARDS action;
        std::int32_t score;
    };
    // The first four rows each change one value of the held R5: colour, rank, action, then score.
    // The last is a consistent card that is not in the hand, which holds W14 but no W13.
    for (const Miss& m : {Miss{CARD_COLORS::COLOR_GREEN, 5, ACTION_CARDS::None, 5},
                          Miss{CARD_COLORS::COLOR_RED, 6, ACTION_CARDS::None, 5},
                          Miss{CARD_COLORS::COLOR_RED, 5, ACTION_CARDS::Skip, 5},
                          Miss{CARD_COLORS::COLOR_RED, 5, ACTION_CARDS::None, 6},
                          Miss{CARD_COLORS::COLOR_BLACK, 13, ACTION_CARDS::PlusFour, 50}}) {
        EXPECT_EQ(player.getCard(m.color, m.rank, m.action, m.score), nullptr)
            << static_cast<int>(m.color) << " " << m.rank;
    }
}

TEST_F(CardTest, HandScoreIsTheSumOfItsCards) {
    Player player;
    player.mCards = hand("R5 B12 W14 G0");
    EXPECT_EQ(player.calculateCardScore(), 5 + 20 + 50 + 0);
}

TEST_F(CardTest, DestroyCardsRemovesTheCardObjects) {
    Player player;
    player.mCards = hand("R1 R2 R3");
    Card& kept = makeCard(CARD_COLORS::COLOR_GREEN, 9);
    // The hand is empty as soon as the call returns, whereas the nodes are counted after a frame
    // has run.
    player.destroyCards();
    EXPECT_TRUE(player.mCards.empty());
    EXPECT_EQ(player.calculateCardScore(), 0);
    app->runFrame();
    // Stops the case on a wrong count, before child(0) is read. The card left must be the one that
    // was never in the hand.
    ASSERT_EQ(table.childCount(), 1U);
    EXPECT_EQ(&table.child(0), &kept.node());
}

struct RealPlayerCase {
    const char* name;
    bool hasHandle;
    // Being optional, it keeps a missing property apart from one that is present and false.
    std::optional<PropertyValue> isRealPlayer;  // none: no such property
    bool expected;
};

// NOLINTNEXTLINE(readability-identifier-naming): the name gtest looks for
void PrintTo(const RealPlayerCase& c, std::ostream* os) {
    *os << c.name;
}

class RealPlayerTest : public ::testing::TestWithParam<RealPlayerCase> {};

TEST_P(RealPlayerTest, IsRealNWPlayer) {
    const RealPlayerCase& c = GetParam();
    Player player;
    // Without a handle mPhotonPlayer stays null, and the check must answer false rather than read
    // through it.
    if (c.hasHandle) {
        // The nickname keeps the map filled, so the NoSuchProperty case tests a missing key. A
        // member made without properties has its own test below.
        Properties properties{{"nickname", PropertyValue{std::string("x")}}};
        if (c.isRealPlayer) {
            properties.emplace("isRealPlayer", *c.isRealPlayer);
        }
        player.mPhotonPlayer = RoomMember::makeLocal(2, "p", std::move(properties));
    }
    EXPECT_EQ(player.isRealNWPlayer(), c.expected);
}

// Only a real boolean true counts. The number 1 and the text "true" must not be converted, or such
// a seat would be taken for a person's.
INSTANTIATE_TEST_SUITE_P(
    Cases, RealPlayerTest,
    ::testing::Values(RealPlayerCase{"NoHandle", false, std::nullopt, false},
                      RealPlayerCase{"NoSuchProperty", true, std::nullopt, false},
                      RealPlayerCase{"False", true, PropertyValue{false}, false},
                      RealPlayerCase{"True", true, PropertyValue{true}, true},
                      RealPlayerCase{"OneIsNotABool", true, PropertyValue{std::int32_t{1}}, false},
                      RealPlayerCase{"TextIsNotABool", true, PropertyValue{std::string("true")},
                                     false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(PlayerRecord, HandleWithoutAnyPropertiesIsNotReal) {
    Player player;
    player.mPhotonPlayer = RoomMember::makeLocal(1, "p");
    EXPECT_FALSE(player.isRealNWPlayer());
}

// Seats count from 0 and actor numbers from 1, so seat 3 becomes actor 4. The member exists, yet
// the seat must not pass for a person's.
TEST(PlayerRecord, ComputerSeatMember) {
    for (std::int32_t seat = 0; seat < 4; ++seat) {
        Player player;
        player.mPhotonPlayer = makeComputerSeatMember(seat);
        EXPECT_EQ(player.mPhotonPlayer->actorNumber, seat + 1);
        EXPECT_FALSE(player.mPhotonPlayer->isLocal);
        EXPECT_EQ(player.mPhotonPlayer->nickname, "xyz");
        EXPECT_EQ(player.mPhotonPlayer->boolProperty("isRealPlayer"), false);
        EXPECT_FALSE(player.isRealNWPlayer());
    }
}

// Seats whose hands hold the given numbers of cards (the cards are never read).
std::vector<Player> seatsWithHands(const std::vector<std::size_t>& sizes) {
    std::vector<Player> seats(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        seats[i].mSeatID = static_cast<std::int32_t>(i);
        // Null pointers are enough here, since the comparison needs just the length of the hand.
        seats[i].mCards.assign(sizes[i], nullptr);
    }
    return seats;
}

// The result is positive when the first seat holds more cards: 5 against 2 gives 1, 2 against 5
// gives -1, and equal hands give 0.
TEST(PlayerRecord, PlayerSortComparesHandSizes) {
    const std::vector<Player> seats = seatsWithHands({2, 5, 2, 0});
    EXPECT_EQ(PlayerSort(seats[1], seats[0]), 1);
    EXPECT_EQ(PlayerSort(seats[0], seats[1]), -1);
    EXPECT_EQ(PlayerSort(seats[0], seats[2]), 0);
    EXPECT_EQ(PlayerSort(seats[3], seats[0]), -1);
}

TEST(PlayerRecord, SortingPutsTheFewestCardsFirst) {
    std::vector<Player> seats = seatsWithHands({3, 0, 5, 0});
    std::vector<Player*> order;
    order.reserve(seats.size());
    for (Player& seat : seats) {
        // Sorting moves these pointers and leaves the seats in place. The seats vector must not
        // grow while they are in use, as that could move its elements.
        order.push_back(&seat);
    }
    sortPlayersByHandSize(order);
    std::vector<std::size_t> sizes;
    sizes.reserve(order.size());
    for (const Player* seat : order) {
        sizes.push_back(seat->mCards.size());
    }
    // Compares sizes alone, so the order of the two empty hands between themselves is left open.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 0, 3, 5}));
}

}  // namespace
}  // namespace kaz::testing
