// A page cannot start another app on the device: in the tab every app counts as not
// installed, as an id without a command does on the desktop.
#include <string>

#include "platform/App.h"
#include "platform/os/AppLauncher.h"

namespace kaz {

AppLauncher::~AppLauncher() = default;

bool AppLauncher::isInstalled(const std::string& /*packageId*/) const {
    return false;
}

bool AppLauncher::launch(const std::string& packageId) {
    mApp.log("launch: a browser page cannot start another app (", packageId, ")");
    return false;
}

}  // namespace kaz
