// The stored preferences and progress of the installation, and the only code that touches
// the key-value store. Each entry is one property: a static read `name(app)` and a static
// write `setName(app, value)` (the property's name with its first letter raised), both
// taking the app whose store they use. A read goes to the store every time and yields the
// decoded value or the entry's default; a write encodes the value and is committed before
// it returns. Encodings: int and float entries as themselves, bool as the integer 1 or 0
// (only an exact 1 reads as true), long as decimal text, text as text.
//
// Where the store lives is per-app state, set before the first read or write:
// `useDataFolder(app, dir)` (the game's --data-dir, a tool's or a test's temporary folder),
// `useMemoryStore(app)`, or by default the user's data folder ($XDG_DATA_HOME/kaz, else
// ~/.local/share/kaz). The store file is "preferences.sqlite" in that folder. A file that
// is damaged or not a database is moved aside and replaced; a store that cannot be opened
// for any other reason (no access, too many open files, locked) is left as it is for the
// next start and the preferences are kept in memory for the run. Both say so in the log,
// the second also through `savingStatus`, and the game goes on.
//
// The component `PreferenceManager` runs the first-launch set-up when it is created;
// create it before anything reads a preference.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/Component.h"

namespace kaz {

class App;
class KeyValueStore;

// NOLINTBEGIN(readability-identifier-naming): the stored properties keep their own names
class PreferenceManager : public Component {
public:
    explicit PreferenceManager(Node& node);

    // Where the store lives (before first use; a later call reopens the store there).
    static void useDataFolder(App& app, const std::filesystem::path& folder);
    static void useMemoryStore(App& app);
    // The app's store, opened on first use.
    [[nodiscard]] static KeyValueStore& store(App& app);
    static constexpr const char* STORE_FILE_NAME = "preferences.sqlite";

    // Whether the preferences reach the disk; when not, the folder and the reason.
    struct SavingStatus {
        bool saved = true;
        std::string folder;
        std::string reason;
    };
    [[nodiscard]] static const SavingStatus& savingStatus(App& app);
    // The same as one line for the player; empty while preferences are saved.
    [[nodiscard]] static std::string savingProblem(App& app);

    // Wipes and initialises the store unless the marker entry "65" is present; the check and
    // the writes are one transaction, so copies started together set the store up once.
    static void SetupGamePreferenceOnFirstLaunch(App& app);
    static constexpr const char* FIRST_LAUNCH_MARKER = "65";

    // int entries.
    [[nodiscard]] static std::int32_t profileID(App& app);
    static void setProfileID(App& app, std::int32_t value);
    [[nodiscard]] static std::int32_t gameType(App& app);
    static void setGameType(App& app, std::int32_t value);
    [[nodiscard]] static std::int32_t levelTheme(App& app);
    static void setLevelTheme(App& app, std::int32_t value);
    [[nodiscard]] static std::int32_t playerLevel(App& app);
    static void setPlayerLevel(App& app, std::int32_t value);
    [[nodiscard]] static std::int32_t isAcceptedPolicy(App& app);
    static void setIsAcceptedPolicy(App& app, std::int32_t value);
    [[nodiscard]] static std::int32_t playerXPLevel(App& app);
    static void setPlayerXPLevel(App& app, std::int32_t value);

    // bool entries.
    [[nodiscard]] static bool isProfileSet(App& app);
    static void setIsProfileSet(App& app, bool value);
    [[nodiscard]] static bool isProfilePicChanged(App& app);
    static void setIsProfilePicChanged(App& app, bool value);
    [[nodiscard]] static bool isProfileNameChanged(App& app);
    static void setIsProfileNameChanged(App& app, bool value);
    [[nodiscard]] static bool isFirstLaunch(App& app);
    static void setIsFirstLaunch(App& app, bool value);
    [[nodiscard]] static bool isBgSoundEnabled(App& app);  // key "isSoundEnabled"
    static void setIsBgSoundEnabled(App& app, bool value);
    [[nodiscard]] static bool isSFXEnabled(App& app);
    static void setIsSFXEnabled(App& app, bool value);
    [[nodiscard]] static bool showTutorial(App& app);
    static void setShowTutorial(App& app, bool value);
    [[nodiscard]] static bool firstLaunch(App& app);
    static void setFirstLaunch(App& app, bool value);
    [[nodiscard]] static bool adsEnabled(App& app);
    static void setAdsEnabled(App& app, bool value);
    [[nodiscard]] static bool playAsGuest(App& app);
    static void setPlayAsGuest(App& app, bool value);

    // float entries.
    [[nodiscard]] static float sfxVolume(App& app);
    static void setSfxVolume(App& app, float value);
    [[nodiscard]] static float audioVolume(App& app);
    static void setAudioVolume(App& app, float value);

    // long entries (decimal text; a negative value is stored as 0).
    [[nodiscard]] static std::int64_t coins_guest(App& app);
    static void setCoins_guest(App& app, std::int64_t value);
    [[nodiscard]] static std::int64_t coins_fb(App& app);
    static void setCoins_fb(App& app, std::int64_t value);
    [[nodiscard]] static std::int64_t tickets(App& app);
    static void setTickets(App& app, std::int64_t value);
    [[nodiscard]] static std::int64_t playerXP(App& app);
    static void setPlayerXP(App& app, std::int64_t value);

    // text entries.
    [[nodiscard]] static std::string playerName(App& app);
    static void setPlayerName(App& app, const std::string& value);
    [[nodiscard]] static std::string playerAvatar(App& app);
    static void setPlayerAvatar(App& app, const std::string& value);
    // Absent: yesterday's local midnight as a date code (see lastSessionCode), not stored.
    [[nodiscard]] static std::string playerLastSession(App& app);
    static void setPlayerLastSession(App& app, const std::string& value);
    [[nodiscard]] static std::string playerTicketSession(App& app);
    static void setPlayerTicketSession(App& app, const std::string& value);
    // The relay server the game uses ("ws://HOST:PORT/"); empty: the built-in one.
    [[nodiscard]] static std::string serverUrl(App& app);
    static void setServerUrl(App& app, const std::string& value);

    // The date code of the local midnight one day before `now`, in decimal: the instant's
    // count of 100 ns ticks since 0001-01-01 00:00 UTC with bit 63 set (a local time),
    // read as a signed 64-bit integer.
    [[nodiscard]] static std::string lastSessionCode(std::time_t now);

protected:
    void awake() override;
};
// NOLINTEND(readability-identifier-naming)

}  // namespace kaz
