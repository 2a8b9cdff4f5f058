// The declared settings: the file's keys and kinds, the flags that win over it, the help's
// defaults and what happens to a bad line.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "platform/App.h"
#include "platform/config/Settings.h"

namespace kaz {
namespace {

// A small settings group for these tests. GROUP supplies the key prefix and the TOML table name,
// and the field initialisers are the defaults that apply until a file or flag sets something else.
struct Sample {
    static constexpr const char* GROUP = "sample";
    std::string host = "https://default.example";
    std::int64_t count = 3;
    double seconds = 1.5;
    bool on = false;
    TextMap commands;
    // Ties each key to a field, a help text and, for numbers, the accepted range. The bad-line
    // cases below depend on these limits: 11 exceeds the count's 10, and 0 lies under the 0.1
    // seconds.
    static void declare(SettingGroup<Sample>& g) {
        g.text("host", &Sample::host, "a host");
        g.integer("count", &Sample::count, "a count", 0, 10);
        g.number("seconds", &Sample::seconds, "a time", 0.1, 60.0);
        g.flag("on", &Sample::on, "a switch");
        g.textMap("commands", &Sample::commands, "commands by id");
    }
};

// The group is declared on the settings before a test body runs, while its values live in the app.
// Reading a file or setting a flag therefore shows up through values().
struct SettingsFixture : ::testing::Test {
    SettingsFixture() { settings.declare<Sample>(); }
    Sample& values() { return app->global<Sample>(); }
    Settings settings;
    std::unique_ptr<App> app = App::headless();
    std::vector<std::string> problems;
};

TEST_F(SettingsFixture, OneListMakesKeysFlagsAndDefaults) {
    ASSERT_EQ(settings.rows().size(), 5U);
    const SettingRow* row = settings.find("sample.seconds");
    ASSERT_NE(row, nullptr);
    // The flag comes from the key: two dashes in front and the dot turned into a dash.
    EXPECT_EQ(row->flag(), "--sample-seconds");
    EXPECT_EQ(row->defaultText, "1.5");
    EXPECT_EQ(settings.find("sample.host")->defaultText, "https://default.example");
    EXPECT_EQ(settings.find("sample.commands")->defaultText, "(none)");
    // The sample file reads back as the defaults it shows.
    EXPECT_TRUE(settings.readText(*app, settings.sampleFile(), "sample", problems)) << problems[0];
    EXPECT_EQ(values().count, 3);
}

TEST_F(SettingsFixture, TheFileSetsValuesAndAFlagWinsOverIt) {
    const char* file = R"(
[sample]
host = "https://file.example"
count = 7
seconds = 2
on = true
commands = { "com.a" = "/usr/bin/a", "com.b" = "/usr/bin/b --x" }
)";
    ASSERT_TRUE(settings.readText(*app, file, "settings.toml", problems));
    EXPECT_EQ(values().host, "https://file.example");
    EXPECT_EQ(values().count, 7);
    // The file wrote the whole number 2, which a floating-point setting accepts.
    EXPECT_DOUBLE_EQ(values().seconds, 2.0);
    EXPECT_TRUE(values().on);
    EXPECT_EQ(values().commands.size(), 2U);

    std::string error;
    // Flags win by being applied after the file, through the same rows. A reading of the file at
    // this point would overwrite them.
    EXPECT_TRUE(settings.set(*app, *settings.find("sample.host"), "https://flag.example", error));
    EXPECT_TRUE(settings.set(*app, *settings.find("sample.on"), "false", error));
    // A flag for a map carries one id=command pair and merges it in, so only com.b changes.
    EXPECT_TRUE(settings.set(*app, *settings.find("sample.commands"), "com.b=/bin/b", error));
    EXPECT_EQ(values().host, "https://flag.example");
    EXPECT_FALSE(values().on);
    EXPECT_EQ(values().commands.at("com.a"), "/usr/bin/a");  // kept from the file
    EXPECT_EQ(values().commands.at("com.b"), "/bin/b");
}

TEST_F(SettingsFixture, ABadLineIsReportedAndKeepsTheValueItHad) {
    struct Case {
        const char* file;
    };
    // Each text holds one fault, such as a wrong kind, a value out of range or an unknown key or
    // group, so exactly one problem is expected from each.
    const Case cases[] = {
        {"[sample]\ncount = \"seven\"\n"},
        {"[sample]\ncount = 11\n"},  // out of range
        {"[sample]\nseconds = 0\n"},
        {"[sample]\non = 1\n"},
        {"[sample]\ncommands = { \"a\" = 1 }\n"},
        {"[sample]\nunknown = 1\n"},
        {"[other]\nhost = \"x\"\n"},
        {"count = 4\n"},  // outside a group
        {"[sample\n"},    // not TOML
    };
    for (const Case& c : cases) {
        // Emptied for each case so that the count of one belongs to this text alone. The app is
        // shared by the cases, so a value that slipped through would also show in the later ones.
        problems.clear();
        EXPECT_FALSE(settings.readText(*app, c.file, "settings.toml", problems)) << c.file;
        EXPECT_EQ(problems.size(), 1U) << c.file;
        EXPECT_EQ(values().count, 3) << c.file;
        EXPECT_DOUBLE_EQ(values().seconds, 1.5);
        EXPECT_FALSE(values().on);
        EXPECT_TRUE(values().commands.empty());
    }
    std::string error;
    // In turn: over the limit of 10, trailing text after a number, and a map pair with an empty
    // id.
    EXPECT_FALSE(settings.set(*app, *settings.find("sample.count"), "12", error));
    EXPECT_FALSE(settings.set(*app, *settings.find("sample.count"), "3x", error));
    EXPECT_FALSE(settings.set(*app, *settings.find("sample.commands"), "=x", error));
    EXPECT_EQ(values().count, 3);
}

TEST_F(SettingsFixture, AMissingFileIsNoProblem) {
    // Absence counts as success with nothing reported, unlike a file that exists but does not
    // parse.
    EXPECT_TRUE(settings.readFile(*app, "/nonexistent/kaz/settings.toml", problems));
    EXPECT_TRUE(problems.empty());
}

// A group whose table has entries by default, beside Sample's empty one.
struct Launch {
    static constexpr const char* GROUP = "launch";
    TextMap commands{{"com.a", "/usr/bin/a \"quoted\""}, {"com.b", "/usr/bin/b"}};
    static void declare(SettingGroup<Launch>& g) {
        g.textMap("commands", &Launch::commands, "commands by id");
    }
};

// The sample with "# " taken off each line that sets a key ("# name = value"), its comments
// kept as they are.
std::string uncommentSettingLines(const std::string& sample) {
    std::string out;
    std::size_t start = 0;
    while (start < sample.size()) {
        std::size_t end = sample.find('\n', start);
        end = end == std::string::npos ? sample.size() : end + 1;
        const std::string_view line(sample.data() + start, end - start);
        std::size_t key = 2;
        while (key < line.size() &&
               (std::islower(static_cast<unsigned char>(line[key])) != 0 || line[key] == '_')) {
            ++key;
        }
        const bool setsAKey =
            line.starts_with("# ") && key > 2 && line.substr(key).starts_with(" = ");
        out.append(setsAKey ? line.substr(2) : line);
        start = end;
    }
    return out;
}

TEST_F(SettingsFixture, TheSampleWithItsLinesUncommentedSetsEveryRowToItsDefault) {
    settings.declare<Launch>();
    // Every value away from its default first, so that a line that sets nothing shows.
    values() = Sample{"https://other.example", 9, 30.0, true, {{"com.x", "/bin/x"}}};
    app->global<Launch>().commands = {{"com.y", "/bin/y"}};
    const std::string sample = settings.sampleFile();
    const std::string uncommented = uncommentSettingLines(sample);
    ASSERT_NE(uncommented, sample);
    ASSERT_TRUE(settings.readText(*app, uncommented, "sample", problems)) << problems[0];
    const Sample defaults;
    EXPECT_EQ(values().host, defaults.host);
    EXPECT_EQ(values().count, defaults.count);
    EXPECT_DOUBLE_EQ(values().seconds, defaults.seconds);
    EXPECT_EQ(values().on, defaults.on);
    EXPECT_EQ(values().commands, defaults.commands) << sample;
    EXPECT_EQ(app->global<Launch>().commands, Launch{}.commands) << sample;
}

}  // namespace
}  // namespace kaz
