#include "data/PreferenceManager.h"

#include <cctype>
#include <charconv>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/App.h"
#include "platform/store/KeyValueStore.h"

namespace kaz {

namespace {

// Per-app: where the store lives, the store once it is open, and whether it saves.
struct PreferenceStore {
    explicit PreferenceStore(App& owner) : app(owner) {}

    App& app;
    std::optional<std::filesystem::path> folder;  // none: the user's data folder
    bool memoryOnly = false;
    std::unique_ptr<KeyValueStore> store;
    PreferenceManager::SavingStatus status;
    // The store was made afresh from what could be read of a damaged one.
    bool salvaged = false;

    static std::string salvageLog(const std::optional<KeyValueStore::Salvage>& salvage) {
        if (!salvage) {
            return "";
        }
        std::string line = "; ";
        line.append(std::to_string(salvage->kept)).append(" entries read from it");
        if (salvage->total) {
            line.append(" of ").append(std::to_string(*salvage->total));
        }
        if (!salvage->problem.empty()) {
            line.append(" (").append(salvage->problem).append(")");
        }
        return line;
    }

    // One line for the player: what of a damaged store was kept and what was lost.
    static std::string recoveredLine(const KeyValueStore::OpenResult& opened,
                                     const KeyValueStore& fresh) {
        const std::size_t kept = opened.salvage ? opened.salvage->kept : 0;
        const bool counted = opened.salvage && opened.salvage->total;
        const std::size_t total = counted ? *opened.salvage->total : 0;
        const std::string aside = opened.movedTo ? opened.movedTo->filename().string() : "";
        std::string line = "Saved data was damaged: ";
        if (kept == 0) {
            line.append("none of it could be read, the game starts afresh");
        } else {
            line.append(std::to_string(kept));
            if (counted) {
                line.append(" of ").append(std::to_string(total));
            }
            line.append(" entries kept, ");
            if (counted) {
                line.append(std::to_string(total - kept)).append(" lost");
            } else {
                line.append("others may be lost");
            }
            // What the player sees of it: the name and the coins, both set at the first start.
            const bool name = fresh.hasKey("playerName");
            const bool coins = fresh.hasKey("coins_guest") && fresh.hasKey("coins_fb");
            line.append(name && coins ? " (name and coins kept)"
                        : name        ? " (coins lost, name kept)"
                        : coins       ? " (name lost, coins kept)"
                                      : " (name and coins lost)");
        }
        return line.append("; the damaged file is kept as ").append(aside);
    }

    KeyValueStore& get() {
        if (!store) {
            open();
        }
        return *store;
    }

    void notSaved(std::string where, std::string why) {
        status.saved = false;
        status.folder = std::move(where);
        status.reason = std::move(why);
    }

    void open() {
        status = {};
        if (!memoryOnly) {
            std::optional<std::filesystem::path> dir = folder ? folder : userDataFolder();
            if (!dir) {
                app.log(
                    "preferences: no data folder (neither XDG_DATA_HOME nor HOME is set); "
                    "keeping them in memory for this run");
                notSaved("", "no data folder (neither XDG_DATA_HOME nor HOME is set)");
            } else {
                const std::filesystem::path file = *dir / PreferenceManager::STORE_FILE_NAME;
                KeyValueStore::OpenResult opened = KeyValueStore::openOrRecover(file);
                for (const std::string& finding : opened.findings) {
                    app.log("preferences: integrity check: ", finding);
                }
                if (opened.movedTo) {
                    app.log("preferences: the store ", file.string(), " could not be used (",
                            opened.problem, "); moved it to ", opened.movedTo->string(),
                            " and started a fresh store", salvageLog(opened.salvage));
                }
                if (opened.store) {
                    store = std::move(opened.store);
                    if (opened.movedTo) {
                        salvaged = opened.salvage && opened.salvage->kept > 0;
                        status.recovered = recoveredLine(opened, *store);
                    }
                    return;
                }
                app.log("preferences: cannot open ", file.string(), " (", opened.problem,
                        "); left it as it is and keeping them in memory for this run");
                notSaved(dir->string(), opened.cause.empty() ? opened.problem : opened.cause);
            }
        }
        store = KeyValueStore::inMemory();
    }
};

PreferenceStore& state(App& app) {
    return app.global<PreferenceStore>();
}

KeyValueStore& storeOf(App& app) {
    return state(app).get();
}

// A write that did not commit leaves the game running on what it has; the log says so.
void noteWrite(App& app, std::string_view key, const WriteResult& result) {
    if (!result) {
        app.log("preferences: could not store ", key, ": ", result.error);
        PreferenceStore& s = state(app);
        // Only the first failed write since opening sets the status; later ones are just logged,
        // and a later success does not clear it. A store without a file is left out, so the reason
        // for falling back to memory is not overwritten.
        if (s.status.saved && s.store && !s.store->file().empty()) {
            s.notSaved(s.store->file().parent_path().string(), result.error);
        }
    }
}

// A value as the store holds it: an integer, a float or a text.
using StoredValue = decltype(StoredEntry::value);

void writeStored(App& app, std::string_view key, const StoredValue& value) {
    KeyValueStore& store = storeOf(app);
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        noteWrite(app, key, store.setInt(key, *i));
    } else if (const auto* f = std::get_if<float>(&value)) {
        noteWrite(app, key, store.setFloat(key, *f));
    } else {
        // The variant holds a text once the integer and the float are ruled out.
        noteWrite(app, key, store.setText(key, std::get<std::string>(value)));
    }
}

std::int32_t readInt(App& app, std::string_view key, std::int32_t fallback) {
    return storeOf(app).getInt(key).value_or(fallback);
}

float readFloat(App& app, std::string_view key, float fallback) {
    return storeOf(app).getFloat(key).value_or(fallback);
}

std::string readText(App& app, std::string_view key, std::string_view fallback) {
    std::optional<std::string> text = storeOf(app).getText(key);
    return text ? std::move(*text) : std::string(fallback);
}

// A signed decimal integer with optional surrounding blanks and sign; none otherwise.
std::optional<std::int64_t> parseLong(std::string_view text) {
    // The cast is needed because isspace is undefined for negative char values other than EOF.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    // from_chars accepts a minus sign but no plus, so the plus is removed here. A minus right
    // after it is refused, or "+-5" would be read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Stopping before the end rejects "12x", and a number too large for 64 bits sets ec, so
    // neither yields a partial or clipped value.
    if (ec != std::errc() || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Each kind's read (the decoded value, or `absent`) and encoding for the store.
template <typename Kind>
struct Codec;

template <>
struct Codec<PreferenceKind::Int> {
    static std::int32_t read(App& app, std::string_view key, std::int32_t absent) {
        return readInt(app, key, absent);
    }
    static StoredValue encode(std::int32_t value) { return value; }
};

template <>
struct Codec<PreferenceKind::Bool> {
    static bool read(App& app, std::string_view key, bool absent) {
        // Only a stored 1 reads as true; a 2, for example, reads as false. The fallback goes
        // through the same 1 or 0.
        return readInt(app, key, absent ? 1 : 0) == 1;
    }
    static StoredValue encode(bool value) { return std::int32_t{value ? 1 : 0}; }
};

template <>
struct Codec<PreferenceKind::Float> {
    static float read(App& app, std::string_view key, float absent) {
        return readFloat(app, key, absent);
    }
    static StoredValue encode(float value) { return value; }
};

template <>
struct Codec<PreferenceKind::Long> {
    static std::int64_t read(App& app, std::string_view key, std::int64_t absent) {
        const std::string text = readText(app, key, "");
        if (text.empty()) {
            return absent;
        }
        // Text that is not a whole number is treated like a missing value, so damaged data falls
        // back instead of failing.
        return parseLong(text).value_or(absent);
    }
    // The store's integers have 32 bits, so a 64-bit value is kept as decimal text. Negative
    // values are stored as 0: after setting -5 the getter returns 0.
    static StoredValue encode(std::int64_t value) { return std::to_string(value < 0 ? 0 : value); }
};

template <>
struct Codec<PreferenceKind::Text> {
    static std::string read(App& app, std::string_view key, std::string_view absent) {
        return readText(app, key, absent);
    }
    static StoredValue encode(const std::string& value) { return value; }
};

}  // namespace

PreferenceManager::PreferenceManager(Node& node) : Component(node) {}

void PreferenceManager::awake() {
    SetupGamePreferenceOnFirstLaunch(app());
}

void PreferenceManager::useDataFolder(App& app, const std::filesystem::path& folder) {
    PreferenceStore& s = state(app);
    s.folder = folder;
    s.memoryOnly = false;
    // Closes the current store, so a reference obtained from store() before this call must not be
    // used afterwards.
    s.store.reset();
}

void PreferenceManager::useMemoryStore(App& app) {
    PreferenceStore& s = state(app);
    s.memoryOnly = true;
    // Values in the dropped store are not carried over; the memory store is opened by the next
    // access.
    s.store.reset();
}

std::optional<std::filesystem::path> PreferenceManager::dataFolder(App& app) {
    const PreferenceStore& s = state(app);
    if (s.memoryOnly) {
        return std::nullopt;
    }
    return s.folder ? s.folder : userDataFolder();
}

KeyValueStore& PreferenceManager::store(App& app) {
    return storeOf(app);
}

const PreferenceManager::SavingStatus& PreferenceManager::savingStatus(App& app) {
    PreferenceStore& s = state(app);
    // Opens the store if need be, because before that the status says nothing about whether saving
    // works.
    s.get();
    return s.status;
}

std::string PreferenceManager::savingProblem(App& app) {
    const SavingStatus& status = savingStatus(app);
    std::string line;
    if (!status.saved) {
        line = "Preferences cannot be saved";
        if (!status.folder.empty()) {
            line.append(" in ").append(status.folder);
        }
        line.append(": ").append(status.reason);
    }
    if (!status.recovered.empty()) {
        line.append(line.empty() ? "" : "; ").append(status.recovered);
    }
    return line;
}

WriteResult PreferenceManager::group(App& app, const std::function<void()>& writes) {
    WriteResult result = storeOf(app).group(writes);
    if (!result) {
        noteWrite(app, "a group of writes", result);
    }
    return result;
}

void PreferenceManager::SetupGamePreferenceOnFirstLaunch(App& app) {
    // The firstLaunch column of the list, encoded as the properties store their values.
    std::vector<StoredEntry> entries;
// `kind` names a type, which parentheses would break.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KAZ_PREFERENCE_FIRST_LAUNCH(kind, getter, setter, key, absent, firstLaunch) \
    if (const std::optional<PreferenceKind::kind::Value> value = firstLaunch) {     \
        entries.push_back({key, Codec<PreferenceKind::kind>::encode(*value)});      \
    }
    KAZ_PREFERENCES(KAZ_PREFERENCE_FIRST_LAUNCH)
#undef KAZ_PREFERENCE_FIRST_LAUNCH
    // NOLINTEND(bugprone-macro-parentheses)
    // The marker's check, the wipe and the values in one immediate transaction: a second
    // copy of the game started at the same moment finds the marker and writes nothing over
    // what the first has stored since; and a wiped store never stays half set up.
    KeyValueStore& store = storeOf(app);
    if (state(app).salvaged && !store.hasKey(FIRST_LAUNCH_MARKER)) {
        // A store rebuilt from a damaged one whose marker was lost: what was kept stays,
        // and the set-up gives only the entries that are missing.
        noteWrite(app, "the first-launch set-up", store.group([&] {
            for (const StoredEntry& entry : entries) {
                if (!store.hasKey(entry.key)) {
                    writeStored(app, entry.key, entry.value);
                }
            }
            store.setInt(FIRST_LAUNCH_MARKER, 65);
        }));
        return;
    }
    const KeyValueStore::SetUp setUp = store.initialiseOnce(FIRST_LAUNCH_MARKER, 65, entries);
    noteWrite(app, "the first-launch set-up", setUp.result);
}

// The accessors, from the list.
#define KAZ_PREFERENCE_DEFINITIONS(kind, getter, setter, key, absent, firstLaunch) \
    PreferenceKind::kind::Value PreferenceManager::getter(App& app) {              \
        return Codec<PreferenceKind::kind>::read(app, key, absent);                \
    }                                                                              \
    void PreferenceManager::setter(App& app, PreferenceKind::kind::Param value) {  \
        writeStored(app, key, Codec<PreferenceKind::kind>::encode(value));         \
    }
KAZ_PREFERENCES(KAZ_PREFERENCE_DEFINITIONS)
#undef KAZ_PREFERENCE_DEFINITIONS

std::string PreferenceManager::numbersText(const std::vector<std::int32_t>& numbers) {
    std::string text;
    for (const std::int32_t number : numbers) {
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(number);
    }
    return text;
}

std::vector<std::int32_t> PreferenceManager::savedNumbers(std::string_view text) {
    std::vector<std::int32_t> numbers;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        std::int32_t number = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (part.empty() || error != std::errc() || end != part.data() + part.size()) {
            return {};
        }
        numbers.push_back(number);
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
        if (text.empty()) {
            return {};  // a trailing comma
        }
    }
    return numbers;
}

std::string PreferenceManager::lastSessionCode(std::time_t now) {
    // Works on the local calendar, so all moments of one local day give the same code.
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // On the first of a month this gives day 0, which mktime turns into the last day of the month
    // before. Subtracting 24 hours instead would miss midnight when the clocks change.
    local.tm_mday -= 1;
    local.tm_isdst = -1;  // whatever daylight saving held on that day
    const std::time_t midnight = std::mktime(&local);
    // 100 ns ticks from 0001-01-01 to 1970-01-01.
    constexpr std::int64_t EPOCH_TICKS = 621355968000000000;
    constexpr std::int64_t TICKS_PER_SECOND = 10000000;
    // A midnight at Unix time 0 gives 621355968000000000 ticks, and a day of 86400 seconds adds
    // 864000000000.
    const std::int64_t ticks = EPOCH_TICKS + static_cast<std::int64_t>(midnight) * TICKS_PER_SECOND;
    constexpr std::uint64_t LOCAL_KIND = std::uint64_t{1} << 63U;
    // The bit is set in unsigned arithmetic because it is the sign bit of the signed result. The
    // code is therefore a negative number: 621355968000000000 ticks become -8602016068854775808.
    const auto code = static_cast<std::int64_t>(static_cast<std::uint64_t>(ticks) | LOCAL_KIND);
    return std::to_string(code);
}

}  // namespace kaz
