// The settings on kaz's command line: one flag per declared row, read after the data
// folder's settings file, so that a flag wins over a line of the file.
#include <gtest/gtest.h>

#include <fstream>

#include "app/SettingsFlags.h"
#include "platform/App.h"
#include "store/TempFolder.h"

namespace kaz {
namespace {

// One row of each of four kinds. GROUP is both the table name in the file, [login], and the prefix
// of the flags, so "host" is set by --login-host.
struct Group {
    static constexpr const char* GROUP = "login";
    std::string host;
    std::int64_t tries = 1;
    bool quiet = false;
    TextMap launch;
    static void declare(SettingGroup<Group>& g) {
        g.text("host", &Group::host, "a host");
        // The last two arguments are the limits, 1 to 9; the test's 12 is outside them.
        g.integer("tries", &Group::tries, "tries", 1, 9);
        g.flag("quiet", &Group::quiet, "quiet");
        g.textMap("launch", &Group::launch, "commands");
    }
};

struct Parsed {
    bool ok = false;
    std::string error;
};

// SettingsFlags adds its options to cli, so it has to be built before the parse. Parse errors and
// apply errors both end in Parsed::error with ok false.
Parsed run(App& app, const Settings& settings, const std::filesystem::path& file,
           const std::vector<std::string>& args) {
    CLI::App cli("test", "kaz");
    const SettingsFlags flags(cli, settings);
    std::vector<const char*> argv{"kaz"};
    for (const std::string& arg : args) {
        // These pointers borrow from args, which outlives the parse.
        argv.push_back(arg.c_str());
    }
    Parsed parsed;
    try {
        cli.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& error) {
        parsed.error = error.what();
        // A parse error returns before apply, so the app is left untouched.
        return parsed;
    }
    parsed.ok = flags.apply(app, file, parsed.error);
    return parsed;
}

TEST(SettingsFlags, AFlagWinsOverTheFileAndTheFileOverTheDefault) {
    testing::TempFolder folder;
    const auto file = folder.path() / Settings::FILE_NAME;
    std::ofstream(file) << "[login]\nhost = \"https://file.example\"\ntries = 4\n"
                           "launch = { \"com.a\" = \"/bin/a\" }\n";
    Settings settings;
    settings.declare<Group>();
    auto app = App::headless();
    const Parsed parsed = run(*app, settings, file,
                              {"--login-host", "https://flag.example", "--login-quiet",
                               "--login-launch", "com.b=/bin/b"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Group& values = app->global<Group>();
    EXPECT_EQ(values.host, "https://flag.example");
    EXPECT_EQ(values.tries, 4);
    EXPECT_TRUE(values.quiet);
    // A map flag adds to the file's entries: com.a comes from the file, com.b from the flag.
    EXPECT_EQ(values.launch.size(), 2U);

    auto other = App::headless();
    EXPECT_FALSE(run(*other, settings, file, {"--login-tries", "12"}).ok);  // out of range
    // The refused 12 leaves the file's 4 in place, not the default 1.
    EXPECT_EQ(other->global<Group>().tries, 4);
    auto none = App::headless();
    // A missing file is no error; the defaults stand.
    ASSERT_TRUE(run(*none, settings, folder.path() / "missing.toml", {}).ok);
    EXPECT_EQ(none->global<Group>().tries, 1);
}

}  // namespace
}  // namespace kaz
