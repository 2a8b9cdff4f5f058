/*
 * Takes --ads or --no-ads into an optional switch during parsing, then writes it to the
 * preferences only if one was given.
 */
#include "AdFlags.h"

#include <CLI/CLI.hpp>
#include <cstdint>

#include "data/PreferenceManager.h"
#include "platform/App.h"

namespace kaz {

void addAdFlags(CLI::App& cli, AdFlags& flags) {
    // The callback holds `flags` by reference, so it must outlive the parsing.
    cli.add_flag_function(
        "--ads,!--no-ads", [&flags](std::int64_t count) { flags.enabled = count > 0; },
        "show ads (--no-ads: show none); kept for the next starts");
}

void applyAdFlags(App& app, const AdFlags& flags) {
    if (flags.enabled) {
        PreferenceManager::setAdsEnabled(app, *flags.enabled);
    }
}

}  // namespace kaz
