// A login kept in the desktop's keyring between runs: the next start is logged in, until
// the Graph host refuses the token or the player logs out. Runs inside its own keyring
// session (tests/social/with-keyring.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/App.h"
#include "platform/social/LoginService.h"
#include "web/TestHost.h"

namespace kaz {
namespace {

using Poll = test::TestHost::Poll;

struct GameRun {
    explicit GameRun(test::TestHost& host) {
        LoginSettings& settings = app->global<LoginSettings>();
        settings.host = host.url();
        settings.graphHost = host.url();
        settings.clientId = "kaz-kept-test";
        settings.secretStore = "auto";
        bool ready = false;
        service().init([&ready] { ready = true; });
        EXPECT_TRUE(test::TestHost::pump(*app, [&ready] { return ready; }));
    }
    LoginService& service() { return LoginService::of(*app); }
    bool logIn() {
        std::optional<LoginResult> result;
        service().logIn({"public_profile", "email"},
                        [&result](const LoginResult& r) { result = r; });
        test::TestHost::pump(
            *app, [&] { return result.has_value(); }, 400);
        return result && result->error.empty() && !result->rawResult.empty();
    }
    std::unique_ptr<App> app = App::headless();
};

TEST(KeptLogin, StandsAtTheNextStartUntilRefusedOrLoggedOut) {
    if (std::getenv("KAZ_KEYRING_SESSION") == nullptr) {
        GTEST_SKIP() << "runs only inside its own keyring session (tests/social/with-keyring.sh)";
    }
    test::TestHost host;
    host.queuePolls({Poll::Grant, Poll::Grant});
    {
        GameRun first(host);
        EXPECT_FALSE(first.service().isLoggedIn());
        ASSERT_TRUE(first.logIn());
        EXPECT_EQ(first.service().secretKind(), "desktop keyring");
    }
    {
        GameRun second(host);
        EXPECT_TRUE(second.service().isLoggedIn());
        EXPECT_EQ(second.service().userId(), "1001");
    }
    {
        const std::lock_guard lock(host.mutex);
        host.token = "a-new-one";  // the kept token is refused now
    }
    {
        GameRun third(host);
        EXPECT_FALSE(third.service().isLoggedIn());
    }
    {
        GameRun fourth(host);  // and it was forgotten
        EXPECT_FALSE(fourth.service().isLoggedIn());
        ASSERT_TRUE(fourth.logIn());
        fourth.service().logOut();
    }
    {
        GameRun fifth(host);
        EXPECT_FALSE(fifth.service().isLoggedIn());
    }
}

}  // namespace
}  // namespace kaz
