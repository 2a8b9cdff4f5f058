// What the login does with what its hosts and other devices give it: a user id that is not
// a Graph id is no login; the token goes with the player's own picture only, never with a
// picture link of another player; a picture request follows a redirect only to the Graph
// host or a picture host the settings name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/Node.h"
#include "platform/Widgets.h"
#include "services/LoginFixture.h"

namespace kaz {
namespace {

using Seen = test::SeenRequest;

bool carriesToken(const Seen& seen) {
    const auto auth = seen.headers.find("Authorization");
    return auth != seen.headers.end() && !auth->second.empty();
}

struct IdCase {
    const char* name;
    const char* id;  // as the Graph host's JSON answer spells it
    bool loggedIn;
};

struct GraphUserId : LoginFixture, ::testing::WithParamInterface<IdCase> {};

TEST_P(GraphUserId, IsALoginOnlyWhenItIsANumber) {
    {
        const std::lock_guard lock(host.mutex);
        host.userId = GetParam().id;
    }
    host.queuePolls({Poll::Grant});
    startLogin();
    ASSERT_TRUE(pump([this] { return successes + failures > 0; }, 400));
    settle();
    EXPECT_EQ(service().isLoggedIn(), GetParam().loggedIn);
    EXPECT_EQ(successes, GetParam().loggedIn ? 1 : 0);
    for (const Seen& seen : host.seen()) {
        EXPECT_EQ(seen.target.find("zzz"), std::string::npos) << seen.target;
        EXPECT_EQ(seen.target.find(".."), std::string::npos) << seen.target;
    }
    for (const std::string& line : logLines) {
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_EQ(line.find("forged"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Host, GraphUserId,
                         ::testing::Values(IdCase{"Digits", "1001", true},
                                           IdCase{"QueryParameters", "1&access_token=zzz#", false},
                                           // A line break once the JSON is read.
                                           IdCase{"LineBreak", "10\\nlogin: forged line", false},
                                           IdCase{"Path", "../../me", false},
                                           IdCase{"Empty", "", false}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A seat of the table: "fb" shows a loaded picture, "Image" the avatar.
Node& seatSlot(App& app) {
    Node& slot = app.sceneRoot().createChild("Seat");
    slot.createChild("fb").addComponent<Image>();
    slot.createChild("Image").addComponent<Image>();
    return slot;
}

TEST_F(LoginFixture, OnlyThePlayersOwnPictureGoesWithTheToken) {
    logIn();
    ASSERT_TRUE(service().isLoggedIn());
    FBManager& manager = *FBManager::instance(*app);
    struct Case {
        std::string path;  // a picture link on the Graph host
        bool token;
    };
    const Case cases[] = {
        {"/1001/picture?width=300&height=300", true},   // the player's own
        {"/2002/picture?width=300&height=300", false},  // another player's
        {"/me?fields=id", false},                       // a path of another device's choice
        {"/1001/picture/../../me", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::size_t before = host.seen().size();
        Node& slot = seatSlot(*app);
        manager.loadUserProfilePic(slot, host.url(c.path), {});
        pump([&] { return host.seen().size() > before; }, 300);
        settle();
        const auto seen = host.seen();
        ASSERT_GT(seen.size(), before);
        EXPECT_EQ(carriesToken(seen.back()), c.token) << seen.back().target;
        slot.destroy();
        app->advance(0.0);
    }
}

struct RedirectCase {
    const char* name;
    bool toGraphHost;  // else to another host
    bool named;        // that other host is one of the settings' picture hosts
    bool followed;
};

struct PictureRedirect : LoginFixture, ::testing::WithParamInterface<RedirectCase> {};

TEST_P(PictureRedirect, IsFollowedOnlyToTheGraphHostOrANamedPictureHost) {
    const RedirectCase& c = GetParam();
    test::TestHost elsewhere;
    app->global<LoginSettings>().pictureHosts =
        c.named ? "https://pictures.example.org " + elsewhere.url() : "";
    {
        const std::lock_guard lock(host.mutex);
        host.pictureRedirect = (c.toGraphHost ? host : elsewhere).url("/moved/1001/picture");
    }
    logIn();
    EXPECT_EQ(PictureStore::isStoreName(sprite(L::PROFILE_IMAGE)), c.followed)
        << sprite(L::PROFILE_IMAGE);
    const int reached = (c.toGraphHost ? host : elsewhere).count("/moved/1001/picture");
    EXPECT_EQ(reached > 0, c.followed);
    // A redirected request carries no token.
    for (const Seen& seen : elsewhere.seen()) {
        EXPECT_FALSE(carriesToken(seen)) << seen.target;
    }
    for (const Seen& seen : host.seen()) {
        if (seen.path == "/moved/1001/picture") {
            EXPECT_FALSE(carriesToken(seen));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Host, PictureRedirect,
                         ::testing::Values(RedirectCase{"ToAnotherHost", false, false, false},
                                           RedirectCase{"ToAPictureHostOfTheSettings", false, true,
                                                        true},
                                           RedirectCase{"ToTheGraphHost", true, false, true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace kaz
