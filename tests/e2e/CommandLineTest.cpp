// The program's own words on its command line, as a player reads them: `--help` names each
// flag once, plainly, and `--settings-sample` is a settings file whose lines, uncommented,
// are the defaults. Neither opens a window.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ChildProcess.h"

namespace {

using kaz::testing::runProgram;

// The help's line of the flag (the line that starts with it after the indent).
std::string helpLine(const std::string& help, const std::string& flag) {
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, flag.size(), flag) == 0 &&
            (line.size() == start + flag.size() || line[start + flag.size()] == ' ' ||
             line[start + flag.size()] == ',')) {
            return line;
        }
    }
    return {};
}

TEST(CommandLine, TheHelpShowsEachFlagWithAPlainValueName) {
    const kaz::testing::ChildOutput run = runProgram(KAZ_BINARY, {"--help"});
    ASSERT_EQ(run.status, 0) << run.out;
    struct Case {
        const char* flag;
        const char* shown;  // what follows the flag on its line
    };
    for (const Case& c :
         {Case{"--ads", "--ads "}, Case{"--no-ads", "--no-ads "}, Case{"--port", "--port PORT "},
          Case{"--fullscreen", "--fullscreen "}, Case{"--size", "--size TEXT "}}) {
        SCOPED_TRACE(c.flag);
        const std::string line = helpLine(run.out, c.flag);
        ASSERT_FALSE(line.empty()) << run.out;
        EXPECT_NE(line.find(c.shown), std::string::npos) << line;
    }
    // A default in braces or a validator's own words in the value's name reads as noise.
    EXPECT_EQ(run.out.find("{false}"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("INT:"), std::string::npos) << run.out;
}

TEST(CommandLine, TheSettingsSampleHoldsNoPlaceholder) {
    const kaz::testing::ChildOutput run = runProgram(KAZ_BINARY, {"--settings-sample"});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string launch = helpLine(run.out, "# launch");
    ASSERT_FALSE(launch.empty()) << run.out;
    EXPECT_EQ(launch, "# launch = {}");  // no command is set up until the player names one
    EXPECT_EQ(run.out.find("\"name\""), std::string::npos) << run.out;
}

}  // namespace
