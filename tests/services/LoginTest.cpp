// The login at the title against a test host: the device-login flow to its every end, the
// first name, the pictures of the badge and the profile preview, the logout.
#include <gtest/gtest.h>

#include <string>

#include "platform/Node.h"
#include "services/LoginFixture.h"

namespace kaz {
namespace {

using Poll = test::TestHost::Poll;
using Stage = LoginProgress::Stage;

// One row of the flow table. The polls are queued in order as the host's answers, loggedIn decides
// which of the two counters must read 1, and stage is where the flow must stop. The name becomes
// the end of the test's name, so it must be unique and free of spaces.
struct FlowCase {
    const char* name;
    std::vector<Poll> polls;
    bool loggedIn;
    Stage stage;
};

struct LoginFlow : LoginFixture, ::testing::WithParamInterface<FlowCase> {};

TEST_P(LoginFlow, EndsAsTheHostAnswers) {
    const FlowCase& c = GetParam();
    // The answers are queued before the login starts, so the first poll already finds its scripted
    // reply.
    for (const Poll poll : c.polls) {
        host.queuePolls({poll});
    }
    startLogin();
    EXPECT_TRUE(dialogOpen(L::LOGIN_PANEL));
    EXPECT_EQ(text(L::LOGIN_CODE), "WDJB-MJHT");
    EXPECT_EQ(text(L::LOGIN_LINK), host.url("/activate"));
    // Waiting on the sum of both counters lets a failure end the wait as well as a success. The
    // assert stops the test here because the checks below read the final state.
    ASSERT_TRUE(pump([this] { return successes + failures > 0; }, 2000));
    EXPECT_EQ(service().isLoggedIn(), c.loggedIn);
    // Exactly one result may be reported: Granted must give 1 and 0, Refused 0 and 1. A flow that
    // reported twice, or both ways, would fail here.
    EXPECT_EQ(successes, c.loggedIn ? 1 : 0);
    EXPECT_EQ(failures, c.loggedIn ? 0 : 1);
    EXPECT_EQ(stage(), c.stage);
    app->advance(0.5);
    // A completed login closes the dialog; one that went wrong says why until closed.
    EXPECT_EQ(shows(L::LOGIN_PANEL), !c.loggedIn);
    // After a failure there is no usable code left, so the code and its copy button must be gone
    // while the message stays. The cancel button then only closes the dialog.
    if (!c.loggedIn) {
        EXPECT_FALSE(text("Message").empty());
        EXPECT_FALSE(shows(L::LOGIN_COPY));
        EXPECT_FALSE(shows(L::LOGIN_CODE));
        tap(L::LOGIN_CANCEL);
        EXPECT_FALSE(shows(L::LOGIN_PANEL));
        EXPECT_EQ(sprite(L::PROFILE_IMAGE), "avatars/6");  // the badge as it was
        EXPECT_EQ(PM::playerName(*app), "Ann");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Host, LoginFlow,
    ::testing::Values(
        FlowCase{"Granted", {Poll::Pending, Poll::Pending, Poll::Grant}, true, Stage::Done},
        FlowCase{"Refused", {Poll::Pending, Poll::Deny}, false, Stage::Refused},
        FlowCase{"ExpiredByTheHost", {Poll::Expired}, false, Stage::Expired},
        FlowCase{"GrantWithoutAToken", {Poll::EmptyGrant}, false, Stage::Failed},
        FlowCase{"HostFails", {Poll::ServerError}, false, Stage::Failed}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// No poll answers are queued, so the end must come from the clock. After the first run the code is
// about 5.4 s old, short of its 7 s; after the second it is about 8.4 s old and the login has
// failed.
TEST_F(LoginFixture, TheCodeExpiresOnTheClockWhileThePlayerWaits) {
    host.expiresIn = 7;
    startLogin();  // the code showed about 0.4 s ago
    run(5.0);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(host.count("/token"), 2);  // at 2 s and 4 s
    run(3.0);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(stage(), Stage::Expired);
    EXPECT_FALSE(service().isLoggedIn());
}

TEST_F(LoginFixture, PollingFollowsTheHostsIntervalAndSlowsDownWhenAsked) {
    host.queuePolls({Poll::Pending, Poll::SlowDown, Poll::Pending, Poll::Grant});
    startLogin();  // the code showed about 0.4 s ago
    run(1.4);
    EXPECT_EQ(host.count("/token"), 0);  // the first poll waits one interval (2 s)
    run(0.4);
    EXPECT_EQ(host.count("/token"), 1);  // at 2 s
    run(2.0);
    EXPECT_EQ(host.count("/token"), 2);  // at 4 s: slow_down, so 2 + 5 s from now on
    run(6.5);
    EXPECT_EQ(host.count("/token"), 2);
    run(0.6);
    EXPECT_EQ(host.count("/token"), 3);  // at 11 s
    run(6.5);
    EXPECT_EQ(host.count("/token"), 3);
    run(0.8);
    EXPECT_EQ(host.count("/token"), 4);  // at 18 s: granted
    EXPECT_TRUE(service().isLoggedIn());
}

TEST_F(LoginFixture, CancellingStopsThePollingAndLeavesTheBadge) {
    startLogin();
    run(2.2);
    // The count so far is kept as the yardstick; the ten seconds after the cancel would hold
    // several more polls if polling went on.
    const int polled = host.count("/token");
    tap(L::LOGIN_CANCEL);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(stage(), Stage::Cancelled);
    EXPECT_FALSE(shows(L::LOGIN_PANEL));
    run(10.0);
    EXPECT_EQ(host.count("/token"), polled);
    EXPECT_EQ(sprite(L::PROFILE_IMAGE), "avatars/6");

    // The back key cancels too.
    tap(L::FB_BUTTON, 0.0);
    // The back key is pressed only once the code is showing, so that it meets a login that is
    // waiting for the player. The failure counter was not reset, hence 2 below.
    ASSERT_TRUE(pump([this] { return stage() == Stage::Code; }));
    back();
    EXPECT_EQ(failures, 2);
    EXPECT_FALSE(app->quitRequested());
}

TEST_F(LoginFixture, TheLoginResultCountsOnlyWithNoErrorNoCancelAndARawResult) {
    returningPlayer();
    startTitle();
    // Initialisation raises the success event too. It is waited for and then wiped from the
    // counter, or it would be mistaken for the first row's result.
    ASSERT_TRUE(pump([this] { return service().isInitialized() && successes == 1; }));
    successes = 0;
    FBManager& manager = *FBManager::instance(*app);
    // The result's fields are, in order, the error text, the cancelled flag and the raw result.
    // Each failing row spoils just one of them, so each condition is seen to matter by itself.
    struct Case {
        LoginResult result;
        bool success;
    };
    const Case cases[] = {
        {{"", false, R"({"access_token":"x"})"}, true},
        {{"", false, ""}, false},  // an empty raw result
        {{"access_denied", false, "{}"}, false},
        {{"", true, "{}"}, false},
    };
    // The expected totals run on through the table, so each row must raise one event of its kind
    // and none of the other. They end at 1 success and 3 failures; the null result then makes the
    // fourth failure.
    int expectSuccesses = 0;
    int expectFailures = 0;
    for (const Case& c : cases) {
        manager.HandleResult(&c.result);
        (c.success ? expectSuccesses : expectFailures) += 1;
        EXPECT_EQ(successes, expectSuccesses);
        EXPECT_EQ(failures, expectFailures);
    }
    manager.HandleResult(nullptr);
    EXPECT_EQ(failures, expectFailures + 1);
}

TEST_F(LoginFixture, ALoginShowsTheFirstNameAndThePictureOnTheBadgeAndInThePreview) {
    logIn();
    EXPECT_EQ(service().userId(), "1001");
    EXPECT_EQ(text(L::PROFILE_NAME), "Robin");
    EXPECT_EQ(PM::playerName(*app), "Robin");
    const auto picture = shownPicture(L::PROFILE_IMAGE);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 64);
    // Four bytes a pixel, rows of 64: row 32, column 32 starts at byte 8320. The three bytes from
    // there are red, green and blue; byte 3 further down is the alpha of the top left pixel.
    const std::size_t centre = (32U * 64U + 32U) * 4U;
    EXPECT_EQ(picture->rgba[centre], 230);
    EXPECT_EQ(picture->rgba[centre + 1], 40);
    EXPECT_EQ(picture->rgba[centre + 2], 200);
    EXPECT_EQ(picture->rgba[3], 0);  // cut round: the corner is clear
    // The picture was asked of the Graph host at the badge's size, with the token.
    bool asked = false;
    // Each request for the picture overwrites the flag, so the last one seen decides. Both the
    // exact size in the query and the bearer header must match.
    for (const auto& seen : host.seen()) {
        if (seen.path == "/1001/picture") {
            auto auth = seen.headers.find("Authorization");
            asked = seen.target == "/1001/picture?width=275&height=275" &&
                    auth != seen.headers.end() && auth->second == "Bearer tok-123";
        }
    }
    EXPECT_TRUE(asked);

    tap(L::PROFILE_BADGE);
    // The result of this wait is not asserted; if the picture never comes, the next check fails
    // and prints the sprite and the last log line to show why.
    pump([this] { return PictureStore::isStoreName(sprite(L::PROFILE_PREVIEW)); }, 120);
    EXPECT_NE(shownPicture(L::PROFILE_PREVIEW), nullptr)
        << sprite(L::PROFILE_PREVIEW) << " " << logLines.back();
    EXPECT_EQ(node(L::FB_LOGIN).find("Text")->getComponent<Text>()->text(), "Logout");
}

TEST_F(LoginFixture, AGraphErrorOnlyLogsAndTheNameStays) {
    {
        // The host's script is changed under its mutex, and the braces release it before the
        // login. Held any longer, it would block whatever on the host's side needs the same lock
        // to answer.
        const std::lock_guard lock(host.mutex);
        host.nameAnswer = R"({"error":{"message":""}})";  // present, even if empty
    }
    logIn();
    EXPECT_EQ(names, 0);
    EXPECT_EQ(text(L::PROFILE_NAME), "Ann");
    EXPECT_EQ(PM::playerName(*app), "Ann");
}

// Here the answer is valid but lacks the first name. No name event may be raised, and the stored
// name must not be blanked.
TEST_F(LoginFixture, AnAnswerWithoutAFirstNameKeepsTheStoredName) {
    {
        const std::lock_guard lock(host.mutex);
        host.nameAnswer = R"({"id":"1001"})";
    }
    logIn();
    EXPECT_EQ(names, 0);
    EXPECT_EQ(PM::playerName(*app), "Ann");
}

// One test for each way the picture can go wrong. The name comes in an answer of its own, so it
// must still change to Robin while the avatar stays.
struct BadPicture : LoginFixture, ::testing::WithParamInterface<test::TestHost::PictureMode> {};

TEST_P(BadPicture, LeavesTheAvatarThatWasShown) {
    {
        const std::lock_guard lock(host.mutex);
        host.pictureMode = GetParam();
    }
    logIn();
    EXPECT_EQ(text(L::PROFILE_NAME), "Robin");
    EXPECT_EQ(sprite(L::PROFILE_IMAGE), "avatars/6");
}

INSTANTIATE_TEST_SUITE_P(Host, BadPicture,
                         ::testing::Values(test::TestHost::PictureMode::Broken,
                                           test::TestHost::PictureMode::Oversized,
                                           test::TestHost::PictureMode::Missing));

TEST_F(LoginFixture, LoggingOutShowsAndStoresGuestAndForgetsTheToken) {
    logIn();
    ASSERT_TRUE(service().isLoggedIn());
    EXPECT_EQ(node(L::FB_BUTTON).find("Text")->getComponent<Text>()->text(), "LOG OUT");
    int logouts = 0;
    const Subscription out = FBManager::onFBLogoutSuccess(*app).subscribe([&] { ++logouts; });
    // The same button logs in or out by the current state, which its label shows: LOG OUT before
    // this tap, LOG IN after it.
    tap(L::FB_BUTTON);
    EXPECT_EQ(logouts, 1);
    EXPECT_FALSE(service().isLoggedIn());
    EXPECT_EQ(text(L::PROFILE_NAME), "Guest");
    EXPECT_EQ(PM::playerName(*app), "Guest");
    EXPECT_EQ(node(L::FB_BUTTON).find("Text")->getComponent<Text>()->text(), "LOG IN");
    EXPECT_EQ(sprite(L::PROFILE_IMAGE), "avatars/6");
    // Nothing carries the token any more.
    EXPECT_TRUE(service().headersFor(host.url("/1001/picture")).empty());
}

TEST_F(LoginFixture, TheTokenGoesOnlyToTheGraphHost) {
    app->global<LoginSettings>().graphHost = host.url("/");  // a closing slash is no matter
    logIn();
    EXPECT_NE(shownPicture(L::PROFILE_IMAGE), nullptr);
    EXPECT_FALSE(service().headersFor(host.url("/1001/picture?width=300&height=300")).empty());
    EXPECT_TRUE(service().headersFor(host.url() + ".example.org/x").empty());
    EXPECT_TRUE(
        service().headersFor("http://127.0.0.2:" + std::to_string(host.port) + "/").empty());
}

}  // namespace
}  // namespace kaz
