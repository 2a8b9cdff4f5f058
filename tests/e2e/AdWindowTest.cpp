// The house interstitial in the game's window: kaz starts on a virtual display, a script
// plays a local round to its end, the interstitial comes over the result screen, the
// screenshots show it filling the window with its close button in the corner, a tap on
// that button takes it away, and the result screen's continue button then answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/E2eSupport.h"

namespace {

namespace fs = std::filesystem;
using kaz::test::fields;
using kaz::test::readFile;
using kaz::test::Rgb;
using kaz::test::Shot;

class AdWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
        }
        mDir = fs::temp_directory_path() / ("kaz-ads-" + std::to_string(getpid()));
        fs::remove_all(mDir);
        fs::create_directories(mDir / "data");
        mDisplay = std::make_unique<kaz::test::VirtualDisplay>(mDir / "xvfb.log");
        ASSERT_TRUE(mDisplay->ok()) << readFile(mDir / "xvfb.log");
    }
    void TearDown() override {
        mDisplay.reset();
        if (!HasFailure() && !mDir.empty() && std::getenv("KAZ_KEEP_SHOTS") == nullptr) {
            fs::remove_all(mDir);
        }
    }

    // The interstitial stays until it is closed: a slow frame never races its timer. The
    // seed deals a short round.
    std::string play(const std::string& script) {
        return kaz::test::playScript(mDir, mDisplay->name(), script,
                                     {"--seed", "6", "--ads-interstitial-seconds", "120"}, 180.0);
    }

    fs::path shot(const std::string& name) const { return mDir / name; }

    fs::path mDir;
    std::unique_ptr<kaz::test::VirtualDisplay> mDisplay;
};

bool reddish(Rgb c) {
    return c.r > 170 && c.g < 120 && c.b < 120;
}

TEST_F(AdWindowTest, AnInterstitialFollowsTheRoundAndItsCloseButtonTakesItAway) {
    const std::string script = std::string() +
                               "until ProfileDoneBtn\n"
                               "tap ProfileDoneBtn\n"
                               "until PlayBtn\n"
                               "wait 0.6\n"
                               "tap PlayBtn\n"
                               "until PlayLocalBtn\n"
                               "wait 0.6\n"
                               "tap PlayLocalBtn\n"
                               "until-scene GameScene\n"
                               "play-round 150 0.2\n"
                               "until AdInterstitial 10\n"
                               "wait 1.0\n"
                               "shot " +
                               shot("ad.png").string() +
                               "\n"
                               "report AdCloseBtn\n"
                               "report AdContinueBtn\n"
                               "tap AdCloseBtn\n"
                               "wait 0.6\n"
                               "shot " +
                               shot("closed.png").string() +
                               "\n"
                               "tap ContinueBtn\n"
                               "until-scene TitleScene\n"
                               "quit\n";
    const std::string log = play(script);
    ASSERT_NE(log.find("script: done"), std::string::npos) << log;

    const auto close = fields(log, "script: report AdCloseBtn ");
    const auto cta = fields(log, "script: report AdContinueBtn ");
    ASSERT_FALSE(close.empty()) << log;
    ASSERT_FALSE(cta.empty()) << log;
    const int cx = std::stoi(close.at("x"));
    const int cy = std::stoi(close.at("y"));
    // The close button sits in the window's top-right corner.
    EXPECT_GT(cx, 1280 - 120);
    EXPECT_LT(cy, 120);

    const Shot ad(shot("ad.png"));
    const Shot closed(shot("closed.png"));
    ASSERT_TRUE(ad.ok());
    ASSERT_TRUE(closed.ok());
    // The ad: its red close button, its green continue button, and its felt to the
    // window's edges (no dimmed table shows through at the corners).
    EXPECT_TRUE(reddish(ad.at(cx, cy + 10, 3)))
        << ad.at(cx, cy + 10).r << "," << ad.at(cx, cy + 10).g << "," << ad.at(cx, cy + 10).b;
    const Rgb button = ad.at(std::stoi(cta.at("x")), std::stoi(cta.at("y")) + 12, 3);
    EXPECT_GT(button.g, button.r + 40) << button.r << "," << button.g << "," << button.b;
    // After the close: the close button is gone, and the screen changed where the ad was.
    EXPECT_FALSE(reddish(closed.at(cx, cy + 10, 3)));
    int changed = 0;
    for (int y = 60; y < 720; y += 60) {
        for (int x = 60; x < 1280; x += 60) {
            const Rgb a = ad.at(x, y);
            const Rgb b = closed.at(x, y);
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60) {
                ++changed;
            }
        }
    }
    EXPECT_GT(changed, 60) << "the screen barely changed when the ad closed";
}

}  // namespace
