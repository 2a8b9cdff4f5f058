// The login in the game's window: kaz on a virtual display logs in against a test host in
// this process (the login host, the Graph API and the picture host on 127.0.0.1). The
// login dialog shows the host's code; the host grants the login at its first poll; the
// badge then shows the downloaded picture, checked in a screenshot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/E2eSupport.h"
#include "web/TestHost.h"

namespace {

namespace fs = std::filesystem;
using kaz::test::Child;
using kaz::test::fields;
using kaz::test::readFile;
using kaz::test::Shot;

TEST(LoginWindow, TheDialogShowsTheCodeAndTheBadgeTheDownloadedPicture) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    }
    const fs::path dir = fs::temp_directory_path() / ("kaz-login-window-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    kaz::test::VirtualDisplay display(dir / "xvfb.log");
    ASSERT_TRUE(display.ok()) << readFile(dir / "xvfb.log");

    kaz::test::TestHost host;
    host.interval = 1;
    host.queuePolls({kaz::test::TestHost::Poll::Grant});
    // A picture the badge's own art never has: a green field.
    host.picture = kaz::test::solidPng(275, 275, 20, 200, 60);

    const std::string script = std::string() +
                               "until ProfileDoneBtn\n"
                               "wait 0.6\n"
                               "tap ProfileDoneBtn\n"
                               "until FacebookBtn\n"
                               "wait 0.6\n"
                               "tap FacebookBtn\n"
                               "until LoginCode 10\n"
                               "wait 0.5\n"
                               "save-text " + (dir / "code.txt").string() + " WDJB\n" +
                               "shot " + (dir / "login.png").string() + "\n" +
                               "wait 4\n"
                               "report ProfileImage\n"
                               "report LoginDlg\n"
                               "shot " + (dir / "badge.png").string() + "\n" +
                               "quit\n";
    std::ofstream(dir / "script.txt") << script;
    const fs::path log = dir / "kaz.log";
    std::string result;
    {
        Child game({KAZ_BINARY, "--data-dir", (dir / "data").string(), "--seed", "3", "--port", "0",
                    "--script", (dir / "script.txt").string(), "--login-host", host.url(),
                    "--login-graph-host", host.url(), "--login-client-id", "kaz-window-test",
                    "--login-secret-store", "memory"},
                   {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy",
                    "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"},
                   log);
        ASSERT_TRUE(game.started());
        const auto status = game.wait(120.0);
        EXPECT_EQ(status.value_or(-1), 0) << readFile(log);
        result = readFile(log);
    }
    // The shown text that starts "WDJB" goes on as the host's code does.
    EXPECT_EQ(readFile(dir / "code.txt").substr(0, 5), "-MJHT") << result;
    EXPECT_GE(host.count("/token"), 1);

    // The dialog closed with the login, and the badge shows the picture, cut round.
    const auto dialog = fields(result, "script: report LoginDlg ");
    ASSERT_FALSE(dialog.empty()) << result;
    EXPECT_EQ(dialog.at("active"), "0");
    const auto badge = fields(result, "script: report ProfileImage ");
    ASSERT_FALSE(badge.empty()) << result;
    EXPECT_EQ(badge.at("sprite").rfind("web/", 0), 0U) << badge.at("sprite");
    const Shot shot(dir / "badge.png");
    ASSERT_TRUE(shot.ok());
    const int x = std::stoi(badge.at("x"));
    const int y = std::stoi(badge.at("y"));
    const kaz::test::Rgb centre = shot.at(x, y);
    EXPECT_LT(std::abs(centre.r - 20) + std::abs(centre.g - 200) + std::abs(centre.b - 60), 30)
        << centre.r << "," << centre.g << "," << centre.b;
    // The login dialog's screenshot was taken over the title.
    EXPECT_TRUE(Shot(dir / "login.png").ok());
    if (!::testing::Test::HasFailure() && std::getenv("KAZ_KEEP_SHOTS") == nullptr) {
        fs::remove_all(dir);
    }
}

}  // namespace
