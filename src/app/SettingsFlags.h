// The settings' flags on the command line: one per declared row ("--login-host"), with the
// row's help and default. After the command line is parsed, `apply` reads the settings
// file of the data folder into the app and then the flags given, so a flag wins.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/config/Settings.h"

namespace kaz {

class App;

class SettingsFlags {
public:
    // Adds the rows' flags to `cli`; `settings` must outlive this object.
    SettingsFlags(CLI::App& cli, const Settings& settings);

    // Reads `file` (a missing one is no problem) and the flags into the app; the file's
    // problems are logged and leave the defaults. False, with the reason, for a bad flag.
    bool apply(App& app, const std::filesystem::path& file, std::string& error) const;

private:
    const Settings& mSettings;
    std::vector<CLI::Option*> mOptions;  // one per row, in row order
    std::vector<std::vector<std::string>> mValues;
};

}  // namespace kaz
