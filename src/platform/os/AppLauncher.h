// Starting another installed app, the desktop's way. A phone asks its package manager for
// an app by its package id; on the desktop the settings name a command per package id
// ([apps] launch = { "com.example.game" = "/usr/games/example --fullscreen" }). An id with
// a command whose program exists counts as installed; launching runs the command (split
// at spaces, no shell) without waiting for it. With no command configured (the default)
// nothing is installed. In the browser's tab nothing is installed either: a page cannot
// start another app.
#pragma once

#include <string>
#include <vector>

#include "platform/config/Settings.h"

namespace kaz {

class App;

struct AppLaunchSettings {
    static constexpr const char* GROUP = "apps";
    TextMap launch;  // package id -> command line
    static void declare(SettingGroup<AppLaunchSettings>& group);
};

class AppLauncher {
public:
    explicit AppLauncher(App& app) : mApp(app) {}
    AppLauncher(const AppLauncher&) = delete;
    AppLauncher& operator=(const AppLauncher&) = delete;
    ~AppLauncher();

    [[nodiscard]] static AppLauncher& of(App& app);

    // The command's words for the package id; empty when none is configured.
    [[nodiscard]] std::vector<std::string> command(const std::string& packageId) const;
    [[nodiscard]] bool isInstalled(const std::string& packageId) const;
    // Starts the app; true when its process started.
    bool launch(const std::string& packageId);
    // The ids started in this run, in order.
    [[nodiscard]] const std::vector<std::string>& launched() const { return mLaunched; }

private:
    App& mApp;
    std::vector<std::string> mLaunched;
    std::vector<int> mChildren;  // reaped when they end, at the latest when this goes
};

}  // namespace kaz
