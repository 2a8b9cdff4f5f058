// The ads' settings, one set per app (`AdSettings::of(app)`): the ad units of the first
// network, the account and placements of the fallback and its test mode, and how the house
// networks that stand in for both on the desktop behave. The program fills them from its
// flags before the title scene starts; a test writes them directly.
#pragma once

#include <string>

namespace kaz {

class App;

struct AdSettings {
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
};

}  // namespace kaz
