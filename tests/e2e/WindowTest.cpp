// The game in its window, end to end: kaz starts on a virtual display (Xvfb) with an
// empty data folder, a script plays the first launch's profile screen, the title and a
// local game as a person would (taps through the window's own event queue), and the
// screenshots it takes are checked for what a person would see.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/E2eSupport.h"
#include "platform/Canvas.h"
#include "platform/render/art/ArtBook.h"

namespace {

namespace fs = std::filesystem;
using kaz::test::fields;
using kaz::test::readFile;
using kaz::test::Rgb;
using kaz::test::Shot;

int brightness(Rgb c) {
    return c.r + c.g + c.b;
}
int distance(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// The suit (0 red, 1 green, 2 blue, 3 yellow) whose tint has the nearest hue, judged on
// colours scaled to the same brightness, since the card's field shades its tint.
int suitOf(Rgb c) {
    const Rgb tints[4] = {{244, 58, 58}, {21, 169, 21}, {59, 85, 244}, {255, 198, 0}};
    const auto norm = [](Rgb x) {
        const double m = std::max({x.r, x.g, x.b, 1});
        return std::array<double, 3>{x.r / m, x.g / m, x.b / m};
    };
    int best = -1;
    double bestDistance = 1e9;
    for (int i = 0; i < 4; ++i) {
        const auto a = norm(c);
        const auto b = norm(tints[i]);
        const double d = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

Rgb parseColour(const std::string& text) {
    Rgb c;
    std::sscanf(text.c_str(), "%d,%d,%d", &c.r, &c.g, &c.b);
    return c;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
        }
        mDir = fs::temp_directory_path() / ("kaz-window-" + std::to_string(getpid()));
        fs::remove_all(mDir);
        fs::create_directories(mDir / "data");
        startDisplay();
    }
    void TearDown() override {
        mDisplay.reset();
        if (!HasFailure() && !mDir.empty()) {
            fs::remove_all(mDir);
        }
    }

    void startDisplay() {
        mDisplay = std::make_unique<kaz::test::VirtualDisplay>(mDir / "xvfb.log");
        ASSERT_TRUE(mDisplay->ok()) << readFile(mDir / "xvfb.log");
        mDisplayName = mDisplay->name();
    }

    // Runs kaz with the script; its log.
    std::string play(const std::string& script) {
        return kaz::test::playScript(mDir, mDisplayName, script, {"--seed", "3"}, 120.0);
    }

    fs::path shot(const std::string& name) const { return mDir / name; }

    fs::path mDir;
    std::unique_ptr<kaz::test::VirtualDisplay> mDisplay;
    std::string mDisplayName;
};

TEST_F(WindowTest, FirstLaunchTitleLocalGameCardAndQuitDialog) {
    const std::string script = std::string() +
                               "until ProfileDoneBtn\n"
                               "wait 0.6\n"
                               "shot " +
                               shot("profile.png").string() +
                               "\n"
                               // The strip of avatars scrolls under a drag.
                               "drag AvatarStrip -420 0\n"
                               "wait 1.2\n"
                               "tap Avatar9\n"
                               "wait 0.3\n"
                               "report ProfilePreview\n"
                               "tap ProfileDoneBtn\n"
                               "until PlayBtn\n"
                               "wait 0.6\n"
                               "tap PlayBtn\n"  // the avatar is the profile screen's
                               "until PlayLocalBtn\n"
                               "wait 0.6\n"
                               "tap PlayLocalBtn\n"
                               "until-scene GameScene\n"
                               "tap-lit 40\n"
                               "wait 1.5\n"
                               "shot " +
                               shot("played.png").string() +
                               "\n"
                               "report-open-card\n"
                               "report ColorLayer\n"
                               "key Escape\n"
                               "wait 1.0\n"
                               "shot " +
                               shot("quit.png").string() +
                               "\n"
                               "report QuitDlg\n"
                               "quit\n";
    const std::string log = play(script);
    ASSERT_NE(log.find("script: done"), std::string::npos) << log;

    // The avatar reached by dragging the strip became the profile's picture.
    const auto preview = fields(log, "script: report ProfilePreview ");
    ASSERT_FALSE(preview.empty()) << log;
    EXPECT_EQ(preview.at("sprite"), "avatars/9");

    // The table's felt, as the art draws it, under its colour layer.
    // The table logs the felt it chose on a line of its own.
    std::string felt;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line == "BG1" || line == "BG2" || line == "BG3") {
            felt = line;
        }
    }
    ASSERT_FALSE(felt.empty()) << log;
    const kaz::ArtBook book;
    const kaz::DrawnSprite background = book.draw(felt, 1.0F);
    ASSERT_TRUE(background.ok()) << background.error;

    const auto layer = fields(log, "script: report ColorLayer ");
    const auto open = fields(log, "script: open-card ");
    ASSERT_FALSE(layer.empty()) << log;
    ASSERT_FALSE(open.empty()) << log;
    const Rgb tint = parseColour(layer.at("color"));
    int alpha = 255;
    std::sscanf(layer.at("color").c_str(), "%*d,%*d,%*d,%d", &alpha);

    const Shot played(shot("played.png"));
    ASSERT_TRUE(played.ok());
    ASSERT_EQ(played.width(), kaz::Canvas::WIDTH);

    // Empty felt between the seats shows the layer's picture, tinted by the layer, over the
    // felt.
    const kaz::DrawnSprite layerPicture =
        book.drawForNode("table/color_layer", kaz::Canvas::SIZE, 1.0F);
    ASSERT_TRUE(layerPicture.ok()) << layerPicture.error;
    for (const auto& [x, y] : {std::pair{300, 560}, std::pair{960, 200}, std::pair{1000, 620}}) {
        const kaz::Rgba8 base = background.bitmap.at(x, y);
        const kaz::Rgba8 over = layerPicture.bitmap.at(x, y);
        const int a = over.a * alpha / 255;
        const auto mix = [a](int under, int picture, int tinted) {
            return (picture * tinted / 255 * a + under * (255 - a)) / 255;
        };
        const Rgb expected{mix(base.r, over.r, tint.r), mix(base.g, over.g, tint.g),
                           mix(base.b, over.b, tint.b)};
        EXPECT_LE(distance(played.at(x, y), expected), 36)
            << "felt at " << x << "," << y << " is " << played.at(x, y).r << ","
            << played.at(x, y).g << "," << played.at(x, y).b << ", expected " << expected.r << ","
            << expected.g << "," << expected.b;
    }

    // The card just played lies on the discard pile: its rim off-white, its field of its
    // colour.
    const int suit = std::stoi(open.at("color"));
    ASSERT_GE(suit, 0);
    ASSERT_LE(suit, 3) << "the script plays a coloured card when it has one";
    const Rgb rim = played.at(std::stoi(open.at("bx")), std::stoi(open.at("by")), 0);
    EXPECT_GT(std::min({rim.r, rim.g, rim.b}), 180)
        << "rim " << rim.r << "," << rim.g << "," << rim.b;
    const Rgb field = played.at(std::stoi(open.at("fx")), std::stoi(open.at("fy")));
    EXPECT_EQ(suitOf(field), suit) << "field " << field.r << "," << field.g << "," << field.b;

    // The back key's quit dialog: its navy panel in the middle, the table dimmed around it.
    const auto dialog = fields(log, "script: report QuitDlg ");
    ASSERT_FALSE(dialog.empty()) << log;
    EXPECT_EQ(dialog.at("active"), "1");
    const Shot quit(shot("quit.png"));
    ASSERT_TRUE(quit.ok());
    const Rgb panel = quit.at(640, 350);
    EXPECT_GT(panel.b, panel.r + 20) << "panel " << panel.r << "," << panel.g << "," << panel.b;
    for (const auto& [x, y] : {std::pair{300, 560}, std::pair{960, 200}}) {
        EXPECT_LT(brightness(quit.at(x, y)) * 10, brightness(played.at(x, y)) * 8)
            << "the table around the dialog is not dimmed at " << x << "," << y;
    }
}

}  // namespace
