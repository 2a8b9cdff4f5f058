/*
 * Ties each declared setting to a command-line option and later writes the results into the app.
 * The constructor has to run before the command line is parsed, and apply after it. Rows, options
 * and value lists share one index, which is how apply finds a flag's row again.
 */
#include "SettingsFlags.h"

#include "platform/App.h"

namespace kaz {

// The value lists get their full size here because the parser keeps a reference to each element;
// growing the vector later would leave those references dangling.
SettingsFlags::SettingsFlags(CLI::App& cli, const Settings& settings)
    : mSettings(settings), mValues(settings.rows().size()) {
    const std::vector<SettingRow>& rows = settings.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SettingRow& row = rows[i];
        std::string help = row.help + " [" + row.path() + ", default " + row.defaultText + "]";
        CLI::Option* option = cli.add_option(row.flag(), mValues[i], help)->group("Settings");
        switch (row.kind) {
            case SettingKind::Flag:
                option->expected(0, 1)->type_name("[true|false]");
                break;
            case SettingKind::TextMap:
                // One value for each use of the flag, so several entries need it repeated.
                option->type_name("ID=VALUE")->allow_extra_args(false);
                break;
            default:
                option->expected(1)->type_name(row.kind == SettingKind::Text ? "TEXT" : "NUMBER");
                break;
        }
        mOptions.push_back(option);
    }
}

bool SettingsFlags::apply(App& app, const std::filesystem::path& file, std::string& error) const {
    std::vector<std::string> problems;
    mSettings.readFile(app, file, problems);
    for (const std::string& problem : problems) {
        app.log("settings: ", problem, "; that line is left out");
    }
    const std::vector<SettingRow>& rows = mSettings.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A flag that was not given must not touch the value read from the file.
        if (mOptions[i]->count() == 0) {
            continue;
        }
        std::vector<std::string> given = mValues[i];
        if (given.empty()) {
            given.emplace_back();  // a flag without a value: true
        }
        for (const std::string& value : given) {
            // Stops at the first bad value; flags of earlier rows are already in the app by then.
            if (!mSettings.set(app, rows[i], value, error)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace kaz
