// The settings of the services around the game: where the redirect file and the game
// server's scripts are, the store's host, and the test mode.
#pragma once

#include <string>

#include "platform/config/Settings.h"

namespace kaz {

struct ServiceSettings {
    static constexpr const char* GROUP = "services";
    std::string redirectUrl;  // the redirect file; none: no check is made
    std::string storeHost = "https://play.google.com";
    std::string scriptUrl;         // the game server's script the web client's test asks
    std::string profileScriptUrl;  // the script it then sends a test profile to
    bool testMode = false;

    static void declare(SettingGroup<ServiceSettings>& group) {
        group.text("redirect_url", &ServiceSettings::redirectUrl,
                   "the redirect file (JSON) read once per run at the title; none: no check");
        group.text("store_host", &ServiceSettings::storeHost,
                   "the app store whose details page the redirect dialog opens");
        group.text("script_url", &ServiceSettings::scriptUrl,
                   "the game server's script that the web client's test asks for players");
        group.text("profile_script_url", &ServiceSettings::profileScriptUrl,
                   "the game server's script that the web client's test sends a profile to");
        group.flag("test_mode", &ServiceSettings::testMode,
                   "test mode: the web client's test runs at the title against the scripts");
    }
};

// Declares every settings group of the platform and the services (the ads add theirs).
void declareServiceSettings(Settings& settings);

}  // namespace kaz
