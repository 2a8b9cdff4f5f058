// The ads' flags: --no-ads stores ads off over the first launch's "on", --ads turns them on
// again, no flag leaves the stored choice; the ads' rows of the settings list fill the ad
// settings from the file and the flags.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ads/AdSettings.h"
#include "app/AdFlags.h"
#include "app/SettingsFlags.h"
#include "data/PreferenceManager.h"
#include "platform/App.h"
#include "store/TempFolder.h"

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
    for (const auto& both : {std::vector<std::string>{"--ads", "--no-ads"},
                             std::vector<std::string>{"--no-ads", "--ads"}}) {
        run.start({"--ads"});
        run.start(both);
        EXPECT_FALSE(PreferenceManager::adsEnabled(*run.app)) << both.front();
    }
}

TEST(AdFlags, TheAdSettingsComeFromTheFileAndTheFlagsOfTheSettingsList) {
    testing::TempFolder folder;
    const auto file = folder.path() / Settings::FILE_NAME;
    std::ofstream(file) << "[ads]\nadmob_interstitial = \"ca-app-pub-1/2\"\n"
                           "inmobi_test_mode = false\nadmob_fill = 0.25\n";
    Settings settings;
    settings.declare<AdSettings>();
    GameStart run;
    CLI::App cli("test", "kaz");
    const SettingsFlags flags(cli, settings);
    cli.parse(std::vector<std::string>{"8", "--ads-interstitial-seconds", "0", "--ads-admob-fill"});
    std::string error;
    ASSERT_TRUE(flags.apply(*run.app, file, error)) << error;
    const AdSettings& values = AdSettings::of(*run.app);
    EXPECT_EQ(values.firstInterstitialId, "ca-app-pub-1/2");
    EXPECT_FALSE(values.testMode);
    EXPECT_EQ(values.firstFill, 0.0);  // the flag wins over the file
    EXPECT_EQ(values.fallbackFill, 1.0);
    EXPECT_EQ(values.interstitialSeconds, 8.0);
    EXPECT_TRUE(values.firstBannerId.empty());

    // A fill outside 0 to 1 is refused and the setting keeps its value.
    GameStart other;
    CLI::App cli2("test", "kaz");
    const SettingsFlags flags2(cli2, settings);
    cli2.parse(std::vector<std::string>{"2", "--ads-inmobi-fill"});
    EXPECT_FALSE(flags2.apply(*other.app, folder.path() / "missing.toml", error));
    EXPECT_EQ(AdSettings::of(*other.app).fallbackFill, 1.0);
}

}  // namespace
}  // namespace kaz
