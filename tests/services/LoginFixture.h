// The title scene with the login pointed at a test host in this process: the login host,
// the Graph API and the picture host are all that host on 127.0.0.1.
#pragma once

#include "frontend/LoginDialog.h"
#include "frontend/TitleFixture.h"
#include "platform/Pictures.h"
#include "platform/social/LoginService.h"
#include "web/TestHost.h"

namespace kaz {

struct LoginFixture : TitleFixture {
    using Poll = test::TestHost::Poll;
    using Stage = LoginProgress::Stage;

    void SetUp() override {
        TitleFixture::SetUp();
        LoginSettings& login = app->global<LoginSettings>();
        login.host = host.url();
        login.clientId = "kaz-test";
        login.graphHost = host.url();
        login.secretStore = "memory";
        subscriptions.push_back(
            FBManager::onFBLoginSuccess(*app).subscribe([this] { ++successes; }));
        subscriptions.push_back(
            FBManager::onFBLoginFailure(*app).subscribe([this] { ++failures; }));
        subscriptions.push_back(
            FBManager::onFBNameRecvd(*app).subscribe([this](const std::string&) { ++names; }));
    }

    LoginService& service() { return LoginService::of(*app); }
    [[nodiscard]] Stage stage() { return service().progress().stage; }
    bool pump(const std::function<bool()>& done, int frames = 600) {
        return test::TestHost::pump(*app, done, frames);
    }
    void settle() { test::TestHost::settle(*app); }
    // Runs the app's clock on by `seconds`, the network answering between frames.
    void run(double seconds) {
        const int frames = static_cast<int>(seconds * 60.0 + 0.5);
        for (int i = 0; i < frames; ++i) {
            WebRequests::of(*app).waitForActivity(5);
            app->advance(1.0 / 60.0);
        }
        settle();
    }

    // A returning player at the title who taps the login button until the code shows.
    void startLogin() {
        returningPlayer();
        startTitle();
        ASSERT_TRUE(pump([this] { return service().isInitialized() && successes == 1; }));
        successes = 0;
        tap(L::FB_BUTTON, 0.0);
        ASSERT_TRUE(pump([this] { return stage() == Stage::Code; })) << "no code came";
        app->advance(0.4);  // the dialog's animation
    }
    // Logs in: the host grants the token at the first poll.
    void logIn() {
        host.queuePolls({Poll::Grant});
        startLogin();
        ASSERT_TRUE(pump([this] { return successes > 0; }, 400)) << "the login did not end";
        // The name and the picture follow; a picture is decoded off the frame.
        settle();
        pump([this] { return PictureStore::isStoreName(sprite(L::PROFILE_IMAGE)); }, 120);
        settle();
        app->advance(0.5);  // the dialog's closing animation
    }
    std::shared_ptr<const Picture> shownPicture(std::string_view node) {
        return PictureStore::of(*app).find(sprite(node));
    }

    test::TestHost host;
    int successes = 0;
    int failures = 0;
    int names = 0;
    std::vector<Subscription> subscriptions;
};

}  // namespace kaz
