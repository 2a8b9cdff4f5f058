// The redirect check at the title against a test host: every outcome of the file, the
// files that are ignored, the buttons and the back key, one download per run.
#include <gtest/gtest.h>

#include <string>

#include "platform/Node.h"
#include "platform/os/AppLauncher.h"
#include "platform/os/UrlOpener.h"
#include "services/GameRedirectSystem.h"
#include "services/LoginFixture.h"
#include "services/ServiceSettings.h"

namespace kaz {
namespace {

// Builds on the login fixture: the title's check is pointed at the test host's file, and links are
// recorded in opened instead of reaching a browser. A test sets the file first with serve, then
// calls startAndCheck, and only then reads redirect or the dialog.
struct RedirectFixture : LoginFixture {
    void SetUp() override {
        LoginFixture::SetUp();
        app->global<ServiceSettings>().redirectUrl = host.url("/redirect.json");
        UrlOpener::of(*app).setHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        returningPlayer();
    }
    // May be called again in the middle of a test; the new file and status then answer the next
    // title's request. The lock is released on return, before a title is started.
    void serve(std::string file, int status = 200) {
        const std::lock_guard lock(host.mutex);
        host.redirectFile = std::move(file);
        host.redirectStatus = status;
    }
    // An installed target: a command that exists (and does nothing).
    void install(const std::string& id) {
        app->global<AppLaunchSettings>().launch[id] = "/bin/true";
    }
    // Starts a title, lets its requests finish and gives the dialog half a second. The component
    // is looked up afresh on each call because a test may start the title several times, and a
    // pointer from an earlier title must not be used.
    void startAndCheck() {
        startTitle();
        settle();
        app->advance(0.5);
        redirect = app->findObject(L::REDIRECT)->getComponent<GameRedirectSystem>();
    }
    [[nodiscard]] bool showing() { return GameRedirectSystem::showingRedirectDilaog(*app); }

    std::vector<std::string> opened;
    GameRedirectSystem* redirect = nullptr;
};

// One row of the outcome table: the file, whether its target has a launch command, and what must
// follow. The column laterButton is read only when dialog is true.
struct OutcomeCase {
    const char* name;
    const char* file;
    bool installed;
    bool dialog;
    bool laterButton;
    bool launched;
};

struct RedirectOutcome : RedirectFixture, ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(RedirectOutcome, FollowsTheFile) {
    const OutcomeCase& c = GetParam();
    serve(c.file);
    if (c.installed) {
        install("com.example.next");
    }
    startAndCheck();
    // Checked in every row, so an outcome without a dialog is known to come from the file's
    // content and not from a request that was never made.
    EXPECT_EQ(host.count("/redirect.json"), 1);
    EXPECT_EQ(showing(), c.dialog);
    EXPECT_EQ(dialogOpen(L::REDIRECT_DIALOG), c.dialog);
    if (c.dialog) {
        EXPECT_EQ(text(L::REDIRECT_MESSAGE), "Please move");
        EXPECT_EQ(shows(L::REDIRECT_LATER), c.laterButton);
        EXPECT_TRUE(shows(L::REDIRECT_NOW));
    }
    // The whole list is compared, so a launch of a wrong id or a second launch fails as well as a
    // missing one.
    EXPECT_EQ(AppLauncher::of(*app).launched(), c.launched
                                                    ? std::vector<std::string>{"com.example.next"}
                                                    : std::vector<std::string>{});
    EXPECT_FALSE(shows(L::REDIRECT_LOADER));
}

// A piece of JSON without braces, to be joined into a file: an opening such as {"suspended":true,
// goes before it and a closing brace after it.
constexpr const char* kTarget = R"("targetplaystoreid":"com.example.next","message":"Please move")";

// The rows show the order of the decision. Without suspended, or without a target, nothing
// happens, even when an update is forced. An offer that is not forced shows the dialog with Later,
// and a missing forceupdate counts as false. A forced one launches an installed target at once
// with no dialog; if the target is not installed, the dialog comes without Later.
INSTANTIATE_TEST_SUITE_P(
    Table, RedirectOutcome,
    ::testing::Values(
        OutcomeCase{
            "NotSuspended",
            R"({"suspended":false,"forceupdate":true,"targetplaystoreid":"com.example.next","message":"Please move"})",
            true, false, false, false},
        OutcomeCase{"NoTarget", R"({"suspended":true,"forceupdate":true,"message":"Please move"})",
                    true, false, false, false},
        OutcomeCase{"EmptyTarget",
                    R"({"suspended":true,"targetplaystoreid":"","message":"Please move"})", false,
                    false, false, false},
        OutcomeCase{
            "NotForcedInstalled",
            R"({"suspended":true,"forceupdate":false,"targetplaystoreid":"com.example.next","message":"Please move"})",
            true, true, true, false},
        OutcomeCase{
            "NotForcedMissingKey",
            R"({"suspended":true,"targetplaystoreid":"com.example.next","message":"Please move"})",
            false, true, true, false},
        OutcomeCase{
            "ForcedInstalled",
            R"({"suspended":true,"forceupdate":true,"targetplaystoreid":"com.example.next","message":"Please move"})",
            true, false, false, true},
        OutcomeCase{
            "ForcedNotInstalled",
            R"({"suspended":true,"forceupdate":true,"targetplaystoreid":"com.example.next","message":"Please move"})",
            false, true, false, false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Pairs of a test name and a file that must be treated as if it said nothing.
struct BadFile : RedirectFixture,
                 ::testing::WithParamInterface<std::pair<const char*, std::string>> {};

TEST_P(BadFile, IsIgnored) {
    serve(GetParam().second);
    startAndCheck();
    EXPECT_EQ(host.count("/redirect.json"), 1);
    EXPECT_FALSE(showing());
    EXPECT_FALSE(shows(L::REDIRECT_DIALOG));
    // Not even the target id may be taken over from a refused file; a hidden dialog alone would
    // not show that.
    EXPECT_TRUE(redirect->androidBundleID.empty());
}

// Types are not converted: the text "true" is no boolean and the number 7 is no id. The last file
// is well formed and would bring up an offer at normal size; its 70000 bytes of padding are the
// only reason to refuse it.
INSTANTIATE_TEST_SUITE_P(
    Files, BadFile,
    ::testing::Values(std::pair<const char*, std::string>{"NotJson", "suspended: true"},
                      std::pair<const char*, std::string>{"AnArray", R"([{"suspended":true}])"},
                      std::pair<const char*, std::string>{
                          "SuspendedAsText",
                          std::string(R"({"suspended":"true",)") + kTarget + "}"},
                      std::pair<const char*, std::string>{
                          "TargetAsNumber", R"({"suspended":true,"targetplaystoreid":7})"},
                      std::pair<const char*, std::string>{
                          "TooLarge", std::string(R"({"suspended":true,)") + kTarget +
                                          R"(,"pad":")" + std::string(70000, 'x') + "\"}"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.first); });

TEST_F(RedirectFixture, AnHttpErrorIsRetriedAtTheNextTitleButASuccessNever) {
    // The body is a complete offer, so only the status 503 can be what keeps the dialog away.
    serve(std::string(R"({"suspended":true,)") + kTarget + "}", 503);
    startAndCheck();
    EXPECT_FALSE(showing());
    EXPECT_FALSE(GameRedirectSystem::downloadedConfig(*app));
    serve(R"({"suspended":false})");
    // The failed try left downloadedConfig false, so this title asks again and the count becomes
    // 2. The good answer sets the flag, and the third title must leave the count at 2. The flag
    // belongs to the app and so outlives a title.
    startAndCheck();
    EXPECT_EQ(host.count("/redirect.json"), 2);
    EXPECT_TRUE(GameRedirectSystem::downloadedConfig(*app));
    startAndCheck();
    EXPECT_EQ(host.count("/redirect.json"), 2);
}

// The two causes are tried one after the other. The first round downloads nothing, so the second
// is not skipped as already done: its zero comes from the cleared address.
TEST_F(RedirectFixture, WithNoNetworkOrNoUrlNothingIsAsked) {
    online = false;
    startAndCheck();
    EXPECT_EQ(host.count("/redirect.json"), 0);
    online = true;
    app->global<ServiceSettings>().redirectUrl.clear();
    startAndCheck();
    EXPECT_EQ(host.count("/redirect.json"), 0);
}

TEST_F(RedirectFixture, LaterAndTheBackKeyCloseAnOfferAndItDoesNotComeBack) {
    serve(std::string(R"({"suspended":true,)") + kTarget + "}");
    startAndCheck();
    ASSERT_TRUE(showing());
    back();  // closes the offer, does not quit
    app->advance(0.5);
    EXPECT_FALSE(showing());
    EXPECT_FALSE(shows(L::REDIRECT_DIALOG));
    EXPECT_FALSE(app->quitRequested());
    // The host still serves the same offer, yet a new title in the same run must not show it again
    // once the player has closed it.
    startAndCheck();
    EXPECT_FALSE(showing());
}

TEST_F(RedirectFixture, AForcedDialogIgnoresTheBackKeyAndDownloadNowOpensTheStorePage) {
    app->global<ServiceSettings>().storeHost = "https://store.example";
    // The id carries an & and an = on purpose. Pasted raw into the store link they would start a
    // second query parameter, x=1; encoded, they become %26 and %3D and stay part of the id.
    serve(
        R"({"suspended":true,"forceupdate":true,"targetplaystoreid":"com.example.next&x=1","message":"Please move"})");
    startAndCheck();
    ASSERT_TRUE(showing());
    // The back key must do nothing at all here: the dialog stays open and the app does not quit
    // either, so a forced move cannot be dodged that way.
    back();
    app->advance(0.5);
    EXPECT_TRUE(showing());
    EXPECT_TRUE(dialogOpen(L::REDIRECT_DIALOG));
    EXPECT_FALSE(app->quitRequested());
    tap(L::REDIRECT_NOW);
    EXPECT_FALSE(showing());
    EXPECT_FALSE(shows(L::REDIRECT_DIALOG));
    // The assert guards the index below: with no link recorded, opened[0] would read past the end
    // of the vector.
    ASSERT_EQ(opened.size(), 1U);
    // The id from the file is one query value, never more of the link.
    EXPECT_EQ(opened[0], "https://store.example/store/apps/details?id=com.example.next%26x%3D1");
}

// The handler records what gets through to it. That opened ends with a single entry shows that the
// file and javascript links were refused before the handler, not merely reported as failed.
TEST(UrlOpener, OpensOnlyWebLinks) {
    auto app = App::headless();
    std::vector<std::string> opened;
    UrlOpener::of(*app).setHandler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(UrlOpener::of(*app).open("https://example.org/a"));
    EXPECT_FALSE(UrlOpener::of(*app).open("file:///etc/passwd"));
    EXPECT_FALSE(UrlOpener::of(*app).open("javascript:alert(1)"));
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/a"});
}

TEST(AppLauncher, AnIdIsInstalledOnlyWithACommandThatExists) {
    auto app = App::headless();
    AppLauncher& launcher = AppLauncher::of(*app);
    EXPECT_FALSE(launcher.isInstalled("com.example.next"));  // none by default
    EXPECT_FALSE(launcher.launch("com.example.next"));
    // A setting is a command line, not just a path: it is split at the space into a program and
    // its argument, and a bare program name is searched on PATH. The second id has a setting too,
    // but its program does not exist, so it counts as not installed and its launch fails without
    // entering the launched list.
    app->global<AppLaunchSettings>().launch["com.example.next"] = "true --quiet";
    app->global<AppLaunchSettings>().launch["com.example.gone"] = "/no/such/program";
    EXPECT_TRUE(launcher.isInstalled("com.example.next"));  // found on PATH
    EXPECT_FALSE(launcher.isInstalled("com.example.gone"));
    EXPECT_EQ(launcher.command("com.example.next"), (std::vector<std::string>{"true", "--quiet"}));
    EXPECT_TRUE(launcher.launch("com.example.next"));
    EXPECT_FALSE(launcher.launch("com.example.gone"));
    EXPECT_EQ(launcher.launched(), std::vector<std::string>{"com.example.next"});
}

}  // namespace
}  // namespace kaz
