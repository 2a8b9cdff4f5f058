// The ads' settings, one set per app (`AdSettings::of(app)`): the ad units of the first
// network, the account and placements of the fallback and its test mode, and how the house
// networks that stand in for both on the desktop behave. They are a group of the game's
// settings list ("[ads]" in the settings file, "--ads-..." flags); a test writes them
// directly.
#pragma once

#include <string>

#include "platform/config/Settings.h"

namespace kaz {

struct AdSettings {
    static constexpr const char* GROUP = "ads";

    // The first network's ad units (empty: not configured, every request fails). Its
    // rewarded video has no unit of its own.
    std::string firstBannerId;
    std::string firstInterstitialId;

    // The fallback network: its account and its placements (empty: that kind is off).
    std::string fallbackAccountId;
    std::string fallbackBannerId;
    std::string fallbackInterstitialId;
    std::string fallbackRewardId;
    // The fallback's fixed test identifiers replace the configured ones. On by default: a
    // desktop game has no placements of its own, and the house networks serve the test
    // ones.
    bool testMode = true;

    // How the house networks under the two names answer: the share of requests each fills
    // (0 never, 1 always) and how long a request takes.
    double firstFill = 1.0;
    double firstLoadSeconds = 1.0;
    double fallbackFill = 1.0;
    double fallbackLoadSeconds = 1.0;
    // A house interstitial closes by itself after this long; a house video runs this long
    // before it pays out.
    double interstitialSeconds = 5.0;
    double rewardedSeconds = 15.0;
    // What the first network's house video reports as its reward.
    double rewardAmount = 1000.0;

    [[nodiscard]] static AdSettings& of(App& app);

    static void declare(SettingGroup<AdSettings>& group) {
        group.text("admob_banner", &AdSettings::firstBannerId,
                   "the first network's (AdMob's) banner unit; none: its banners fail");
        group.text("admob_interstitial", &AdSettings::firstInterstitialId,
                   "the first network's interstitial unit; none: its interstitials fail");
        group.text("inmobi_account", &AdSettings::fallbackAccountId,
                   "the fallback network's (InMobi's) account, 32 hexadecimal digits");
        group.text("inmobi_banner", &AdSettings::fallbackBannerId,
                   "the fallback's banner placement; none: no fallback banner");
        group.text("inmobi_interstitial", &AdSettings::fallbackInterstitialId,
                   "the fallback's interstitial placement; none: no fallback interstitial");
        group.text("inmobi_reward", &AdSettings::fallbackRewardId,
                   "the fallback's rewarded-video placement; none: no fallback video");
        group.flag("inmobi_test_mode", &AdSettings::testMode,
                   "the fallback uses its test identifiers instead of the ones above");
        group.number("admob_fill", &AdSettings::firstFill,
                     "share of requests the first (house) network fills", 0.0, 1.0);
        group.number("admob_load_seconds", &AdSettings::firstLoadSeconds,
                     "how long a request to the first (house) network takes", 0.0, 60.0);
        group.number("inmobi_fill", &AdSettings::fallbackFill,
                     "share of requests the fallback (house) network fills", 0.0, 1.0);
        group.number("inmobi_load_seconds", &AdSettings::fallbackLoadSeconds,
                     "how long a request to the fallback (house) network takes", 0.0, 60.0);
        group.number("interstitial_seconds", &AdSettings::interstitialSeconds,
                     "seconds before a house interstitial closes by itself", 1.0, 600.0);
        group.number("rewarded_seconds", &AdSettings::rewardedSeconds,
                     "seconds a house video runs before it pays out", 1.0, 600.0);
        group.number("reward_amount", &AdSettings::rewardAmount,
                     "the reward the first network's house video reports", 0.0, 1000000.0);
    }
};

}  // namespace kaz
