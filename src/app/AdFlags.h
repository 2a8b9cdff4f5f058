// The ads' flags of kaz: --no-ads (and --ads) store whether ads show, the others fill the
// app's ad settings for this run (the first network's units, the fallback's account,
// placements and test mode, the house networks' fill rates).
#pragma once

#include <optional>

#include "ads/AdSettings.h"

namespace CLI {
class App;
}

namespace kaz {

class App;

struct AdFlags {
    std::optional<bool> enabled;  // --ads / --no-ads; none: as stored
    AdSettings settings;
};

void addAdFlags(CLI::App& cli, AdFlags& flags);
// After the preferences' first-launch set-up: stores --ads/--no-ads and installs the
// settings.
void applyAdFlags(App& app, const AdFlags& flags);

}  // namespace kaz
