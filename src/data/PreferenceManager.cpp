#include "data/PreferenceManager.h"

#include <cctype>
#include <charconv>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/App.h"
#include "platform/store/KeyValueStore.h"

namespace kaz {

namespace {

// Per-app: where the store lives, the store once it is open, and whether it saves.
struct PreferenceStore {
    explicit PreferenceStore(App& app) : app(app) {}

    App& app;
    std::optional<std::filesystem::path> folder;  // none: the user's data folder
    bool memoryOnly = false;
    std::unique_ptr<KeyValueStore> store;
    PreferenceManager::SavingStatus status;

    KeyValueStore& get() {
        if (!store) {
            open();
        }
        return *store;
    }

    void notSaved(std::string where, std::string why) {
        status = {false, std::move(where), std::move(why)};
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
                            " and started a fresh store");
                }
                if (opened.store) {
                    store = std::move(opened.store);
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
        if (s.status.saved && s.store && !s.store->file().empty()) {
            s.notSaved(s.store->file().parent_path().string(), result.error);
        }
    }
}

std::int32_t readInt(App& app, std::string_view key, std::int32_t fallback) {
    return storeOf(app).getInt(key).value_or(fallback);
}

void writeInt(App& app, std::string_view key, std::int32_t value) {
    noteWrite(app, key, storeOf(app).setInt(key, value));
}

bool readBool(App& app, std::string_view key, bool fallback) {
    return readInt(app, key, fallback ? 1 : 0) == 1;
}

void writeBool(App& app, std::string_view key, bool value) {
    writeInt(app, key, value ? 1 : 0);
}

float readFloat(App& app, std::string_view key, float fallback) {
    return storeOf(app).getFloat(key).value_or(fallback);
}

void writeFloat(App& app, std::string_view key, float value) {
    noteWrite(app, key, storeOf(app).setFloat(key, value));
}

std::string readText(App& app, std::string_view key, std::string_view fallback) {
    std::optional<std::string> text = storeOf(app).getText(key);
    return text ? std::move(*text) : std::string(fallback);
}

void writeText(App& app, std::string_view key, std::string_view value) {
    noteWrite(app, key, storeOf(app).setText(key, value));
}

// A signed decimal integer with optional surrounding blanks and sign; none otherwise.
std::optional<std::int64_t> parseLong(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::int64_t readLong(App& app, std::string_view key, std::int64_t fallback) {
    const std::string text = readText(app, key, "");
    if (text.empty()) {
        return fallback;
    }
    return parseLong(text).value_or(fallback);
}

void writeLong(App& app, std::string_view key, std::int64_t value) {
    writeText(app, key, std::to_string(value < 0 ? 0 : value));
}

}  // namespace

PreferenceManager::PreferenceManager(Node& node) : Component(node) {}

void PreferenceManager::awake() {
    SetupGamePreferenceOnFirstLaunch(app());
}

void PreferenceManager::useDataFolder(App& app, const std::filesystem::path& folder) {
    PreferenceStore& s = state(app);
    s.folder = folder;
    s.memoryOnly = false;
    s.store.reset();
}

void PreferenceManager::useMemoryStore(App& app) {
    PreferenceStore& s = state(app);
    s.memoryOnly = true;
    s.store.reset();
}

KeyValueStore& PreferenceManager::store(App& app) {
    return storeOf(app);
}

const PreferenceManager::SavingStatus& PreferenceManager::savingStatus(App& app) {
    PreferenceStore& s = state(app);
    s.get();
    return s.status;
}

std::string PreferenceManager::savingProblem(App& app) {
    const SavingStatus& status = savingStatus(app);
    if (status.saved) {
        return "";
    }
    std::string line("Preferences cannot be saved");
    if (!status.folder.empty()) {
        line.append(" in ").append(status.folder);
    }
    return line.append(": ").append(status.reason);
}

void PreferenceManager::SetupGamePreferenceOnFirstLaunch(App& app) {
    // The set-up values, encoded as their properties store them.
    const auto flag = [](bool value) { return std::int32_t{value ? 1 : 0}; };
    const auto count = [](std::int64_t value) { return std::to_string(value < 0 ? 0 : value); };
    const std::vector<StoredEntry> defaults = {
        {"coins_guest", count(10000)},
        {"coins_fb", count(10000)},
        {"isSoundEnabled", flag(true)},
        {"audioVolume", 0.75F},
        {"sfxVolume", 1.0F},
        {"gameType", std::int32_t{1}},
        {"playerAvatar", std::string("0m")},
        {"playerName", std::string("GUEST")},
        {"showTutorial", flag(true)},
        {"adsEnabled", flag(true)},
    };
    // The marker's check, the wipe and the values in one immediate transaction: a second
    // copy of the game started at the same moment finds the marker and writes nothing over
    // what the first has stored since.
    const KeyValueStore::SetUp setUp =
        storeOf(app).initialiseOnce(FIRST_LAUNCH_MARKER, 65, defaults);
    noteWrite(app, "the first-launch set-up", setUp.result);
}

// int entries.
std::int32_t PreferenceManager::profileID(App& app) {
    return readInt(app, "profileID", 1);
}
void PreferenceManager::setProfileID(App& app, std::int32_t v) {
    writeInt(app, "profileID", v);
}
std::int32_t PreferenceManager::gameType(App& app) {
    return readInt(app, "gameType", 1);
}
void PreferenceManager::setGameType(App& app, std::int32_t v) {
    writeInt(app, "gameType", v);
}
std::int32_t PreferenceManager::levelTheme(App& app) {
    return readInt(app, "levelTheme", 1);
}
void PreferenceManager::setLevelTheme(App& app, std::int32_t v) {
    writeInt(app, "levelTheme", v);
}
std::int32_t PreferenceManager::playerLevel(App& app) {
    return readInt(app, "playerLevel", 0);
}
void PreferenceManager::setPlayerLevel(App& app, std::int32_t v) {
    writeInt(app, "playerLevel", v);
}
std::int32_t PreferenceManager::isAcceptedPolicy(App& app) {
    return readInt(app, "isAcceptedPolicy", 0);
}
void PreferenceManager::setIsAcceptedPolicy(App& app, std::int32_t v) {
    writeInt(app, "isAcceptedPolicy", v);
}
std::int32_t PreferenceManager::playerXPLevel(App& app) {
    return readInt(app, "playerXPLevel", 0);
}
void PreferenceManager::setPlayerXPLevel(App& app, std::int32_t v) {
    writeInt(app, "playerXPLevel", v);
}

// bool entries.
bool PreferenceManager::isProfileSet(App& app) {
    return readBool(app, "isProfileSet", false);
}
void PreferenceManager::setIsProfileSet(App& app, bool v) {
    writeBool(app, "isProfileSet", v);
}
bool PreferenceManager::isProfilePicChanged(App& app) {
    return readBool(app, "isProfilePicChanged", false);
}
void PreferenceManager::setIsProfilePicChanged(App& app, bool v) {
    writeBool(app, "isProfilePicChanged", v);
}
bool PreferenceManager::isProfileNameChanged(App& app) {
    return readBool(app, "isProfileNameChanged", false);
}
void PreferenceManager::setIsProfileNameChanged(App& app, bool v) {
    writeBool(app, "isProfileNameChanged", v);
}
bool PreferenceManager::isFirstLaunch(App& app) {
    return readBool(app, "isFirstLaunch", true);
}
void PreferenceManager::setIsFirstLaunch(App& app, bool v) {
    writeBool(app, "isFirstLaunch", v);
}
bool PreferenceManager::isBgSoundEnabled(App& app) {
    return readBool(app, "isSoundEnabled", true);
}
void PreferenceManager::setIsBgSoundEnabled(App& app, bool v) {
    writeBool(app, "isSoundEnabled", v);
}
bool PreferenceManager::isSFXEnabled(App& app) {
    return readBool(app, "isSFXEnabled", true);
}
void PreferenceManager::setIsSFXEnabled(App& app, bool v) {
    writeBool(app, "isSFXEnabled", v);
}
bool PreferenceManager::showTutorial(App& app) {
    return readBool(app, "showTutorial", false);
}
void PreferenceManager::setShowTutorial(App& app, bool v) {
    writeBool(app, "showTutorial", v);
}
bool PreferenceManager::firstLaunch(App& app) {
    return readBool(app, "firstLaunch", true);
}
void PreferenceManager::setFirstLaunch(App& app, bool v) {
    writeBool(app, "firstLaunch", v);
}
bool PreferenceManager::adsEnabled(App& app) {
    return readBool(app, "adsEnabled", false);
}
void PreferenceManager::setAdsEnabled(App& app, bool v) {
    writeBool(app, "adsEnabled", v);
}
bool PreferenceManager::playAsGuest(App& app) {
    return readBool(app, "playAsGuest", true);
}
void PreferenceManager::setPlayAsGuest(App& app, bool v) {
    writeBool(app, "playAsGuest", v);
}

// float entries.
float PreferenceManager::sfxVolume(App& app) {
    return readFloat(app, "sfxVolume", 0.0F);
}
void PreferenceManager::setSfxVolume(App& app, float v) {
    writeFloat(app, "sfxVolume", v);
}
float PreferenceManager::audioVolume(App& app) {
    return readFloat(app, "audioVolume", 0.0F);
}
void PreferenceManager::setAudioVolume(App& app, float v) {
    writeFloat(app, "audioVolume", v);
}

// long entries.
std::int64_t PreferenceManager::coins_guest(App& app) {
    return readLong(app, "coins_guest", 1000);
}
void PreferenceManager::setCoins_guest(App& app, std::int64_t v) {
    writeLong(app, "coins_guest", v);
}
std::int64_t PreferenceManager::coins_fb(App& app) {
    return readLong(app, "coins_fb", 11000);
}
void PreferenceManager::setCoins_fb(App& app, std::int64_t v) {
    writeLong(app, "coins_fb", v);
}
std::int64_t PreferenceManager::tickets(App& app) {
    return readLong(app, "tickets", 0);
}
void PreferenceManager::setTickets(App& app, std::int64_t v) {
    writeLong(app, "tickets", v);
}
std::int64_t PreferenceManager::playerXP(App& app) {
    return readLong(app, "playerXP", 0);
}
void PreferenceManager::setPlayerXP(App& app, std::int64_t v) {
    writeLong(app, "playerXP", v);
}

// text entries.
std::string PreferenceManager::playerName(App& app) {
    return readText(app, "playerName", "Guest");
}
void PreferenceManager::setPlayerName(App& app, const std::string& v) {
    writeText(app, "playerName", v);
}
std::string PreferenceManager::playerAvatar(App& app) {
    return readText(app, "playerAvatar", "0m");
}
void PreferenceManager::setPlayerAvatar(App& app, const std::string& v) {
    writeText(app, "playerAvatar", v);
}
std::string PreferenceManager::playerLastSession(App& app) {
    std::optional<std::string> stored = storeOf(app).getText("playerLastSession");
    return stored ? std::move(*stored) : lastSessionCode(std::time(nullptr));
}
void PreferenceManager::setPlayerLastSession(App& app, const std::string& v) {
    writeText(app, "playerLastSession", v);
}
std::string PreferenceManager::playerTicketSession(App& app) {
    return readText(app, "playerTicketSession", "");
}
void PreferenceManager::setPlayerTicketSession(App& app, const std::string& v) {
    writeText(app, "playerTicketSession", v);
}
std::string PreferenceManager::serverUrl(App& app) {
    return readText(app, "serverUrl", "");
}
void PreferenceManager::setServerUrl(App& app, const std::string& v) {
    writeText(app, "serverUrl", v);
}

std::string PreferenceManager::lastSessionCode(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_mday -= 1;
    local.tm_isdst = -1;  // whatever daylight saving held on that day
    const std::time_t midnight = std::mktime(&local);
    // 100 ns ticks from 0001-01-01 to 1970-01-01.
    constexpr std::int64_t EPOCH_TICKS = 621355968000000000;
    constexpr std::int64_t TICKS_PER_SECOND = 10000000;
    const std::int64_t ticks = EPOCH_TICKS + static_cast<std::int64_t>(midnight) * TICKS_PER_SECOND;
    constexpr std::uint64_t LOCAL_KIND = std::uint64_t{1} << 63U;
    const auto code = static_cast<std::int64_t>(static_cast<std::uint64_t>(ticks) | LOCAL_KIND);
    return std::to_string(code);
}

}  // namespace kaz
