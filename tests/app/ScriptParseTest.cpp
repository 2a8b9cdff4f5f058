// A test script as the game reads it: every step the driver plays is known to the reader,
// the steps that act on something need their argument, and a wrong line is refused with
// its number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ScriptDriver.h"

namespace kaz {
namespace {

struct Case {
    const char* script;
    bool ok;
    const char* error;  // the start of the reason, when refused
};

TEST(ScriptParse, KnowsEveryStepAndWhichOnesNeedAnArgument) {
    const Case cases[] = {
        {"wait 1\nuntil-scene Table 5\nuntil A/dlg/B\nsettle\ntap Play\ndrag Card 10 -20\n"
         "tap-lit\nplay-round 60 0.2 3\nuntil-lit 4\nstats\nkey Escape\ntype hello there\n"
         "shot a.png\nreport Table\nreport-open-card\nsave-text code.txt Room Code:\n"
         "until-file code.txt\ntype-file code.txt\nsave-result out.txt\nquit\n",
         true, ""},
        {"# a comment\n\n   \nwait 2 # and one after a step\n", true, ""},
        {"wait 1\nbogus 2\n", false, "line 2: unknown step \"bogus\""},
        {"settle\ntap\n", false, "line 2: \"tap\" needs an argument"},
        {"wait\n", false, "line 1: \"wait\" needs an argument"},
        {"save-result # the file is in the comment\n", false, "line 1: \"save-result\" needs"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptDriver::Step> steps;
        std::string error;
        EXPECT_EQ(ScriptDriver::parse(c.script, steps, error), c.ok) << c.script;
        EXPECT_EQ(error.rfind(c.error, 0), 0U) << c.script << " gave: " << error;
    }
}

TEST(ScriptParse, KeepsEachStepsArgumentsItsTextAndItsLine) {
    std::vector<ScriptDriver::Step> steps;
    std::string error;
    ASSERT_TRUE(ScriptDriver::parse("wait 1\n\ntype  two  words \nplay-round\n", steps, error));
    ASSERT_EQ(steps.size(), 3U);
    EXPECT_EQ(steps[0].verb, "wait");
    EXPECT_EQ(steps[0].args, std::vector<std::string>{"1"});
    EXPECT_EQ(steps[1].verb, "type");
    EXPECT_EQ(steps[1].rest, "two  words ");
    EXPECT_EQ(steps[1].args, (std::vector<std::string>{"two", "words"}));
    EXPECT_EQ(steps[1].line, 3);
    EXPECT_TRUE(steps[2].args.empty());
    EXPECT_EQ(steps[2].line, 4);
}

}  // namespace
}  // namespace kaz
