// The mode settings and suit tints of an app, and the checks of values from outside.
#include <gtest/gtest.h>

#include "cards/Constants.h"
#include "platform/App.h"

namespace kaz::testing {
namespace {

// Checks the tints, the per-app settings and the range tests that guard numbers from outside. The
// tint case uses a default-built Constants, the settings case goes through Constants::of with two
// apps, and the range tests are static and need neither.
TEST(Constants, TintOfAColourValue) {
    const Constants constants;
    struct Case {
        std::int32_t value;
        Color tint;
    };
    // The values 0 to 3 pick the four suit tints. The value 4 is a card colour but no suit, so it
    // gets COLOR_NONE just as -1 and 1000 do.
    for (const Case& c :
         {Case{0, Color::fromRgba8(244, 58, 58)}, Case{1, Color::fromRgba8(21, 169, 21)},
          Case{2, Color::fromRgba8(59, 85, 244)}, Case{3, Color::fromRgba8(255, 198, 0)},
          Case{4, constants.COLOR_NONE}, Case{5, constants.COLOR_NONE},
          Case{-1, constants.COLOR_NONE}, Case{1000, constants.COLOR_NONE}}) {
        EXPECT_EQ(constants.tintOf(c.value), c.tint) << c.value;
    }
    EXPECT_EQ(constants.COLOR_NONE.a, 0.0F);
    EXPECT_EQ(constants.tintOf(CARD_COLORS::COLOR_BLUE), constants.COLOR_BLUE);
}

TEST(Constants, EachAppHasItsOwnSettings) {
    auto first = App::headless(1);
    auto second = App::headless(2);
    // Written through the result of one call and read back through another, so both must reach the
    // same stored object.
    Constants::of(*first).PLAY_LOCAL = false;
    Constants::of(*first).PRIVATE_ROOM_CODE = "AB3C4";
    EXPECT_FALSE(Constants::of(*first).PLAY_LOCAL);
    EXPECT_EQ(Constants::of(*first).PRIVATE_ROOM_CODE, "AB3C4");
    EXPECT_TRUE(Constants::of(*second).PLAY_LOCAL);
    EXPECT_TRUE(Constants::of(*second).PRIVATE_ROOM_CODE.empty());
    EXPECT_EQ(Constants::of(*second).mNames[3], "William");
}

TEST(Constants, RangesOfValuesFromOutside) {
    struct Case {
        std::int32_t value;
        bool suit, cardColor, rank, action;
    };
    // The values sit on both sides of each limit: suits end at 3, card colours at 4, actions at 5
    // and ranks at 14. So 4 fails only as a suit, and 6 passes only as a rank.
    for (const Case& c :
         {Case{-1, false, false, false, false}, Case{0, true, true, true, true},
          Case{3, true, true, true, true}, Case{4, false, true, true, true},
          Case{5, false, false, true, true}, Case{6, false, false, true, false},
          Case{14, false, false, true, false}, Case{15, false, false, false, false}}) {
        EXPECT_EQ(Constants::isSuit(c.value), c.suit) << c.value;
        EXPECT_EQ(Constants::isCardColor(c.value), c.cardColor) << c.value;
        EXPECT_EQ(Constants::isValidRank(c.value), c.rank) << c.value;
        EXPECT_EQ(Constants::isValidAction(c.value), c.action) << c.value;
    }
    EXPECT_TRUE(Constants::isWild(ACTION_CARDS::Wild));
    EXPECT_TRUE(Constants::isWild(ACTION_CARDS::PlusFour));
    EXPECT_FALSE(Constants::isWild(ACTION_CARDS::PluseTwo));
    EXPECT_FALSE(Constants::isWild(ACTION_CARDS::None));
}

}  // namespace
}  // namespace kaz::testing
