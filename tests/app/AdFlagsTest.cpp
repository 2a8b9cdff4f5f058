// The ads' flags: --no-ads stores ads off over the first launch's "on", --ads turns them on
// again, no flag leaves the stored choice, and the other flags reach the ad settings.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ads/AdSettings.h"
#include "app/AdFlags.h"
#include "data/PreferenceManager.h"
#include "platform/App.h"

namespace kaz {
namespace {

struct GameStart {
    std::unique_ptr<App> app = App::headless(1);
    GameStart() {
        PreferenceManager::useMemoryStore(*app);
        PreferenceManager::SetupGamePreferenceOnFirstLaunch(*app);
    }
    void start(std::vector<std::string> args) {
        CLI::App cli;
        AdFlags flags;
        addAdFlags(cli, flags);
        std::reverse(args.begin(), args.end());
        cli.parse(args);
        applyAdFlags(*app, flags);
    }
};

TEST(AdFlags, NoAdsIsStoredAndAdsUndoesIt) {
    GameStart run;
    ASSERT_TRUE(PreferenceManager::adsEnabled(*run.app));
    run.start({"--no-ads"});
    EXPECT_FALSE(PreferenceManager::adsEnabled(*run.app));
    run.start({});
    EXPECT_FALSE(PreferenceManager::adsEnabled(*run.app));
    run.start({"--ads"});
    EXPECT_TRUE(PreferenceManager::adsEnabled(*run.app));
}

TEST(AdFlags, TheOtherFlagsFillTheAdSettings) {
    GameStart run;
    run.start({"--admob-interstitial", "ca-app-pub-1/2", "--inmobi-test-mode", "false",
               "--inmobi-interstitial", "1234567890123", "--admob-fill", "0", "--ad-seconds", "8"});
    const AdSettings& settings = AdSettings::of(*run.app);
    EXPECT_EQ(settings.firstInterstitialId, "ca-app-pub-1/2");
    EXPECT_FALSE(settings.testMode);
    EXPECT_EQ(settings.fallbackInterstitialId, "1234567890123");
    EXPECT_EQ(settings.firstFill, 0.0);
    EXPECT_EQ(settings.fallbackFill, 1.0);
    EXPECT_EQ(settings.interstitialSeconds, 8.0);
    CLI::App cli;
    AdFlags flags;
    addAdFlags(cli, flags);
    EXPECT_THROW(cli.parse(std::vector<std::string>{"2", "--inmobi-fill"}), CLI::ValidationError);
}

}  // namespace
}  // namespace kaz
