// The shuffle of the creation indices and its application to the cards.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>

#include "CardFixture.h"
#include "cards/Deck.h"
#include "cards/Shuffle.h"
#include "platform/Random.h"

namespace kaz::testing {
namespace {

// Takes the list by value, so sorting leaves the caller's order untouched for later checks.
std::vector<std::int32_t> sorted(std::vector<std::int32_t> list) {
    std::sort(list.begin(), list.end());
    return list;
}

TEST(Shuffle, EmptyAndSingle) {
    Random random(5);
    EXPECT_TRUE(shuffleIndexes({}, random).empty());
    EXPECT_EQ(shuffleIndexes({42}, random), std::vector<std::int32_t>{42});
}

TEST(Shuffle, AlwaysAPermutationOfTheInput) {
    std::vector<std::int32_t> deck(54);
    std::iota(deck.begin(), deck.end(), 0);
    // Repeated and negative values show that the shuffle treats its input as plain values to move
    // about, not as positions or as a set.
    const std::vector<std::int32_t> withRepeats{5, 9, 9, -2, 0};
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        Random random(seed);
        const std::vector<std::int32_t> order = getShuffledCardIndices(random);
        EXPECT_TRUE(isPermutation(order, 54)) << seed;
        EXPECT_EQ(sorted(order), deck) << seed;
        // Comparing sorted copies ignores the order but still counts duplicates, so losing one 9
        // or doubling the 0 would fail.
        EXPECT_EQ(sorted(shuffleIndexes(withRepeats, random)), sorted(withRepeats)) << seed;
    }
}

TEST(Shuffle, GoldenOrderForAFixedSeed) {
    // The pinned order depends on the generator's output and on how the shuffle draws from it. An
    // equally fair shuffle that draws in another sequence would still fail here.
    Random random(20240601);
    // Pinned from a run: a change here changes every seeded deal.
    const std::vector<std::int32_t> expected{26, 0,  14, 47, 38, 34, 28, 51, 49, 20, 15, 43, 4,  42,
                                             37, 18, 45, 29, 22, 3,  39, 8,  9,  33, 2,  48, 23, 25,
                                             50, 52, 41, 7,  19, 46, 1,  12, 10, 30, 24, 17, 40, 35,
                                             13, 53, 16, 5,  11, 27, 44, 36, 31, 21, 32, 6};
    EXPECT_EQ(getShuffledCardIndices(random), expected);
}

TEST(Shuffle, EveryOrderOfFourIsAboutEquallyLikely) {
    Random random(11);
    std::map<std::vector<std::int32_t>, int> counts;
    // Four values have 24 orders, so 24000 / 24 gives 1000 each. The limits of 850 and 1150 lie
    // almost five standard deviations out, and the fixed seed makes the outcome repeatable.
    constexpr int kDraws = 24000;  // 1000 per order expected; a standard deviation is about 31
    for (int i = 0; i < kDraws; ++i) {
        ++counts[shuffleIndexes({0, 1, 2, 3}, random)];
    }
    // The loop below visits only orders that occurred, so an order that never came up has to be
    // caught by this count.
    EXPECT_EQ(counts.size(), 24U);
    for (const auto& [order, count] : counts) {
        EXPECT_GT(count, 850);
        EXPECT_LT(count, 1150);
    }
}

TEST(Shuffle, ACardEndsAnywhereInTheDeckAlike) {
    Random random(12);
    constexpr int kPerPlace = 400;  // expected per place; a standard deviation is about 20
    std::vector<int> placeOfFirst(54, 0);
    std::vector<int> placeOfLast(54, 0);
    // 54 * 400 = 21600 shuffles give each place 400 expected hits per tracked card. The tolerance
    // of 100 is about five standard deviations.
    for (int i = 0; i < 54 * kPerPlace; ++i) {
        const std::vector<std::int32_t> order = getShuffledCardIndices(random);
        const auto at = [&](std::int32_t v) {
            return static_cast<std::size_t>(std::find(order.begin(), order.end(), v) -
                                            order.begin());
        };
        ++placeOfFirst[at(0)];
        ++placeOfLast[at(53)];
    }
    for (std::size_t place = 0; place < 54; ++place) {
        EXPECT_NEAR(placeOfFirst[place], kPerPlace, 100) << place;
        EXPECT_NEAR(placeOfLast[place], kPerPlace, 100) << place;
    }
}

TEST_F(CardTest, ApplyingAPermutation) {
    const std::vector<Card*> cards = hand("R0 R1 R2 R3");
    // Entry i of the order names the card that goes to place i: 2 puts R2 first, then 0 puts R0
    // second. Reading it the other way round, as the destination of card i, would give R1 R3 R0
    // R2.
    const auto applied = applyPermutation(cards, {2, 0, 3, 1});
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(describe(*applied), "R2 R0 R3 R1");
    EXPECT_EQ(applyPermutation({}, {}), std::vector<Card*>{});

    // In turn: too short, too long, a repeated index, a negative one, one past the last card, and
    // no indices for four cards. Each must be refused as a whole, with no partial result.
    for (const std::vector<std::int32_t>& bad :
         {std::vector<std::int32_t>{2, 0, 3}, std::vector<std::int32_t>{2, 0, 3, 1, 4},
          std::vector<std::int32_t>{2, 0, 2, 1}, std::vector<std::int32_t>{2, 0, -1, 1},
          std::vector<std::int32_t>{2, 0, 4, 1}, std::vector<std::int32_t>{}}) {
        EXPECT_FALSE(applyPermutation(cards, bad).has_value()) << bad.size();
    }
}

TEST_F(CardTest, AShuffledDeckHoldsTheCardsOfThePermutation) {
    Deck& deck = table.addComponent<Deck>();
    deck.createCards();
    const std::vector<std::int32_t> order = getShuffledCardIndices(app->random());
    const auto shuffled = applyPermutation(deck.mCards, order);
    ASSERT_TRUE(shuffled.has_value());
    ASSERT_EQ(shuffled->size(), 54U);
    for (std::size_t j = 0; j < 54; ++j) {
        const Card& card = *(*shuffled)[j];
        // Coloured cards fill indices 0 to 51 in blocks of 13, so colour value 2 with rank 5 is 2
        // * 13 + 5 = 31. The wild ranks 13 and 14 follow as 52 and 53, whatever their colour
        // value.
        const std::int32_t creationIndex =
            card.RANK < 13 ? 13 * static_cast<std::int32_t>(card.COLOR) + card.RANK
                           : card.RANK + 39;
        EXPECT_EQ(creationIndex, order[j]) << j;
    }
}

}  // namespace
}  // namespace kaz::testing
