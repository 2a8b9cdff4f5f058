// The stored preferences and progress of the installation, and the only code that touches
// the key-value store. Each entry is one row of KAZ_PREFERENCES: its kind, its property's
// read `name(app)` and write `setName(app, value)` (both taking the app whose store they
// use), its key in the store, the value of an absent entry and what the first-launch
// set-up writes; the row makes the two accessors and the entry's part of the set-up. A
// read goes to the store every time and yields the decoded value or the entry's default;
// a write encodes the value and is committed before it returns.
//
// Where the store lives is per-app state, set before the first read or write:
// `useDataFolder(app, dir)` (the game's --data-dir, a tool's or a test's temporary folder),
// `useMemoryStore(app)`, or by default the user's data folder ($XDG_DATA_HOME/kaz, else
// ~/.local/share/kaz). The store file is "preferences.sqlite" in that folder. A file that
// is damaged or not a database is moved aside and replaced by a store holding every entry
// that could still be read of it; a store that cannot be opened for any other reason (no
// access, too many open files, locked) is left as it is for the next start and the
// preferences are kept in memory for the run. Both say so in the log and, for that run,
// through `savingStatus` (the first: what was kept and what lost), and the game goes on.
//
// The component `PreferenceManager` runs the first-launch set-up when it is created;
// create it before anything reads a preference.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/store/KeyValueStore.h"

namespace kaz {

class App;

// The stored entries, one row each: X(kind, getter, setter, key, absent, firstLaunch)
//   kind: how the value is stored (PreferenceKind below);
//   getter, setter: the property's read and write, the names the game calls;
//   key: the literal key in the store, never to change (stored files rely on it);
//   absent: what a read yields while the store holds no such entry (or one of another kind);
//   firstLaunch: what the first-launch set-up writes, or NONE: it leaves the entry alone.
// An absent "playerLastSession" reads as yesterday's local midnight as a date code
// (lastSessionCode), which is not stored; "serverUrl" is the relay server the game uses
// ("ws://HOST:PORT/"), empty for the built-in one. "records_<mode>" are the lifetime
// records of a mode as ProgressStore writes them (Progress.h: formatRecords), and
// "levelShown" the experience level the player was last told of (0: none yet);
// "savedMatch" the standing of a local match in progress as whole numbers separated by
// commas (savedNumbers), empty when there is none.
// New entries go at the end.
// clang-format off
#define KAZ_PREFERENCES(X)                                                                            \
    X(Int,   profileID,            setProfileID,            "profileID",            1,       NONE)    \
    X(Bool,  isProfileSet,         setIsProfileSet,         "isProfileSet",         false,   NONE)    \
    X(Bool,  isProfilePicChanged,  setIsProfilePicChanged,  "isProfilePicChanged",  false,   NONE)    \
    X(Bool,  isProfileNameChanged, setIsProfileNameChanged, "isProfileNameChanged", false,   NONE)    \
    X(Bool,  isFirstLaunch,        setIsFirstLaunch,        "isFirstLaunch",        true,    NONE)    \
    X(Bool,  isBgSoundEnabled,     setIsBgSoundEnabled,     "isSoundEnabled",       true,    true)    \
    X(Bool,  isSFXEnabled,         setIsSFXEnabled,         "isSFXEnabled",         true,    NONE)    \
    X(Int,   gameType,             setGameType,             "gameType",             1,       1)       \
    X(Int,   levelTheme,           setLevelTheme,           "levelTheme",           1,       NONE)    \
    X(Bool,  showTutorial,         setShowTutorial,         "showTutorial",         false,   true)    \
    X(Bool,  firstLaunch,          setFirstLaunch,          "firstLaunch",          true,    NONE)    \
    X(Bool,  adsEnabled,           setAdsEnabled,           "adsEnabled",           false,   true)    \
    X(Float, sfxVolume,            setSfxVolume,            "sfxVolume",            0.0F,    1.0F)    \
    X(Float, audioVolume,          setAudioVolume,          "audioVolume",          0.0F,    0.75F)   \
    X(Long,  coins_guest,          setCoins_guest,          "coins_guest",          1000,    10000)   \
    X(Long,  coins_fb,             setCoins_fb,             "coins_fb",             11000,   10000)   \
    X(Long,  tickets,              setTickets,              "tickets",              0,       NONE)    \
    X(Text,  playerName,           setPlayerName,           "playerName",           "Guest", "GUEST") \
    X(Text,  playerAvatar,         setPlayerAvatar,         "playerAvatar",         "0m",    "0m")    \
    X(Int,   playerLevel,          setPlayerLevel,          "playerLevel",          0,       NONE)    \
    X(Int,   isAcceptedPolicy,     setIsAcceptedPolicy,     "isAcceptedPolicy",     0,       NONE)    \
    X(Int,   playerXPLevel,        setPlayerXPLevel,        "playerXPLevel",        0,       NONE)    \
    X(Long,  playerXP,             setPlayerXP,             "playerXP",             0,       NONE)    \
    X(Bool,  playAsGuest,          setPlayAsGuest,          "playAsGuest",          true,    NONE)    \
    X(Text,  playerLastSession,    setPlayerLastSession,    "playerLastSession",                      \
      lastSessionCode(std::time(nullptr)), NONE)                                                      \
    X(Text,  playerTicketSession,  setPlayerTicketSession,  "playerTicketSession",  "",      NONE)    \
    X(Text,  serverUrl,            setServerUrl,            "serverUrl",            "",      NONE)    \
    X(Text,  records_computers,    setRecords_computers,    "records_computers",    "",      NONE)    \
    X(Text,  records_random,       setRecords_random,       "records_random",       "",      NONE)    \
    X(Text,  records_friends,      setRecords_friends,      "records_friends",      "",      NONE)    \
    X(Int,   levelShown,           setLevelShown,           "levelShown",           0,       NONE)    \
    X(Text,  savedMatch,           setSavedMatch,           "savedMatch",           "",      NONE)
// clang-format on

// How an entry is stored: int and float entries as themselves, bool as the integer 1 or 0
// (only an exact 1 reads as true), long as decimal text (a negative value is stored as 0,
// a text that is not a decimal number reads as absent), text as text.
struct PreferenceKind {
    struct Int {
        using Value = std::int32_t;
        using Param = std::int32_t;
    };
    struct Bool {
        using Value = bool;
        using Param = bool;
    };
    struct Float {
        using Value = float;
        using Param = float;
    };
    struct Long {
        using Value = std::int64_t;
        using Param = std::int64_t;
    };
    struct Text {
        using Value = std::string;
        using Param = const std::string&;
    };
};

class PreferenceManager : public Component {
public:
    explicit PreferenceManager(Node& node);

    // Where the store lives (before first use; a later call reopens the store there).
    static void useDataFolder(App& app, const std::filesystem::path& folder);
    static void useMemoryStore(App& app);
    // The folder the store lives in; none for a store kept in memory (nothing of the app
    // goes to disk then).
    [[nodiscard]] static std::optional<std::filesystem::path> dataFolder(App& app);
    // The app's store, opened on first use.
    [[nodiscard]] static KeyValueStore& store(App& app);
    static constexpr const char* STORE_FILE_NAME = "preferences.sqlite";

    // Whether the preferences reach the disk; when not, the folder and the reason. And,
    // for the run that found the store damaged, what of it was kept and what was lost.
    struct SavingStatus {
        bool saved = true;
        std::string folder;
        std::string reason;
        std::string recovered;
    };
    [[nodiscard]] static const SavingStatus& savingStatus(App& app);
    // The same as one line for the player; empty while preferences are saved and nothing
    // was found damaged.
    [[nodiscard]] static std::string savingProblem(App& app);

    // Wipes and initialises the store unless the marker entry "65" is present; the check and
    // the writes are one transaction, so copies started together set the store up once.
    // NOLINTNEXTLINE(readability-identifier-naming): the manager's own name
    static void SetupGamePreferenceOnFirstLaunch(App& app);
    static constexpr const char* FIRST_LAUNCH_MARKER = "65";

    // Runs `writes` (property writes) as one transaction: all of them are stored, or none
    // when one fails, the commit fails, or the process ends before the commit.
    static WriteResult group(App& app, const std::function<void()>& writes);

    // In the firstLaunch column of KAZ_PREFERENCES: the set-up leaves the entry alone.
    static constexpr std::nullopt_t NONE = std::nullopt;

    // One static read and one static write per entry of KAZ_PREFERENCES.
#define KAZ_PREFERENCE_ACCESSORS(kind, getter, setter, key, absent, firstLaunch) \
    [[nodiscard]] static PreferenceKind::kind::Value getter(App& app);           \
    static void setter(App& app, PreferenceKind::kind::Param value);
    KAZ_PREFERENCES(KAZ_PREFERENCE_ACCESSORS)
#undef KAZ_PREFERENCE_ACCESSORS

    // The date code of the local midnight one day before `now`, in decimal: the instant's
    // count of 100 ns ticks since 0001-01-01 00:00 UTC with bit 63 set (a local time),
    // read as a signed 64-bit integer.
    [[nodiscard]] static std::string lastSessionCode(std::time_t now);

    // Whole numbers as one text entry ("500,2,1,30,1") and back; a text that is not such
    // a list reads as none.
    [[nodiscard]] static std::string numbersText(const std::vector<std::int32_t>& numbers);
    [[nodiscard]] static std::vector<std::int32_t> savedNumbers(std::string_view text);

protected:
    void awake() override;
};

}  // namespace kaz
