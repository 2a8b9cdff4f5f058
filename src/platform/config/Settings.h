// The game's settings in one declared list. Each group of settings is a plain struct whose
// member initialisers are the defaults; the struct names its group and declares its rows:
//
//     struct LoginSettings {
//         static constexpr const char* GROUP = "login";
//         std::string host;
//         double pollSeconds = 5.0;
//         static void declare(SettingGroup<LoginSettings>& g) {
//             g.text("host", &LoginSettings::host, "the device-login host, https://HOST");
//             g.number("poll_seconds", &LoginSettings::pollSeconds, "...", 1.0, 60.0);
//         }
//     };
//     settings.declare<LoginSettings>();   // one line per group
//
// The list makes the settings file's keys ("[login]" then "host = ..."), the command
// line's flags ("--login-host"), their help and the defaults shown in it. The values live
// in the app (`app.global<LoginSettings>()`), where the code that uses them reads them.
// The file is read first, then the flags, so a flag wins over the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/App.h"

namespace kaz {

enum class SettingKind : std::uint8_t {
    Text,     // a string
    Integer,  // a whole number within [min, max]
    Number,   // a decimal number within [min, max]
    Flag,     // true or false
    TextMap,  // a table of strings by name (a flag gives one entry as NAME=VALUE)
};

using TextMap = std::map<std::string, std::string>;
using SettingValue = std::variant<std::string, std::int64_t, double, bool, TextMap>;

struct SettingRow {
    std::string group;
    std::string key;
    SettingKind kind = SettingKind::Text;
    std::string help;
    double min = 0.0;
    double max = 0.0;
    std::string defaultText;    // the default as the help shows it
    SettingValue defaultValue;  // the default itself, as a file line writes it
    // Writes a value of the row's kind into the app; the value is checked already.
    std::function<void(App&, const SettingValue&)> write;
    std::function<SettingValue(App&)> read;

    // "login.host"
    [[nodiscard]] std::string path() const { return group + "." + key; }
    // "--login-host"
    [[nodiscard]] std::string flag() const;
    // Reads a flag's text as the row's kind; false with the reason in `error`. A text map
    // entry is NAME=VALUE and adds to (or replaces one of) the entries already there.
    bool parse(std::string_view text, SettingValue& value, std::string& error) const;
    // Checks the range of a number.
    bool check(const SettingValue& value, std::string& error) const;
};

// A number or a table as the help shows it.
[[nodiscard]] std::string settingNumberText(double value);
[[nodiscard]] std::string settingMapText(const TextMap& map);

template <class T>
class SettingGroup {
public:
    explicit SettingGroup(std::vector<SettingRow>& rows) : mRows(rows) {}

    void text(std::string key, std::string T::*member, std::string help) {
        add(std::move(key), SettingKind::Text, std::move(help), 0, 0, member,
            [](const std::string& v) { return v.empty() ? std::string("(none)") : v; });
    }
    void integer(std::string key, std::int64_t T::*member, std::string help, std::int64_t min,
                 std::int64_t max) {
        add(std::move(key), SettingKind::Integer, std::move(help), static_cast<double>(min),
            static_cast<double>(max), member, [](std::int64_t v) { return std::to_string(v); });
    }
    void number(std::string key, double T::*member, std::string help, double min, double max) {
        add(std::move(key), SettingKind::Number, std::move(help), min, max, member,
            [](double v) { return settingNumberText(v); });
    }
    void flag(std::string key, bool T::*member, std::string help) {
        add(std::move(key), SettingKind::Flag, std::move(help), 0, 0, member,
            [](bool v) { return std::string(v ? "true" : "false"); });
    }
    void textMap(std::string key, TextMap T::*member, std::string help) {
        add(std::move(key), SettingKind::TextMap, std::move(help), 0, 0, member,
            [](const TextMap& v) { return v.empty() ? std::string("(none)") : settingMapText(v); });
    }

private:
    template <class V, class Show>
    void add(std::string key, SettingKind kind, std::string help, double min, double max,
             V T::*member, Show show);

    std::vector<SettingRow>& mRows;
};

// The list of every declared row, and reading values into an app.
class Settings {
public:
    // The settings file's name in the data folder.
    static constexpr const char* FILE_NAME = "settings.toml";

    template <class T>
    void declare() {
        SettingGroup<T> group(mRows);
        T::declare(group);
    }

    [[nodiscard]] const std::vector<SettingRow>& rows() const { return mRows; }
    [[nodiscard]] const SettingRow* find(std::string_view path) const;

    // Reads TOML text into the app. Every problem (a syntax error, an unknown key, a value
    // of the wrong kind or out of range) gives one line in `problems`; the rows it names
    // keep the value they had. True when there was none.
    bool readText(App& app, std::string_view text, std::string_view origin,
                  std::vector<std::string>& problems) const;
    // The same for a file; a file that does not exist is no problem.
    bool readFile(App& app, const std::filesystem::path& file,
                  std::vector<std::string>& problems) const;
    // One value by its row from a flag's text; false with the reason.
    bool set(App& app, const SettingRow& row, std::string_view text, std::string& error) const;

    // A settings file with every row commented out at its default, for the player to edit.
    [[nodiscard]] std::string sampleFile() const;

private:
    std::vector<SettingRow> mRows;
};

// --- template definitions --------------------------------------------------------------

template <class T>
template <class V, class Show>
void SettingGroup<T>::add(std::string key, SettingKind kind, std::string help, double min,
                          double max, V T::*member, Show show) {
    SettingRow row;
    row.group = T::GROUP;
    row.key = std::move(key);
    row.kind = kind;
    row.help = std::move(help);
    row.min = min;
    row.max = max;
    row.defaultText = show(T{}.*member);
    row.defaultValue = SettingValue(T{}.*member);
    row.write = [member](App& app, const SettingValue& value) {
        T& values = app.global<T>();
        values.*member = std::get<V>(value);
    };
    row.read = [member](App& app) { return SettingValue(app.global<T>().*member); };
    mRows.push_back(std::move(row));
}

}  // namespace kaz
