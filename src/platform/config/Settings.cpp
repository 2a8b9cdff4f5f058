#include "platform/config/Settings.h"

#include <toml++/toml.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace kaz {

namespace {

// Worded to follow "wants " in the message `readText` builds for a value of the wrong kind.
std::string kindName(SettingKind kind) {
    switch (kind) {
        case SettingKind::Text:
            return "text";
        case SettingKind::Integer:
            return "a whole number";
        case SettingKind::Number:
            return "a number";
        case SettingKind::Flag:
            return "true or false";
        case SettingKind::TextMap:
            return "a table of texts";
    }
    return "?";
}

// A TOML value as the row's kind; false when it is of another kind.
bool fromToml(const SettingRow& row, const toml::node& node, SettingValue& value) {
    switch (row.kind) {
        case SettingKind::Text:
            // `value_exact` converts nothing, so `host = 5` is refused rather than read as the
            // text "5".
            if (auto v = node.value_exact<std::string>()) {
                value = *v;
                return true;
            }
            return false;
        case SettingKind::Integer:
            if (auto v = node.value_exact<std::int64_t>()) {
                value = *v;
                return true;
            }
            return false;
        case SettingKind::Number:
            // Whole numbers are accepted too, so `poll_seconds = 5` works like 5.0. The variant
            // must end up holding a double, because the row's `write` takes it out with
            // `std::get<double>`.
            if (node.is_integer() || node.is_floating_point()) {
                value = node.value<double>().value_or(0.0);
                return true;
            }
            return false;
        case SettingKind::Flag:
            if (auto v = node.value_exact<bool>()) {
                value = *v;
                return true;
            }
            return false;
        case SettingKind::TextMap: {
            const toml::table* table = node.as_table();
            if (table == nullptr) {
                return false;
            }
            // Built aside so that one entry that isn't text refuses the table and leaves `value`
            // alone. A table from the file replaces the whole map in the app, unlike a flag's
            // entry, which joins it.
            TextMap map;
            for (const auto& [name, entry] : *table) {
                auto text = entry.value_exact<std::string>();
                if (!text) {
                    return false;
                }
                map[std::string(name.str())] = *text;
            }
            value = std::move(map);
            return true;
        }
    }
    return false;
}

std::string tomlQuoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

// `std::to_string` gives six decimals, so 5.0 goes from "5.000000" to "5." to "5". Stripping stops
// at the point, which keeps the zeros of 100.
std::string settingNumberText(double value) {
    std::string text = std::to_string(value);
    while (text.size() > 1 && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

std::string settingMapText(const TextMap& map) {
    std::string text;
    for (const auto& [name, value] : map) {
        if (!text.empty()) {
            text += ", ";
        }
        text.append(name).append("=").append(value);
    }
    return text;
}

std::string SettingRow::flag() const {
    std::string name = "--" + group + "-" + key;
    for (char& c : name) {
        if (c == '_') {
            c = '-';
        }
    }
    return name;
}

bool SettingRow::check(const SettingValue& value, std::string& error) const {
    double number = 0.0;
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        number = static_cast<double>(*i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        number = *d;
    } else {
        return true;
    }
    if (!std::isfinite(number) || number < min || number > max) {
        error =
            path() + " must lie from " + settingNumberText(min) + " to " + settingNumberText(max);
        return false;
    }
    return true;
}

bool SettingRow::parse(std::string_view text, SettingValue& value, std::string& error) const {
    const std::string copy(text);
    switch (kind) {
        case SettingKind::Text:
            value = copy;
            return true;
        case SettingKind::Integer: {
            std::int64_t v = 0;
            const auto [end, ec] = std::from_chars(copy.data(), copy.data() + copy.size(), v);
            // `from_chars` stops at the first character it can't use, so the end test refuses
            // "12abc"; a number too large for 64 bits comes back in `ec`.
            if (ec != std::errc() || end != copy.data() + copy.size() || copy.empty()) {
                error = path() + " wants a whole number, not \"" + copy + "\"";
                return false;
            }
            value = v;
            return check(value, error);
        }
        case SettingKind::Number: {
            std::istringstream in(copy);
            double v = 0.0;
            // Reading "1.5" runs into the end of the text and sets eof, while "1.5x" or a trailing
            // space stops short of it and is refused.
            if (!(in >> v) || !in.eof()) {
                error = path() + " wants a number, not \"" + copy + "\"";
                return false;
            }
            value = v;
            return check(value, error);
        }
        case SettingKind::Flag:
            // Empty text means true, so a flag passed on without a value switches the setting on.
            if (copy == "true" || copy == "1" || copy == "yes" || copy.empty()) {
                value = true;
                return true;
            }
            if (copy == "false" || copy == "0" || copy == "no") {
                value = false;
                return true;
            }
            error = path() + " wants true or false, not \"" + copy + "\"";
            return false;
        case SettingKind::TextMap: {
            // Splits at the first '=', so "a=b=c" gives a the value "b=c". An empty value is
            // allowed, an empty name is not.
            const auto eq = copy.find('=');
            if (eq == std::string::npos || eq == 0) {
                error = path() + " wants NAME=VALUE, not \"" + copy + "\"";
                return false;
            }
            TextMap map;
            if (auto* old = std::get_if<TextMap>(&value)) {
                map = std::move(*old);
            }
            map[copy.substr(0, eq)] = copy.substr(eq + 1);
            value = std::move(map);
            return true;
        }
    }
    return false;
}

// The pointer leads into `mRows`, so a later `declare` may invalidate it.
const SettingRow* Settings::find(std::string_view path) const {
    for (const SettingRow& row : mRows) {
        if (row.path() == path) {
            return &row;
        }
    }
    return nullptr;
}

bool Settings::readText(App& app, std::string_view text, std::string_view origin,
                        std::vector<std::string>& problems) const {
    const std::size_t before = problems.size();
    toml::table root;
    try {
        root = toml::parse(text, origin);
    } catch (const toml::parse_error& error) {
        std::ostringstream line;
        line << origin << ":" << error.source().begin.line << ": " << error.description();
        problems.push_back(line.str());
        return false;
    }
    for (const auto& [groupName, groupNode] : root) {
        const toml::table* group = groupNode.as_table();
        if (group == nullptr) {
            problems.push_back(std::string(origin) + ": " + std::string(groupName.str()) +
                               " is not a [group] of settings");
            continue;
        }
        for (const auto& [key, node] : *group) {
            const std::string path = std::string(groupName.str()) + "." + std::string(key.str());
            const SettingRow* row = find(path);
            if (row == nullptr) {
                problems.push_back(std::string(origin) + ": unknown setting " + path);
                continue;
            }
            SettingValue value;
            std::string error;
            if (!fromToml(*row, node, value)) {
                problems.push_back(std::string(origin) + ": " + path + " wants " +
                                   kindName(row->kind));
                continue;
            }
            if (!row->check(value, error)) {
                problems.push_back(std::string(origin) + ": " + error);
                continue;
            }
            row->write(app, value);
        }
    }
    return problems.size() == before;
}

bool Settings::readFile(App& app, const std::filesystem::path& file,
                        std::vector<std::string>& problems) const {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return true;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        problems.push_back(file.string() + ": cannot be read");
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return readText(app, text.str(), file.string(), problems);
}

bool Settings::set(App& app, const SettingRow& row, std::string_view text,
                   std::string& error) const {
    // A text map entry is merged into this copy of the current map; the other kinds overwrite it.
    // The app changes only after `parse` has succeeded.
    SettingValue value = row.read(app);
    if (!row.parse(text, value, error)) {
        return false;
    }
    row.write(app, value);
    return true;
}

std::string Settings::sampleFile() const {
    std::string out = "# kaz settings; a flag of the same name wins over a line here.\n";
    std::string group;
    for (const SettingRow& row : mRows) {
        if (row.group != group) {
            group = row.group;
            out += "\n[" + group + "]\n";
        }
        out += "# " + row.help + "\n";
        switch (row.kind) {
            case SettingKind::Text:
                out += "# " + row.key + " = " +
                       tomlQuoted(row.defaultText == "(none)" ? "" : row.defaultText) + "\n";
                break;
            case SettingKind::TextMap: {
                // The default table as an inline table: {} when it has no entry.
                std::string table;
                if (const auto* entries = std::get_if<TextMap>(&row.defaultValue)) {
                    for (const auto& [name, value] : *entries) {
                        table += table.empty() ? " " : ", ";
                        table += tomlQuoted(name) + " = " + tomlQuoted(value);
                    }
                }
                out += "# " + row.key + " = {" + table + (table.empty() ? "}" : " }") + "\n";
                break;
            }
            default:
                out += "# " + row.key + " = " + row.defaultText + "\n";
                break;
        }
    }
    return out;
}

}  // namespace kaz
