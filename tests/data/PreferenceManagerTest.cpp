#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "data/PreferenceManager.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/store/KeyValueStore.h"
#include "store/TempFolder.h"

namespace kaz {
namespace {

using PM = PreferenceManager;
using Stored = std::variant<std::monostate, std::int32_t, float, std::string>;

// What the store holds under a key, of whichever kind.
Stored rawEntry(KeyValueStore& store, const std::string& key) {
    // Tries each kind in turn, and an absent key ends as monostate. Variants compare equal only
    // when they hold the same alternative, so a comparison checks the kind too: the integer 1 does
    // not equal the text "1".
    if (auto i = store.getInt(key)) {
        return *i;
    }
    if (auto f = store.getFloat(key)) {
        return *f;
    }
    if (auto t = store.getText(key)) {
        return *t;
    }
    return std::monostate{};
}

struct Preferences : ::testing::Test {
    // The store is put in place before a test adds the component, since the set-up writes to it at
    // that moment. Log lines are collected in the fixture.
    void SetUp() override {
        app = App::headless(1);
        app->logger().setSink([this](std::string_view line) { log.emplace_back(line); });
        PM::useMemoryStore(*app);
    }
    KeyValueStore& store() { return PM::store(*app); }
    // Stands for a launch of the game. Calling it again in one test acts as a later launch on the
    // same store.
    void createComponent() { app->sceneRoot().createChild("Prefs").addComponent<PM>(); }

    std::unique_ptr<App> app;
    std::vector<std::string> log;
};

// The ten values of the set-up and the marker, as the store holds them.
std::vector<std::pair<std::string, Stored>> setupEntries() {
    // Shows the encodings: switches are the integer 1, volumes are floats and coin counts are
    // decimal text. The music switch is kept under isSoundEnabled, a key that differs from its
    // accessor's name.
    return {
        {"65", 65},
        {"coins_guest", std::string("10000")},
        {"coins_fb", std::string("10000")},
        {"isSoundEnabled", 1},
        {"audioVolume", 0.75F},
        {"sfxVolume", 1.0F},
        {"gameType", 1},
        {"playerAvatar", std::string("0m")},
        {"playerName", std::string("GUEST")},
        {"showTutorial", 1},
        {"adsEnabled", 1},
    };
}

void expectSetupValues(KeyValueStore& store) {
    // The loop checks only the expected keys, so the size is what reveals a leftover or additional
    // entry.
    EXPECT_EQ(store.size(), setupEntries().size());
    for (const auto& [key, value] : setupEntries()) {
        EXPECT_EQ(rawEntry(store, key), value) << key;
    }
}

TEST_F(Preferences, FirstLaunchWritesTheMarkerAndTheSetupValues) {
    createComponent();
    expectSetupValues(store());
    // GUEST, 10000 coins and full effects volume all differ from the defaults for absent entries,
    // which are Guest, 11000 and 0. These reads therefore prove that the set-up wrote the values.
    EXPECT_EQ(PM::playerName(*app), "GUEST");
    EXPECT_EQ(PM::coins_fb(*app), 10000);
    EXPECT_EQ(PM::sfxVolume(*app), 1.0F);
    EXPECT_TRUE(PM::isBgSoundEnabled(*app));
    EXPECT_TRUE(PM::showTutorial(*app));
}

TEST_F(Preferences, WithTheMarkerPresentANewComponentChangesNothing) {
    createComponent();
    PM::setPlayerName(*app, "Ann");
    PM::setProfileID(*app, 7);
    createComponent();
    EXPECT_EQ(PM::playerName(*app), "Ann");
    EXPECT_EQ(PM::profileID(*app), 7);
    // The set-up does not write profileID, so setting it adds one entry, while the name replaces
    // an existing one.
    EXPECT_EQ(store().size(), setupEntries().size() + 1);
}

TEST_F(Preferences, ALostMarkerWipesEveryEntryAndSetsUpAgain) {
    createComponent();
    PM::setPlayerName(*app, "Ann");
    PM::setProfileID(*app, 7);
    PM::setIsProfileSet(*app, true);
    PM::setCoins_fb(*app, 5);
    // Only the marker goes; the name, profile and coins are still stored. The next component must
    // take the missing marker as a first launch and clear them.
    ASSERT_TRUE(store().deleteKey("65"));

    createComponent();
    expectSetupValues(store());
    // The wiped entry is not part of the set-up, so this is the default for an absent key and not
    // a stored 1.
    EXPECT_EQ(PM::profileID(*app), 1);
    EXPECT_FALSE(PM::isProfileSet(*app));
}

TEST_F(Preferences, AStoreFromBeforeTheMarkerIsWipedToo) {
    ASSERT_TRUE(store().setText("playerName", "Old"));
    // An entry that no property uses has to vanish as well, which the size check in
    // expectSetupValues confirms.
    ASSERT_TRUE(store().setInt("unrelated", 3));
    createComponent();
    expectSetupValues(store());
}

// Reads of an absent or oddly stored entry.
struct ReadCase {
    const char* name;
    std::function<void(KeyValueStore&)> stored;  // what the store holds first
    std::function<std::string(App&)> read;
    std::string expected;
};

// These overloads bring every property kind to text so that one table can hold them all. Pass a
// std::string and not a literal: a const char* converts to bool in preference to std::string and
// would come out as "true".
std::string str(bool v) {
    return v ? "true" : "false";
}
std::string str(std::int32_t v) {
    return std::to_string(v);
}
std::string str(std::int64_t v) {
    return std::to_string(v);
}
// Prints six decimals, so 0.25 becomes "0.250000". The expected values go through the same
// function and need not spell that out.
std::string str(float v) {
    return std::to_string(v);
}
std::string str(const std::string& v) {
    return v;
}

// For cases that read from a store with no entries.
void nothing(KeyValueStore& /*store*/) {}

// The key and value are copied into the returned function because it runs later, in the test's
// loop. It returns nothing, as ASSERT_TRUE requires of the function it stands in.
std::function<void(KeyValueStore&)> holdsInt(const std::string& key, std::int32_t v) {
    return [key, v](KeyValueStore& s) { ASSERT_TRUE(s.setInt(key, v)); };
}
std::function<void(KeyValueStore&)> holdsText(const std::string& key, const std::string& v) {
    return [key, v](KeyValueStore& s) { ASSERT_TRUE(s.setText(key, v)); };
}
std::function<void(KeyValueStore&)> holdsFloat(const std::string& key, float v) {
    return [key, v](KeyValueStore& s) { ASSERT_TRUE(s.setFloat(key, v)); };
}

// Delays the read until the case's entry has been stored. The lambda's parameter is the App
// despite being called store, and the expression must use that name.
#define READ(expr) [](App& store) { return str(expr); }

TEST_F(Preferences, ReadsDecodeOrFallBackToTheDefault) {
    // Long values are decoded strictly. " +42 " gives 42, but "12abc", "+-5" and a number beyond
    // 9223372036854775807 fall back to the default, as does an entry held as an integer instead of
    // text. A stored "-3" is returned unchanged.
    const std::vector<ReadCase> cases = {
        // Defaults of an empty store (no set-up run).
        {"profileID", nothing, READ(std::int64_t{PM::profileID(store)}), "1"},
        {"isProfileSet", nothing, READ(PM::isProfileSet(store)), "false"},
        {"isProfilePicChanged", nothing, READ(PM::isProfilePicChanged(store)), "false"},
        {"isProfileNameChanged", nothing, READ(PM::isProfileNameChanged(store)), "false"},
        {"isFirstLaunch", nothing, READ(PM::isFirstLaunch(store)), "true"},
        {"isBgSoundEnabled", nothing, READ(PM::isBgSoundEnabled(store)), "true"},
        {"isSFXEnabled", nothing, READ(PM::isSFXEnabled(store)), "true"},
        {"gameType", nothing, READ(std::int64_t{PM::gameType(store)}), "1"},
        {"levelTheme", nothing, READ(std::int64_t{PM::levelTheme(store)}), "1"},
        {"showTutorial", nothing, READ(PM::showTutorial(store)), "false"},
        {"firstLaunch", nothing, READ(PM::firstLaunch(store)), "true"},
        {"adsEnabled", nothing, READ(PM::adsEnabled(store)), "false"},
        {"sfxVolume", nothing, READ(PM::sfxVolume(store)), str(0.0F)},
        {"audioVolume", nothing, READ(PM::audioVolume(store)), str(0.0F)},
        {"coins_guest", nothing, READ(PM::coins_guest(store)), "1000"},
        {"coins_fb", nothing, READ(PM::coins_fb(store)), "11000"},
        {"tickets", nothing, READ(PM::tickets(store)), "0"},
        {"playerName", nothing, READ(PM::playerName(store)), "Guest"},
        {"playerAvatar", nothing, READ(PM::playerAvatar(store)), "0m"},
        {"playerLevel", nothing, READ(std::int64_t{PM::playerLevel(store)}), "0"},
        {"isAcceptedPolicy", nothing, READ(std::int64_t{PM::isAcceptedPolicy(store)}), "0"},
        {"playerXPLevel", nothing, READ(std::int64_t{PM::playerXPLevel(store)}), "0"},
        {"playerXP", nothing, READ(PM::playerXP(store)), "0"},
        {"playAsGuest", nothing, READ(PM::playAsGuest(store)), "true"},
        {"playerTicketSession", nothing, READ(PM::playerTicketSession(store)), ""},
        {"serverUrl", nothing, READ(PM::serverUrl(store)), ""},
        // bool: only an exact 1 is true.
        {"bool 2 is false", holdsInt("isSFXEnabled", 2), READ(PM::isSFXEnabled(store)), "false"},
        {"bool -1 is false", holdsInt("isFirstLaunch", -1), READ(PM::isFirstLaunch(store)),
         "false"},
        {"bool 1 is true", holdsInt("isProfileSet", 1), READ(PM::isProfileSet(store)), "true"},
        {"bool 0 is false", holdsInt("playAsGuest", 0), READ(PM::playAsGuest(store)), "false"},
        {"music under its own key", holdsInt("isSoundEnabled", 0),
         READ(PM::isBgSoundEnabled(store)), "false"},
        {"a bool key holding text reads the default", holdsText("isSFXEnabled", "0"),
         READ(PM::isSFXEnabled(store)), "true"},
        // int: the stored integer unchanged.
        {"isAcceptedPolicy 7", holdsInt("isAcceptedPolicy", 7),
         READ(std::int64_t{PM::isAcceptedPolicy(store)}), "7"},
        {"float", holdsFloat("audioVolume", 0.25F), READ(PM::audioVolume(store)), str(0.25F)},
        // long: decimal text, or the default.
        {"long decimal", holdsText("coins_fb", "123456789012"), READ(PM::coins_fb(store)),
         "123456789012"},
        {"long negative stays", holdsText("tickets", "-3"), READ(PM::tickets(store)), "-3"},
        {"long with blanks and sign", holdsText("playerXP", " +42 "), READ(PM::playerXP(store)),
         "42"},
        {"long empty text", holdsText("coins_fb", ""), READ(PM::coins_fb(store)), "11000"},
        {"long not a number", holdsText("coins_fb", "12abc"), READ(PM::coins_fb(store)), "11000"},
        {"long out of range", holdsText("coins_guest", "99999999999999999999"),
         READ(PM::coins_guest(store)), "1000"},
        {"long sign twice", holdsText("coins_guest", "+-5"), READ(PM::coins_guest(store)), "1000"},
        {"long held as an int", holdsInt("coins_guest", 5), READ(PM::coins_guest(store)), "1000"},
        {"long max", holdsText("tickets", "9223372036854775807"), READ(PM::tickets(store)),
         "9223372036854775807"},
        {"text", holdsText("playerName", "Zoë"), READ(PM::playerName(store)), "Zoë"},
        {"last session stored", holdsText("playerLastSession", "abc"),
         READ(PM::playerLastSession(store)), "abc"},
        {"server stored", holdsText("serverUrl", "ws://cards.example:7350/"),
         READ(PM::serverUrl(store)), "ws://cards.example:7350/"},
    };
    for (const ReadCase& c : cases) {
        // Clears what the previous case stored, so a default is not hidden by an earlier entry.
        ASSERT_TRUE(store().deleteAll());
        c.stored(store());
        // Counted after the preparation, so it is 0 or 1 depending on the case, and the read must
        // leave it there.
        const std::size_t before = store().size();
        EXPECT_EQ(c.read(*app), c.expected) << c.name;
        EXPECT_EQ(store().size(), before) << c.name << ": a read must not create an entry";
    }
}

#undef READ

// What a write leaves in the store.
struct WriteCase {
    const char* name;
    std::function<void(App&)> write;
    const char* key;
    // Includes the kind, so an integer property written as text would fail even with the same
    // digits.
    Stored expected;
};

TEST_F(Preferences, WritesEncodeTheValue) {
    // The tickets row shows a negative amount becoming "0" on writing. Reading does no such thing,
    // as the "-3" case above shows.
    const std::vector<WriteCase> cases = {
        {"bool true", [](App& a) { PM::setIsProfileSet(a, true); }, "isProfileSet", 1},
        {"bool false", [](App& a) { PM::setIsSFXEnabled(a, false); }, "isSFXEnabled", 0},
        {"music key", [](App& a) { PM::setIsBgSoundEnabled(a, false); }, "isSoundEnabled", 0},
        {"int", [](App& a) { PM::setProfileID(a, 12); }, "profileID", 12},
        {"int policy", [](App& a) { PM::setIsAcceptedPolicy(a, 3); }, "isAcceptedPolicy", 3},
        {"float", [](App& a) { PM::setSfxVolume(a, 0.5F); }, "sfxVolume", 0.5F},
        {"long", [](App& a) { PM::setCoins_guest(a, 123456789012); }, "coins_guest",
         std::string("123456789012")},
        {"long -5 stores 0", [](App& a) { PM::setTickets(a, -5); }, "tickets", std::string("0")},
        {"long zero", [](App& a) { PM::setPlayerXP(a, 0); }, "playerXP", std::string("0")},
        {"text", [](App& a) { PM::setPlayerAvatar(a, "5m"); }, "playerAvatar", std::string("5m")},
        {"text with quotes", [](App& a) { PM::setPlayerName(a, "O'Brien \"--"); }, "playerName",
         std::string("O'Brien \"--")},
        {"last session unchanged", [](App& a) { PM::setPlayerLastSession(a, "-858"); },
         "playerLastSession", std::string("-858")},
        {"server", [](App& a) { PM::setServerUrl(a, "wss://[::1]:9000/"); }, "serverUrl",
         std::string("wss://[::1]:9000/")},
    };
    for (const WriteCase& c : cases) {
        ASSERT_TRUE(store().deleteAll());
        c.write(*app);
        EXPECT_EQ(rawEntry(store(), c.key), c.expected) << c.name;
        // The store was emptied first, so a size of one means that the write touched its own key
        // and nothing else.
        EXPECT_EQ(store().size(), 1U) << c.name;
    }
}

TEST_F(Preferences, AnAbsentLastSessionIsTheSameAllDayAndIsNotStored) {
    // With no entry the session text is worked out on each call. Two calls must agree even though
    // the first leaves nothing behind for the second to find.
    const std::string first = PM::playerLastSession(*app);
    const std::string second = PM::playerLastSession(*app);
    EXPECT_EQ(first, second);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), '-');
    EXPECT_FALSE(store().hasKey("playerLastSession"));
}

// Sets the process's time zone for the life of the object.
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        // Copied into a string at once, because the pointer from getenv may no longer be valid
        // after setenv.
        if (const char* old = std::getenv("TZ")) {
            mOld = old;
        }
        setenv("TZ", tz, 1);
        // Makes the C library's local-time functions take up the new TZ value.
        tzset();
    }
    // A copy would restore the old zone a second time, possibly while another object still relies
    // on its own.
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;
    // An empty optional means that TZ was not set at all, which differs from being set to an empty
    // string, so the variable is removed in that case.
    ~TimeZone() {
        if (mOld) {
            setenv("TZ", mOld->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> mOld;
};

// Expected codes worked out apart from the code: (unix seconds of UTC midnight of the day
// before, local) * 10^7 + 621355968000000000, with bit 63 set.
TEST(LastSessionCode, IsYesterdaysLocalMidnightAsADateCode) {
    struct Case {
        // In this notation the offset is added to local time to reach UTC, so its sign looks
        // reversed: EET-2 is two hours ahead of UTC and EST5 is five hours behind.
        const char* tz;
        std::time_t now;
        const char* expected;
    };
    // First row: 1798002000 less five hours is midnight, 1797984000, and one day earlier is
    // 1797897600. Times 10^7 plus the constant gives 639334944000000000. With bit 63 set, the
    // signed value is that minus 2^63, which is -8584037092854775808.
    const Case cases[] = {
        // 2026-12-23 05:00 UTC -> 2026-12-22 00:00 UTC
        {"UTC0", 1798002000, "-8584037092854775808"},
        // 2026-12-23 03:00 at UTC+2 -> 2026-12-22 00:00 +02 = 2026-12-21 22:00 UTC
        {"EET-2", 1797987600, "-8584037164854775808"},
        // 2026-12-22 22:00 at UTC-5 -> 2026-12-21 00:00 -05 = 2026-12-21 05:00 UTC
        {"EST5", 1797994800, "-8584037776854775808"},
        // 2026-03-01 12:00 UTC -> 2026-02-28 00:00 UTC, across a month end
        {"UTC0", 1772366400, "-8584293700854775808"},
    };
    for (const Case& c : cases) {
        // Lives for one pass, so the previous zone is back before the next case sets its own.
        TimeZone zone(c.tz);
        EXPECT_EQ(PM::lastSessionCode(c.now), c.expected) << c.tz << " " << c.now;
    }
}

// A list of whole numbers kept as one text entry (the kept match's standing): what reads
// as a list, and what does not and reads as none.
TEST(SavedNumbers, AListReadsBackAsWrittenAnythingElseAsNone) {
    struct Case {
        const char* text;
        std::vector<std::int32_t> numbers;
    };
    const Case cases[] = {
        {"", {}},       {"500", {500}}, {"500,2,1,-30,0", {500, 2, 1, -30, 0}},
        {"500,", {}},   {",500", {}},   {"500,,2", {}},
        {"500, 2", {}}, {"5x", {}},     {"99999999999", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreferenceManager::savedNumbers(c.text), c.numbers) << "\"" << c.text << "\"";
    }
    const std::vector<std::int32_t> standing{1000, 3, 1, 30, 1, 2, 400, 0};
    EXPECT_EQ(PreferenceManager::numbersText(standing), "1000,3,1,30,1,2,400,0");
    EXPECT_EQ(PreferenceManager::savedNumbers(PreferenceManager::numbersText(standing)), standing);
}

TEST(PreferenceFile, ValuesOutliveTheAppInItsDataFolder) {
    testing::TempFolder folder;
    {
        // This app ends with the inner block, before the second one opens the folder, so the name
        // read later must come from the file.
        auto app = App::headless(1);
        PM::useDataFolder(*app, folder.path());
        app->sceneRoot().addComponent<PM>();
        PM::setPlayerName(*app, "Kept");
    }
    EXPECT_TRUE(std::filesystem::exists(folder.path() / PM::STORE_FILE_NAME));
    // No component is added this time, so no set-up can run and the read sees the file just as the
    // first app left it.
    auto app = App::headless(1);
    PM::useDataFolder(*app, folder.path());
    EXPECT_EQ(PM::playerName(*app), "Kept");
}

// A store file as the game has always written it: every entry set away from its default
// after the first-launch set-up, row by row as the file holds it (key, kind of value,
// value). Today's accessors must read each back, and write each the same way.
struct StoredEntry {
    // Holds both directions for one row: raw is what the file contains, read must turn it into
    // expected, and write must produce raw again.
    const char* key;
    Stored raw;
    std::function<std::string(App&)> read;
    std::function<void(App&)> write;
    std::string expected;
};

// Getter and setter are bare names, completed with PM:: inside the macro. The value written is
// separate from the expected text because they can differ: tickets is written as -9 and reads back
// as "0". The lambdas capture nothing, so the value cannot refer to a local variable.
#define ENTRY(key, raw, getter, setter, value, expected)         \
    StoredEntry {                                                \
        key, raw, [](App& app) { return str(PM::getter(app)); }, \
            [](App& app) { PM::setter(app, value); }, expected   \
    }

TEST(PreferenceFile, AStoreWrittenBeforeTheListReadsAndWritesTheSame) {
    using S = std::string;
    const std::vector<StoredEntry> entries = {
        ENTRY("profileID", 7, profileID, setProfileID, 7, "7"),
        ENTRY("gameType", 2, gameType, setGameType, 2, "2"),
        ENTRY("levelTheme", 3, levelTheme, setLevelTheme, 3, "3"),
        ENTRY("playerLevel", 4, playerLevel, setPlayerLevel, 4, "4"),
        ENTRY("isAcceptedPolicy", 5, isAcceptedPolicy, setIsAcceptedPolicy, 5, "5"),
        ENTRY("playerXPLevel", 6, playerXPLevel, setPlayerXPLevel, 6, "6"),
        ENTRY("isProfileSet", 1, isProfileSet, setIsProfileSet, true, "true"),
        ENTRY("isProfilePicChanged", 1, isProfilePicChanged, setIsProfilePicChanged, true, "true"),
        ENTRY("isProfileNameChanged", 1, isProfileNameChanged, setIsProfileNameChanged, true,
              "true"),
        ENTRY("isFirstLaunch", 0, isFirstLaunch, setIsFirstLaunch, false, "false"),
        ENTRY("isSoundEnabled", 0, isBgSoundEnabled, setIsBgSoundEnabled, false, "false"),
        ENTRY("isSFXEnabled", 0, isSFXEnabled, setIsSFXEnabled, false, "false"),
        ENTRY("showTutorial", 0, showTutorial, setShowTutorial, false, "false"),
        ENTRY("firstLaunch", 0, firstLaunch, setFirstLaunch, false, "false"),
        ENTRY("adsEnabled", 0, adsEnabled, setAdsEnabled, false, "false"),
        ENTRY("playAsGuest", 0, playAsGuest, setPlayAsGuest, false, "false"),
        ENTRY("sfxVolume", 0.5F, sfxVolume, setSfxVolume, 0.5F, str(0.5F)),
        ENTRY("audioVolume", 0.25F, audioVolume, setAudioVolume, 0.25F, str(0.25F)),
        ENTRY("coins_guest", S("1234567890123"), coins_guest, setCoins_guest, 1234567890123,
              "1234567890123"),
        ENTRY("coins_fb", S("42"), coins_fb, setCoins_fb, 42, "42"),
        ENTRY("tickets", S("0"), tickets, setTickets, -9, "0"),
        ENTRY("playerXP", S("77"), playerXP, setPlayerXP, 77, "77"),
        ENTRY("playerName", S("Zoë"), playerName, setPlayerName, "Zoë", "Zoë"),
        ENTRY("playerAvatar", S("5m"), playerAvatar, setPlayerAvatar, "5m", "5m"),
        ENTRY("playerLastSession", S("-8584037092854775808"), playerLastSession,
              setPlayerLastSession, "-8584037092854775808", "-8584037092854775808"),
        ENTRY("playerTicketSession", S("ticket-day"), playerTicketSession, setPlayerTicketSession,
              "ticket-day", "ticket-day"),
        ENTRY("serverUrl", S("ws://cards.example:7350/"), serverUrl, setServerUrl,
              "ws://cards.example:7350/", "ws://cards.example:7350/"),
    };

    testing::TempFolder folder;
    {
        // Fills the file through the store itself, without the accessors under test, so their
        // encoding is compared with fixed data and not with their own output. The block closes
        // this store before the app opens the same file.
        KeyValueStore::OpenResult opened =
            KeyValueStore::openOrRecover(folder.path() / PM::STORE_FILE_NAME);
        ASSERT_TRUE(opened.store);
        KeyValueStore& file = *opened.store;
        // Without the marker, adding the component below would wipe these rows and write the
        // first-launch values instead.
        ASSERT_TRUE(file.setInt(PM::FIRST_LAUNCH_MARKER, 65));
        for (const StoredEntry& e : entries) {
            // The kind held by the variant decides which setter is used, so each row is stored as
            // the kind the table states. What is neither integer nor float is taken as text.
            if (const auto* i = std::get_if<std::int32_t>(&e.raw)) {
                ASSERT_TRUE(file.setInt(e.key, *i));
            } else if (const auto* f = std::get_if<float>(&e.raw)) {
                ASSERT_TRUE(file.setFloat(e.key, *f));
            } else {
                ASSERT_TRUE(file.setText(e.key, std::get<std::string>(e.raw)));
            }
        }
    }

    // Read back by a game that starts on that file: the marker keeps it as it is.
    auto app = App::headless(1);
    PM::useDataFolder(*app, folder.path());
    app->sceneRoot().addComponent<PM>();
    KeyValueStore& store = PM::store(*app);
    // The additional entry is the marker. An equal count shows that starting the game neither
    // added nor removed a row.
    EXPECT_EQ(store.size(), entries.size() + 1);
    for (const StoredEntry& e : entries) {
        EXPECT_EQ(e.read(*app), e.expected) << e.key;
    }
    // Written again through the properties, every row comes out as it was.
    for (const StoredEntry& e : entries) {
        // Deleted first so that the comparison sees what this write produced. Otherwise the old
        // row would satisfy the check even if the setter did nothing.
        ASSERT_TRUE(store.deleteKey(e.key));
        e.write(*app);
        EXPECT_EQ(rawEntry(store, e.key), e.raw) << e.key;
    }
    EXPECT_EQ(store.size(), entries.size() + 1);
}

#undef ENTRY

TEST(PreferenceFile, AnUnusableFileIsMovedAsideWithALogLineAndTheGameGoesOn) {
    testing::TempFolder folder;
    {
        // The inner block closes the stream, so the bytes are on file before the app tries to open
        // it as a store.
        std::ofstream out(folder.path() / PM::STORE_FILE_NAME, std::ios::binary);
        out << "not a store at all, only some bytes";
    }
    auto app = App::headless(1);
    std::vector<std::string> log;
    app->logger().setSink([&log](std::string_view line) { log.emplace_back(line); });
    PM::useDataFolder(*app, folder.path());
    app->sceneRoot().addComponent<PM>();

    // Opening the store and running the set-up on the fresh one must together produce this single
    // line.
    ASSERT_EQ(log.size(), 1U);
    EXPECT_NE(log[0].find("moved it to"), std::string::npos) << log[0];
    EXPECT_EQ(PM::playerName(*app), "GUEST");  // the fresh store got the set-up
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        // Counts only names that contain the suffix for a file moved aside, so the new store file
        // beside it is not included. The total of 1 shows that the unusable file was kept, not
        // deleted.
        files += entry.path().filename().string().find(".broken-") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(files, 1U);
}

TEST(PreferenceFile, AFolderThatCannotBeMadeKeepsThePreferencesInMemory) {
    testing::TempFolder folder;
    // The temporary stream creates a regular file and closes at the end of the statement. A folder
    // cannot be created beneath a regular file, so the path used below is bound to fail.
    std::ofstream(folder.path() / "file") << "x";
    auto app = App::headless(1);
    std::vector<std::string> log;
    app->logger().setSink([&log](std::string_view line) { log.emplace_back(line); });
    PM::useDataFolder(*app, folder.path() / "file" / "kaz");
    app->sceneRoot().addComponent<PM>();

    ASSERT_EQ(log.size(), 1U);
    EXPECT_NE(log[0].find("in memory"), std::string::npos) << log[0];
    // Writes and reads go on working for this run although nothing reaches the disk.
    PM::setCoins_fb(*app, 77);
    EXPECT_EQ(PM::coins_fb(*app), 77);
    // An empty path marks a store without a file. The status then carries the system's own error
    // text, so that the cause can be reported.
    EXPECT_TRUE(PM::store(*app).file().empty());
    EXPECT_FALSE(PM::savingStatus(*app).saved);
    EXPECT_EQ(PM::savingStatus(*app).reason, "Not a directory");
}

}  // namespace
}  // namespace kaz
