// The playable-card rule, the computer's choice and the display order of a hand.
#include <gtest/gtest.h>

#include "CardFixture.h"
#include "cards/HandOrder.h"
#include "cards/KAZ.h"

namespace kaz::testing {
namespace {

// One row feeds both checks: the list of playable cards and the single card the computer picks.
// Card text is a suit letter followed by the rank, so R10 is a red card of rank 10.
struct RulesCase {
    const char* name;
    const char* hand;  // in display order
    std::int32_t rank;
    CARD_COLORS color;
    const char* droppable;
    const char* dropCard;  // "" for none
};

// NOLINTNEXTLINE(readability-identifier-naming): the name gtest looks for
void PrintTo(const RulesCase& c, std::ostream* os) {
    *os << c.name;
}

class RulesTest : public CardTest, public ::testing::WithParamInterface<RulesCase> {};

TEST_P(RulesTest, PlayableCardsAndComputerChoice) {
    const RulesCase& c = GetParam();
    const std::vector<Card*> cards = hand(c.hand);
    const KAZ rules;
    EXPECT_EQ(describe(rules.getDroppableCardList(cards, c.rank, c.color)), c.droppable);
    Card* drop = rules.getDropCard(cards, c.rank, c.color);
    // The rules answer null when nothing can be played. It becomes an empty string here because
    // the table writes that outcome as "".
    EXPECT_EQ(drop == nullptr ? std::string() : describe({drop}), c.dropCard);
}

constexpr auto kRedSuit = CARD_COLORS::COLOR_RED;
constexpr auto kGreenSuit = CARD_COLORS::COLOR_GREEN;
constexpr auto kBlueSuit = CARD_COLORS::COLOR_BLUE;
constexpr auto kYellowSuit = CARD_COLORS::COLOR_YELLOW;
constexpr auto kWildBlack = CARD_COLORS::COLOR_BLACK;

// In ColourBeforeRank the pile shows rank 5 and red: G5 matches by rank, R10 by colour, W14 as a
// wild, and B2 drops out. The list keeps G5 ahead of R10, yet the choice is R10, because a colour
// match beats a rank match, which beats a wild. RankBeforeWild shows that wilds go to the end of
// the list even when the hand holds them first.
INSTANTIATE_TEST_SUITE_P(
    Cases, RulesTest,
    ::testing::Values(
        RulesCase{"ColourBeforeRank", "B2 G5 R10 W14", 5, kRedSuit, "G5 R10 W14", "R10"},
        RulesCase{"ChosenColourAfterWild", "Y11 R3 W13", 14, kYellowSuit, "Y11 W13", "Y11"},
        RulesCase{"NothingPlayable", "R3 B7", 9, kGreenSuit, "", ""},
        RulesCase{"SkipOnSkipButColourFirst", "R10 B4", 10, kBlueSuit, "R10 B4", "B4"},
        RulesCase{"RankBeforeWild", "W14 B7", 7, kYellowSuit, "B7 W14", "B7"},
        RulesCase{"WildDrawFourBeforeWild", "G2 W13 W14", 6, kRedSuit, "W13 W14", "W13"},
        // While a wild waits for its colour, the wild cards match twice.
        RulesCase{"WildListedTwiceOnBlack", "R2 W13 W14", 13, kWildBlack, "W13 W14 W13 W14", "W13"},
        RulesCase{"EmptyHand", "", 5, kRedSuit, "", ""}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct GroupingCase {
    const char* name;
    const char* hand;
    const char* grouped;
};

// NOLINTNEXTLINE(readability-identifier-naming): the name gtest looks for
void PrintTo(const GroupingCase& c, std::ostream* os) {
    *os << c.name;
}

class GroupingTest : public CardTest, public ::testing::WithParamInterface<GroupingCase> {};

TEST_P(GroupingTest, DisplayOrder) {
    const std::vector<Card*> cards = hand(GetParam().hand);
    EXPECT_EQ(describe(getGroupedCards(cards)), GetParam().grouped);
}

// Cards are sorted by rank within a colour, then the colours are ordered by their lowest rank. For
// G3 Y8 R3 Y2 yellow leads with its 2, while green and red tie at 3 and keep the order in which
// the hand first shows them, giving Y2 Y8 G3 R3.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupingTest,
    ::testing::Values(GroupingCase{"ByColourThenRank", "R7 B2 R1 W14 B9", "R1 R7 B2 B9 W14"},
                      GroupingCase{"EqualLowestKeepsOrderGreenFirst", "G3 R3", "G3 R3"},
                      GroupingCase{"EqualLowestKeepsOrderRedFirst", "R3 G3", "R3 G3"},
                      GroupingCase{"ActionRanks", "Y10 R11 W13", "Y10 R11 W13"},
                      GroupingCase{"WildsLastDrawFourFirst", "W14 W13 G5", "G5 W13 W14"},
                      GroupingCase{"GroupsByLowestRank", "R9 B5 R1 G3 B0", "B0 B5 R1 R9 G3"},
                      GroupingCase{"TieAfterSortingKeepsFirstOccurrence", "G3 Y8 R3 Y2",
                                   "Y2 Y8 G3 R3"},
                      GroupingCase{"Empty", "", ""}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(CardTest, RulesAndGroupingSkipEmptyEntries) {
    std::vector<Card*> cards = hand("B4 R1");
    // The hand becomes B4, null, R1. The null must be passed over without shifting the result, so
    // the chosen R1 is found at index 2 below.
    cards.insert(cards.begin() + 1, nullptr);
    EXPECT_EQ(describe(getGroupedCards(cards)), "R1 B4");
    const KAZ rules;
    EXPECT_EQ(describe(rules.getDroppableCardList(cards, 1, kGreenSuit)), "R1");
    EXPECT_EQ(rules.getDropCard(cards, 1, kGreenSuit), cards[2]);
}

}  // namespace
}  // namespace kaz::testing
