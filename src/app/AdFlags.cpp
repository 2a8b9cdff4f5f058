#include "AdFlags.h"

#include <CLI/CLI.hpp>

#include "data/PreferenceManager.h"
#include "platform/App.h"

namespace kaz {

void addAdFlags(CLI::App& cli, AdFlags& flags) {
    AdSettings& s = flags.settings;
    cli.add_flag_function(
        "--ads,!--no-ads", [&flags](std::int64_t count) { flags.enabled = count > 0; },
        "show ads (--no-ads: show none); kept for the next starts");
    cli.add_option("--admob-banner", s.firstBannerId, "the first network's banner unit");
    cli.add_option("--admob-interstitial", s.firstInterstitialId,
                   "the first network's interstitial unit");
    cli.add_option("--inmobi-account", s.fallbackAccountId, "the fallback network's account");
    cli.add_option("--inmobi-banner", s.fallbackBannerId, "the fallback's banner placement");
    cli.add_option("--inmobi-interstitial", s.fallbackInterstitialId,
                   "the fallback's interstitial placement");
    cli.add_option("--inmobi-reward", s.fallbackRewardId,
                   "the fallback's rewarded-video placement");
    cli.add_option("--inmobi-test-mode", s.testMode,
                   "the fallback's test identifiers instead of the configured ones")
        ->default_str("true");
    cli.add_option("--admob-fill", s.firstFill,
                   "share of requests the first (house) network fills, 0 to 1")
        ->check(CLI::Range(0.0, 1.0));
    cli.add_option("--inmobi-fill", s.fallbackFill,
                   "share of requests the fallback (house) network fills, 0 to 1")
        ->check(CLI::Range(0.0, 1.0));
    cli.add_option("--ad-seconds", s.interstitialSeconds,
                   "seconds before a house interstitial closes by itself")
        ->check(CLI::PositiveNumber);
}

void applyAdFlags(App& app, const AdFlags& flags) {
    if (flags.enabled) {
        PreferenceManager::setAdsEnabled(app, *flags.enabled);
    }
    AdSettings::of(app) = flags.settings;
}

}  // namespace kaz
