// The ads' switch on kaz's command line: --no-ads stores that no ad shows, --ads that ads
// show again. The ads' settings are rows of the settings list ("--ads-..." flags).
#pragma once

#include <optional>

namespace CLI {
class App;
}

namespace kaz {

class App;

struct AdFlags {
    std::optional<bool> enabled;  // --ads / --no-ads; none: as stored
};

void addAdFlags(CLI::App& cli, AdFlags& flags);
// After the preferences' first-launch set-up: stores --ads or --no-ads.
void applyAdFlags(App& app, const AdFlags& flags);

}  // namespace kaz
