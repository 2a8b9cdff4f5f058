#include "platform/os/AppLauncher.h"

#include <sstream>

#include "platform/App.h"

namespace kaz {

void AppLaunchSettings::declare(SettingGroup<AppLaunchSettings>& group) {
    group.textMap("launch", &AppLaunchSettings::launch,
                  "the command that starts another app, by its package id (ID=COMMAND); an "
                  "app without one counts as not installed");
}

AppLauncher& AppLauncher::of(App& app) {
    return app.global<AppLauncher>();
}

std::vector<std::string> AppLauncher::command(const std::string& packageId) const {
    const TextMap& commands = mApp.global<AppLaunchSettings>().launch;
    auto it = commands.find(packageId);
    std::vector<std::string> words;
    if (it == commands.end()) {
        return words;
    }
    std::istringstream line(it->second);
    std::string word;
    // Quotes have no meaning here: a command of game --name "A B" gives four words, the last two
    // being "A and B".
    while (line >> word) {
        words.push_back(word);
    }
    return words;
}

}  // namespace kaz
