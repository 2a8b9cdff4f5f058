#include "AdFlags.h"

#include <CLI/CLI.hpp>
#include <cstdint>

#include "data/PreferenceManager.h"
#include "platform/App.h"

namespace kaz {

void addAdFlags(CLI::App& cli, AdFlags& flags) {
    // Two flags of their own (one flag with a negated name shows as "--ads,--no-ads{false}").
    // Their callbacks run in this order, so that with both given --no-ads wins.
    cli.add_flag_callback(
        "--ads", [&flags] { flags.enabled = true; }, "show ads; kept for the next starts");
    cli.add_flag_callback(
        "--no-ads", [&flags] { flags.enabled = false; },
        "show no ads (wins over --ads); kept for the next starts");
}

void applyAdFlags(App& app, const AdFlags& flags) {
    if (flags.enabled) {
        PreferenceManager::setAdsEnabled(app, *flags.enabled);
    }
}

}  // namespace kaz
