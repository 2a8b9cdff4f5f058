/*
 * Draws the game's pictures from an ArtBook and checks the pixels themselves, with no stored
 * reference images. A picture is asked for by name and scale and comes back as a DrawnSprite,
 * which holds either a bitmap or an error text. The fixture shares one constant book within a test
 * and has helpers that draw a single picture or stack a whole card. The checks go from sizes,
 * names and refusals to colours, outlines and likeness between pictures, and end with PNG files,
 * the contact sheet and the bounds of Bitmap. Colour checks use margins rather than exact values,
 * so small changes to a drawing pass.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "cards/CardSymbols.h"
#include "platform/render/art/ArtBook.h"
#include "platform/render/art/ArtSheet.h"
#include "table/TableSprites.h"

namespace kaz {
namespace {

// A pixel counts from alpha 25 up, so a faint haze alone does not make a picture visible.
int visiblePixels(const Bitmap& b) {
    int n = 0;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            n += b.at(x, y).a > 24 ? 1 : 0;
        }
    }
    return n;
}

class ArtTest : public ::testing::Test {
protected:
    // The framework builds a new fixture for each test, so each has its own book. It is const; a
    // test that adds aliases makes a separate one.
    const ArtBook mBook;

    [[nodiscard]] const ArtBook& book() const { return mBook; }
    // A failed draw is recorded but does not stop the test: the caller goes on with whatever
    // bitmap came back, and reads outside it give transparent pixels.
    [[nodiscard]] Bitmap drawn(std::string_view name, float scale = 1.0F) const {
        DrawnSprite d = mBook.draw(name, scale);
        EXPECT_TRUE(d.ok()) << d.error;
        return std::move(d.bitmap);
    }
    // A card stacked the way the table's card node stacks its parts.
    [[nodiscard]] Bitmap redSeven(float scale) const {
        const Color red = Color::fromRgba8(244, 58, 58);
        // Positions are offsets from the card's centre with y pointing up. The first small 7 at
        // (-35, 56) on a 100 by 146 card lies at 50 - 35 = 15 from the left and 73 - 56 = 17 from
        // the top, which is where the colour test looks for the white index. The second sits in
        // the opposite corner, turned by 180 degrees. The tint colours the face and the large 7;
        // the small ones stay white.
        return composeParts(mBook,
                            {{"card/frame", {}, {100, 146}},
                             {"card/face", {}, {92, 138}, red},
                             {"card/7", {}, {64, 64}, red},
                             {"card/7", {-35, 56}, {22, 22}},
                             {"card/7", {35, -56}, {22, 22}, kWhite, 180.0F},
                             {"card/cue/red", {0, -48}, {16, 16}}},
                            {100, 146}, scale);
    }
};

TEST_F(ArtTest, EveryPictureDrawsAtItsPixelSizeAtScaleOneAndTwo) {
    // Without a lower bound, an empty catalogue would pass the loop below unchecked.
    ASSERT_GT(book().catalogue().size(), 90U);
    for (const SpriteInfo& sprite : book().catalogue()) {
        // 1.5 and 1.25: the usual scales of high-DPI laptop screens.
        for (const float scale : {1.0F, 2.0F, 1.5F, 1.25F}) {
            const DrawnSprite d = book().draw(sprite.name, scale);
            ASSERT_TRUE(d.ok()) << sprite.name << ": " << d.error;
            // Sizes round to the nearest pixel, with halves going up: a height of 146 at 1.25 is
            // 182.5 and must give 183.
            EXPECT_EQ(d.bitmap.width, std::lround(sprite.size.x * scale)) << sprite.name;
            EXPECT_EQ(d.bitmap.height, std::lround(sprite.size.y * scale)) << sprite.name;
            // Four bytes a pixel and no padding between rows; the tests that compare pixel arrays
            // byte by byte rely on this.
            EXPECT_EQ(d.bitmap.pixels.size(),
                      static_cast<std::size_t>(d.bitmap.width) * d.bitmap.height * 4U);
            EXPECT_GT(visiblePixels(d.bitmap), 0) << sprite.name << " draws nothing";
        }
    }
}

// The second argument of drawAll is the number of threads. Results come in catalogue order
// whichever thread drew them, and the bytes must be equal, not just close.
TEST_F(ArtTest, DrawingTheWholeBookOnSeveralThreadsGivesTheSamePictures) {
    const std::vector<DrawnSprite> one = book().drawAll(1.0F, 1);
    const std::vector<DrawnSprite> four = book().drawAll(1.0F, 4);
    ASSERT_EQ(one.size(), book().catalogue().size());
    ASSERT_EQ(four.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
        ASSERT_TRUE(four[i].ok()) << four[i].error;
        EXPECT_EQ(four[i].bitmap.pixels, one[i].bitmap.pixels) << book().catalogue()[i].name;
    }
    // One entry is also checked against a single draw, so the two ways of drawing agree.
    EXPECT_EQ(one[5].bitmap.pixels, drawn(book().catalogue()[5].name).pixels);
    // A bad scale gives a failed entry for each picture instead of throwing out of a worker
    // thread.
    for (const DrawnSprite& bad : book().drawAll(0.0F, 3)) {
        EXPECT_FALSE(bad.ok());
    }
}

TEST_F(ArtTest, NamesAreUniqueAndCoverWhatTheGameAsksFor) {
    std::set<std::string> names;
    for (const SpriteInfo& sprite : book().catalogue()) {
        // insert reports false in second when the name is already in the set.
        EXPECT_TRUE(names.insert(sprite.name).second) << "twice: " << sprite.name;
    }
    // Copied to std::string because the avatar names added below are built at run time and need an
    // owner.
    std::vector<std::string> wanted{std::string(CardSymbols::FACE),
                                    std::string(CardSymbols::BACK),
                                    std::string(CardSymbols::DIM),
                                    std::string(CardSymbols::PLUS_TWO_CORNER),
                                    std::string(CardSymbols::PLUS_FOUR),
                                    std::string(CardSymbols::PLUS_FOUR_CORNER),
                                    std::string(CardSymbols::WILD),
                                    "BG1",
                                    "BG2",
                                    "BG3",
                                    "Sound",
                                    "Sound_Off",
                                    "Sfx",
                                    "Sfx_Off"};
    for (const std::string_view symbol : CardSymbols::RANK_SYMBOLS) {
        wanted.emplace_back(symbol);
    }
    for (int n = 1; n <= 12; ++n) {
        wanted.push_back("avatars/" + std::to_string(n));
    }
    for (const std::string& name : wanted) {
        EXPECT_TRUE(book().has(name)) << name;
    }
    // redSeven stacks its parts on this same 100 by 146 size.
    EXPECT_EQ(book().logicalSize("card/back")->x, 100.0F);
    EXPECT_EQ(book().logicalSize("card/back")->y, 146.0F);
    EXPECT_EQ(book().logicalSize("BG2")->x, 1280.0F);
    EXPECT_EQ(book().logicalSize("BG2")->y, 720.0F);
}

TEST_F(ArtTest, TheTablesOwnNamesAllResolve) {
    const std::vector<std::string_view> names{TableSprites::BACKGROUND,
                                              TableSprites::COLOR_LAYER,
                                              TableSprites::DRAW_PILE,
                                              TableSprites::DRAW_HINT,
                                              TableSprites::DIRECTION_CLOCKWISE,
                                              TableSprites::DIRECTION_ANTICLOCKWISE,
                                              TableSprites::DIRECTION_RING,
                                              TableSprites::PROFILE_FRAME,
                                              TableSprites::PROFILE_GLOW,
                                              TableSprites::NAME_PLATE,
                                              TableSprites::TIMER_FILL,
                                              TableSprites::PASS_BUTTON,
                                              TableSprites::SKIP_BADGE,
                                              TableSprites::PLUS_TWO_BADGE,
                                              TableSprites::PLUS_FOUR_BADGE,
                                              TableSprites::CALL_BADGE,
                                              TableSprites::CAUGHT_BADGE,
                                              TableSprites::CALL_BUTTON,
                                              TableSprites::CALL_HINT,
                                              TableSprites::WILD_ANIM,
                                              TableSprites::COLOR_CHANGE_ANIM,
                                              TableSprites::MENU_BUTTON,
                                              TableSprites::CHAT_BUTTON,
                                              TableSprites::DIM,
                                              TableSprites::DIALOG,
                                              TableSprites::BUTTON,
                                              TableSprites::COLOR_BUTTON,
                                              TableSprites::NOTIFICATION};
    for (const std::string_view name : names) {
        EXPECT_TRUE(book().has(name)) << name;
        // Being known is not enough: the picture must also draw without an error.
        EXPECT_TRUE(book().draw(name, 1.0F).ok()) << name;
    }
    // The result screen's pieces.
    for (const char* name :
         {"result/bg", "result/winner_glow", "result/winner_frame", "result/winner_border",
          "result/badge", "result/badge_glow", "result/button"}) {
        EXPECT_TRUE(book().draw(name, 1.0F).ok()) << name;
    }
    // The two directions are mirror images of each other.
    const Bitmap cw = drawn(TableSprites::DIRECTION_CLOCKWISE);
    // Column x of one picture is held against column width - 1 - x of the other.
    const Bitmap acw = drawn(TableSprites::DIRECTION_ANTICLOCKWISE);
    int mismatched = 0;
    for (int y = 0; y < cw.height; ++y) {
        for (int x = 0; x < cw.width; ++x) {
            // Soft edges may differ by up to 8 alpha levels before a pixel counts as a mismatch.
            mismatched += std::abs(cw.at(x, y).a - acw.at(cw.width - 1 - x, y).a) > 8 ? 1 : 0;
        }
    }
    // Fewer than one pixel in 200 may differ.
    EXPECT_LT(mismatched, cw.width * cw.height / 200);
    // A picture that is its own mirror image would pass the check above and show no direction, so
    // the two must also differ.
    EXPECT_NE(cw.pixels, acw.pixels);
}

// A panel drawn for a wide node keeps round corners of its own radius and an even rim,
// where a stretched picture would squash them; a card symbol is simply stretched.
TEST_F(ArtTest, PicturesThatTakeAnyShapeAreDrawnForTheNodesSize) {
    for (const char* name : {"dialog/panel", "button/green", "button/red_pressed", "plate/name",
                             "pixel", "field", "chat/bubble_own"}) {
        EXPECT_TRUE(book().fitsAnySize(name)) << name;
    }
    ASSERT_FALSE(book().fitsAnySize("card/7"));
    // The size is the node's, in units of scale 1: 460 by 220 at scale 2 gives 920 by 440 pixels.
    const DrawnSprite wide = book().drawForNode("dialog/panel", {460, 220}, 2.0F);
    ASSERT_TRUE(wide.ok()) << wide.error;
    EXPECT_EQ(wide.bitmap.width, 920);
    EXPECT_EQ(wide.bitmap.height, 440);
    // The gold rim crosses the middle of the left and of the top edge at the same depth.
    const auto rimDepth = [&](bool horizontal) {
        for (int d = 0; d < 60; ++d) {
            // Walks inwards from the left edge along the middle row, 440 / 2 = 220, or from the
            // top edge down the middle column, 920 / 2 = 460.
            const Rgba8 p = horizontal ? wide.bitmap.at(d, 220) : wide.bitmap.at(460, d);
            // Gold here means nearly opaque, strong in red and with red well above blue.
            if (p.a > 200 && p.r > 150 && p.r > p.b + 60) {
                return d;
            }
        }
        return -1;
    };
    // Two searches that both found nothing would return -1 and agree with each other, so a found
    // rim is required first.
    EXPECT_GE(rimDepth(true), 0);
    EXPECT_NEAR(rimDepth(true), rimDepth(false), 2);
    // A symbol that cannot take any shape is still drawn at the node's size, 22 * 2 = 44, by
    // stretching.
    const DrawnSprite symbol = book().drawForNode("card/7", {22, 22}, 2.0F);
    ASSERT_TRUE(symbol.ok());
    EXPECT_EQ(symbol.bitmap.width, 44);
    // A side of zero, a scale of zero and an unknown name each fail.
    EXPECT_FALSE(book().drawForNode("dialog/panel", {0, 10}, 1.0F).ok());
    EXPECT_FALSE(book().drawForNode("dialog/panel", {10, 10}, 0.0F).ok());
    EXPECT_FALSE(book().drawForNode("no/such", {10, 10}, 1.0F).ok());
}

TEST_F(ArtTest, BadRequestsAreReportedNotDrawn) {
    struct Case {
        const char* what;
        std::string name;
        float scale;
    };
    // Not-a-number has its own row because every ordered comparison with it is false: a test such
    // as scale <= 0 alone would let it through.
    const std::vector<Case> cases{
        {"unknown name", "card/13", 1.0F},
        {"empty name", "", 1.0F},
        {"zero scale", "card/0", 0.0F},
        {"negative scale", "card/0", -2.0F},
        {"not a number", "card/0", std::numeric_limits<float>::quiet_NaN()},
        {"infinite", "card/0", std::numeric_limits<float>::infinity()},
        {"too large", "BG1", 100.0F},
    };
    for (const Case& c : cases) {
        const DrawnSprite d = book().draw(c.name, c.scale);
        EXPECT_FALSE(d.ok()) << c.what;
        // A failed draw carries no partial picture.
        EXPECT_TRUE(d.bitmap.empty()) << c.what;
    }
    // The error repeats the name asked for, so a misspelt one can be found from the message.
    EXPECT_NE(book().draw("no/such", 1.0F).error.find("no/such"), std::string::npos);
    EXPECT_FALSE(book().drawSized("card/0", 0, 10).ok());
    // One side a single pixel over the limit is enough for a refusal, however small the other side
    // is.
    EXPECT_FALSE(book().drawSized("card/0", 10, ArtBook::MAX_SIDE + 1).ok());
    EXPECT_FALSE(book().logicalSize("no/such").has_value());
}

TEST_F(ArtTest, AnAliasDrawsItsTargetAndCannotShadowANameOrPointNowhere) {
    // A book of its own, since addAlias changes it and the fixture's book is const.
    ArtBook own;
    EXPECT_TRUE(own.addAlias("seat/avatar", "avatars/3"));
    EXPECT_TRUE(own.addAlias("seat/avatar2", "seat/avatar"));  // an alias of an alias
    EXPECT_FALSE(own.addAlias("card/0", "card/1"));            // a name stays its picture
    EXPECT_FALSE(own.addAlias("seat/avatar", "avatars/4"));    // nor is an alias moved
    EXPECT_FALSE(own.addAlias("seat/nothing", "no/such"));
    // A refused alias leaves no trace under its name.
    EXPECT_FALSE(own.has("seat/nothing"));
    const DrawnSprite alias = own.draw("seat/avatar2", 1.0F);
    ASSERT_TRUE(alias.ok());
    // Two steps are followed here, from seat/avatar2 to seat/avatar to avatars/3, and the
    // fixture's book, which has no aliases, must give the same bytes.
    EXPECT_EQ(alias.bitmap.pixels, drawn("avatars/3").pixels);
    // Aliases are not catalogue entries, so loops over the catalogue do not meet a picture twice.
    EXPECT_EQ(own.catalogue().size(), book().catalogue().size());
}

// The field and the timer are coloured by a multiplied tint, so they must carry no hue of
// their own, or every card colour would be off.
TEST_F(ArtTest, TintedPicturesAreGreysOnly) {
    for (const char* name : {"card/face", "timer/ring", "pixel"}) {
        const Bitmap b = drawn(name, 2.0F);
        for (int y = 0; y < b.height; ++y) {
            for (int x = 0; x < b.width; ++x) {
                const Rgba8 p = b.at(x, y);
                // Nearly clear pixels add too little to the screen for their hue to matter.
                if (p.a < 16) {
                    continue;
                }
                // The two gaps together bound the spread of all three channels: 200, 199, 198 adds
                // up to 2 and passes, while 200, 198, 197 adds up to 3 and fails. Stopping at the
                // first bad pixel keeps the output short.
                ASSERT_LE(std::abs(p.r - p.g) + std::abs(p.g - p.b), 2)
                    << name << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(ArtTest, ARedCardIsRedInsideAnOffWhiteBorderAndTheBackIsNavy) {
    for (const float scale : {1.0F, 2.0F}) {
        const Bitmap card = redSeven(scale);
        // Points are given in card units from the top-left corner, scaled and then cut to a whole
        // pixel: 1.8 reads pixel 1 at scale 1 and pixel 3 at scale 2, both inside the border.
        const auto at = [&](float x, float y) {
            return card.at(static_cast<int>(x * scale), static_cast<int>(y * scale));
        };
        const Rgba8 field = at(12, 70);  // left of the centre oval
        EXPECT_GT(field.r, 170) << scale;
        EXPECT_LT(field.g, 70) << scale;
        EXPECT_LT(field.b, 70) << scale;
        // One point each on the left, top and right borders.
        for (const Rgba8 border : {at(1.8F, 73), at(50, 1.8F), at(98.2F, 100)}) {
            EXPECT_GT(border.r, 225) << scale;
            EXPECT_GT(border.g, 225) << scale;
            EXPECT_GT(border.b, 215) << scale;
            EXPECT_EQ(border.a, 255) << scale;
        }
        EXPECT_EQ(at(0.2F, 0.2F).a, 0) << "rounded corner, scale " << scale;
        // The corner index is white on the red field.
        const Rgba8 corner = at(15, 17);
        EXPECT_GT(corner.r, 200);
        EXPECT_GT(corner.g, 200);

        const Bitmap back = drawn("card/back", scale);
        const Rgba8 navy = back.at(static_cast<int>(22 * scale), static_cast<int>(30 * scale));
        EXPECT_LT(navy.r, 80);
        EXPECT_LT(navy.g, 100);
        // Blue must lead red and also pass 40 below, so neither a grey nor a near-black back
        // counts as navy.
        EXPECT_GT(navy.b, navy.r + 20);
        EXPECT_GT(navy.b, 40);
    }
}

TEST_F(ArtTest, WildQuartersShowTheFourSuitColours) {
    const Bitmap wild = drawn("card/wild", 2.0F);
    // Points are given at scale 1 and doubled for the scale-2 picture. 20 and 44 both lie 12 away
    // from 32, so the four samples are placed evenly around the point (32, 32).
    const auto at = [&](int x, int y) { return wild.at(x * 2, y * 2); };
    const Rgba8 topLeft = at(20, 20);
    const Rgba8 topRight = at(44, 20);
    const Rgba8 bottomLeft = at(20, 44);
    const Rgba8 bottomRight = at(44, 44);
    // Each quarter is judged by the gap between its channels, which leaves room to adjust the
    // exact shades.
    EXPECT_GT(topLeft.r, topLeft.g + 80);         // red
    EXPECT_GT(topRight.b, topRight.r + 80);       // blue
    EXPECT_GT(bottomLeft.r, bottomLeft.b + 120);  // yellow: red and green, no blue
    EXPECT_GT(bottomLeft.g, bottomLeft.b + 80);
    EXPECT_GT(bottomRight.g, bottomRight.r + 60);  // green
}

// Straight alpha: a translucent overlay keeps its own colour rather than a darkened one.
TEST_F(ArtTest, TranslucentPixelsKeepTheirColour) {
    const Bitmap dim = drawn("card/dim");
    const Rgba8 p = dim.at(50, 73);
    // 115 is about 45 percent of 255. Had the colour been multiplied by alpha, the blue 24 would
    // read about 11 and the red 10 about 5, both outside the tolerance of 3.
    EXPECT_NEAR(p.a, 115, 2);
    EXPECT_NEAR(p.r, 10, 3);
    EXPECT_NEAR(p.g, 13, 3);
    EXPECT_NEAR(p.b, 24, 3);
}

// The average gap per byte, alpha included, on a scale of 0 to 255. Both bitmaps must have the
// same size and not be empty: b is read with a's indexes, and the sum is divided by a's length.
double meanDifference(const Bitmap& a, const Bitmap& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        sum += std::abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i]));
    }
    return sum / static_cast<double>(a.pixels.size());
}

TEST_F(ArtTest, TheTwelveCharactersAreClearlyDifferent) {
    std::vector<Bitmap> avatars;
    for (int n = 1; n <= 12; ++n) {
        avatars.push_back(drawn("avatars/" + std::to_string(n)));
        // Round: the corners are clear, the middle is not.
        EXPECT_EQ(avatars.back().at(2, 2).a, 0) << n;
        EXPECT_EQ(avatars.back().at(48, 48).a, 255) << n;
    }
    // j starts after i, so each pair is compared once: 12 * 11 / 2 = 66 pairs.
    for (std::size_t i = 0; i < avatars.size(); ++i) {
        for (std::size_t j = i + 1; j < avatars.size(); ++j) {
            EXPECT_GT(meanDifference(avatars[i], avatars[j]), 20.0)
                << "avatars/" << i + 1 << " and avatars/" << j + 1 << " look alike";
        }
    }
}

TEST_F(ArtTest, EachColourHasItsOwnShape) {
    const std::vector<std::string> cues{"card/cue/red", "card/cue/green", "card/cue/blue",
                                        "card/cue/yellow", "card/cue/wild"};
    std::vector<Bitmap> shapes;
    for (const std::string& cue : cues) {
        // Drawn at three times the size so that an outline has enough pixels for the comparison.
        shapes.push_back(drawn(cue, 3.0F));
    }
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        for (std::size_t j = i + 1; j < shapes.size(); ++j) {
            // Compare the outlines (coverage), not the colours: the cues are all white.
            int differing = 0;
            int covered = 0;
            for (int y = 0; y < shapes[i].height; ++y) {
                for (int x = 0; x < shapes[i].width; ++x) {
                    const bool a = shapes[i].at(x, y).a > 128;
                    const bool b = shapes[j].at(x, y).a > 128;
                    differing += a != b ? 1 : 0;
                    // Counts pixels covered by either shape, so the clear ground around small cues
                    // does not dilute the result.
                    covered += a || b ? 1 : 0;
                }
            }
            // More than an eighth of the joint area must differ: with 800 covered pixels, at least
            // 101.
            EXPECT_GT(differing, covered / 8) << cues[i] << " and " << cues[j];
        }
    }
}

TEST_F(ArtTest, TheDoubleScaleIsTheSamePictureWithMoreDetail) {
    // Averaging each 2 x 2 block of the scale-2 picture gives nearly the scale-1 picture.
    for (const char* name : {"card/back", "avatars/5", "badge/skip"}) {
        const Bitmap one = drawn(name, 1.0F);
        const Bitmap two = drawn(name, 2.0F);
        double sum = 0.0;
        for (int y = 0; y < one.height; ++y) {
            for (int x = 0; x < one.width; ++x) {
                int a = 0;
                for (int k = 0; k < 4; ++k) {
                    // k runs through the block as (0,0), (1,0), (0,1), (1,1). Only alpha is
                    // compared, so this checks outlines and coverage, not colour.
                    a += two.at(x * 2 + k % 2, y * 2 + k / 2).a;
                }
                sum += std::abs(a / 4 - one.at(x, y).a);
            }
        }
        // The mean gap must stay below 6 of 255 levels. Edges are sampled differently at the two
        // scales, so an exact match cannot be asked for.
        EXPECT_LT(sum / (one.width * one.height), 6.0) << name;
    }
}

TEST_F(ArtTest, PngsAreWrittenOrTheFailureIsSaid) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kaz-art-test-" + std::to_string(::getpid()));
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folder.
    std::filesystem::create_directories(dir);
    std::string error;
    const std::string path = (dir / "back.png").string();
    ASSERT_TRUE(writePng(drawn("card/back"), path, error)) << error;
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    // A PNG file starts with an eight-byte signature whose second to fourth bytes are the letters
    // PNG.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    // writePng does not create folders, so a path below a missing one must fail and give a reason.
    EXPECT_FALSE(writePng(drawn("card/back"), (dir / "missing" / "x.png").string(), error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(dir);
}

TEST_F(ArtTest, TheContactSheetHoldsEveryPicture) {
    // The braces hold the section's title, the names to draw and the ready-made bitmaps.
    SheetSection all{"all", {}, {}};
    for (const SpriteInfo& sprite : book().catalogue()) {
        all.names.push_back(sprite.name);
    }
    // The stacked card has no name in the book, so it goes in as a finished bitmap.
    all.extra.push_back(redSeven(1.0F));
    const Bitmap sheet = contactSheet(book(), {all}, 1.0F);
    ASSERT_FALSE(sheet.empty());
    // The width is fixed, so more pictures make the sheet taller.
    EXPECT_EQ(sheet.width, 1900);
    // Neutral grey ground at the top-left corner.
    const Rgba8 ground = sheet.at(2, 2);
    EXPECT_EQ(ground.r, 0x6E);
    EXPECT_EQ(ground.a, 255);
    // Tall enough for every picture: the pictures' area, at least, fits in it.
    double area = 0.0;
    for (const SpriteInfo& sprite : book().catalogue()) {
        // Pictures longer than 420 on one side are counted as shrunk to that length: 1280 by 720
        // becomes 420 by about 236. Smaller ones are not enlarged.
        const double shrink = std::min(1.0, 420.0 / std::max(sprite.size.x, sprite.size.y));
        area += sprite.size.x * shrink * sprite.size.y * shrink;
    }
    // A lower bound only, since the space between pictures is not counted.
    EXPECT_GT(static_cast<double>(sheet.width) * sheet.height, area);
}

TEST(BitmapAccess, OutsideThePictureReadsTransparentAndWritesNothing) {
    Bitmap b(3, 2);
    b.set(1, 1, {1, 2, 3, 4});
    // Neither this nor the write at x = -1 may touch the array.
    b.set(5, 5, {9, 9, 9, 9});
    b.set(-1, 0, {9, 9, 9, 9});
    EXPECT_EQ(b.at(1, 1), (Rgba8{1, 2, 3, 4}));
    // Both coordinates need their own check: in a picture 3 wide, (3, 0) has the same array
    // position as (0, 1), so a check of the position alone would return a pixel of the next row.
    EXPECT_EQ(b.at(3, 0), Rgba8{});
    EXPECT_EQ(b.at(0, -1), Rgba8{});
    int nonZero = 0;
    for (const std::uint8_t v : b.pixels) {
        nonZero += v != 0 ? 1 : 0;
    }
    // The four bytes of the one valid write; a stray 9 from the refused writes would raise the
    // count.
    EXPECT_EQ(nonZero, 4);
}

}  // namespace
}  // namespace kaz
