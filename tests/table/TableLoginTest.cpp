// The table with a player logged in: the own seat shows the login's picture and sends its
// link to the others; a profile from another device with a link of the Graph host
// downloads that picture into the sender's seat.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "TableFixture.h"
#include "platform/Pictures.h"
#include "platform/Widgets.h"
#include "platform/social/LoginService.h"
#include "services/FBManager.h"
#include "services/Reachability.h"
#include "session/RecordingClient.h"
#include "web/TestHost.h"

namespace kaz {
namespace {

using testing::RecordingClient;
using testing::SentCall;
using L = TableLayout;

class LoggedInTable : public testing::TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        LoginSettings& login = app->global<LoginSettings>();
        login.host = host.url();
        login.graphHost = host.url();
        login.secretStore = "memory";
        Reachability::of(*app).setProbe([] { return true; });
        FBManager::addTo(app->persistentRoot());
        host.queuePolls({test::TestHost::Poll::Grant});
        bool ready = false;
        LoginService::of(*app).init([&ready] { ready = true; });
        ASSERT_TRUE(test::TestHost::pump(*app, [&ready] { return ready; }));
        LoginService::of(*app).logIn({"public_profile"}, [](const LoginResult&) {});
        ASSERT_TRUE(
            test::TestHost::pump(*app, [this] { return LoginService::of(*app).isLoggedIn(); }));
        PreferenceManager::setPlayerName(*app, "Robin");
    }
    Image* fbPicture(std::size_t seat) {
        return table->view.profileImages[seat]->find("fb")->getComponent<Image>();
    }
    bool waitForPicture(std::size_t seat) {
        return test::TestHost::pump(
            *app, [&] { return PictureStore::isStoreName(fbPicture(seat)->sprite()); }, 240);
    }

    test::TestHost host;
    std::vector<SentCall> sent;
    // Stays null until a recording client is installed and created, so it must not be used before
    // the scene has loaded.
    RecordingClient* client = nullptr;
};

TEST_F(LoggedInTable, TheOwnSeatShowsTheLoginsPictureAndSendsItsLink) {
    testing::installRecordingClient(*app, sent, client);
    Constants::of(*app).PLAY_LOCAL = false;
    Constants::of(*app).NUM_OF_PLAYERS = 2;
    ASSERT_TRUE(app->loadSceneNow(L::SCENE_2P));
    table = app->findObject(L::TABLE)->getComponent<GameScene>();
    app->advance(kFrame);
    client->room = testing::roomOfPeople(2, 1);
    table->updateJoinedPlayers(client->room);

    const std::string link = host.url("/1001/picture?width=300&height=300");
    bool sentLink = false;
    for (const SentCall& call : sent) {
        if (call.method == "onProfileInfoUpdate") {
            sentLink = std::get<std::int32_t>(call.args[1]) == -1 &&
                       std::get<std::string>(call.args[2]) == "Robin" &&
                       std::get<std::string>(call.args[3]) == link;
        }
    }
    EXPECT_TRUE(sentLink);
    ASSERT_TRUE(waitForPicture(0));
    EXPECT_TRUE(table->view.profileImages[0]->find("fb")->activeSelf());
    EXPECT_FALSE(table->view.profileImages[0]->find("Image")->activeSelf());
    EXPECT_EQ(seat(0).mProfileTexture, fbPicture(0)->sprite());
    EXPECT_TRUE(seat(0).mIsFbProfile);
    EXPECT_EQ(host.count("/1001/picture"), 1);

    // A picture of another player on the Graph host comes into that player's seat; a link
    // elsewhere is never fetched.
    table->updateProfileInfo(2, -1, "Ode", host.url("/1002/picture?width=300&height=300"));
    ASSERT_TRUE(waitForPicture(1));  // actor 2 sits at seat 1
    EXPECT_TRUE(seat(1).mIsFbProfile);
    EXPECT_EQ(seat(1).mProfileTexture, fbPicture(1)->sprite());
    const std::size_t asked = host.seen().size();
    table->updateProfileInfo(2, -1, "Ode", "http://127.0.0.2:1/elsewhere.png");
    test::TestHost::settle(*app);
    EXPECT_EQ(host.seen().size(), asked);
    EXPECT_EQ(WebRequests::of(*app).inFlight(), 0U);
}

TEST_F(LoggedInTable, AnAvatarChosenSinceTheLoginIsShownAndSentInstead) {
    PreferenceManager::setIsProfilePicChanged(*app, true);
    PreferenceManager::setProfileID(*app, 9);
    startTable(4);
    EXPECT_EQ(table->view.profileImages[0]->find("Image")->getComponent<Image>()->sprite(),
              "avatars/9");
    EXPECT_EQ(seat(0).mProfileTexture, "avatars/9");
    EXPECT_EQ(host.count("/1001/picture"), 0);
}

}  // namespace
}  // namespace kaz
