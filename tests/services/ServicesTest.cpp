#include <gtest/gtest.h>

#include <string>

#include "data/PreferenceManager.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/social/LoginService.h"
#include "services/FBManager.h"
#include "services/Reachability.h"

namespace kaz {
namespace {

// The heading of Linux's /proc/net/route. Addresses below are hexadecimal with the lowest byte
// first, so 0102A8C0 is 192.168.2.1. In the flags, 1 means up and 2 means through a gateway.
constexpr const char* kHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

struct RouteCase {
    const char* name;
    std::string rows;
    bool reachable;
};

// A row counts only when its destination is 00000000, its up bit is set and it is not on lo. Flags
// 0003 pass, while 0002 names a gateway on a route that is down. One good row is enough, wherever
// it stands, and a row with too few columns is passed over.
TEST(Reachability, ADefaultRouteOnAnInterfaceThatIsUpMakesTheNetworkReachable) {
    const RouteCase cases[] = {
        {"default route up", "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         true},
        {"only a local subnet", "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
         false},
        {"default route down", "eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n",
         false},
        {"default route over loopback",
         "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", false},
        {"a short line", "eth0\t00000000\n", false},
        {"no routes", "", false},
        {"second row is the default",
         "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
         "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n",
         true},
    };
    for (const RouteCase& c : cases) {
        EXPECT_EQ(Reachability::hasDefaultRoute(std::string(kHeader) + c.rows), c.reachable)
            << c.name;
    }
    // Without the header line the first row is read as the header.
    EXPECT_FALSE(Reachability::hasDefaultRoute(cases[0].rows));
}

TEST(Reachability, AProbeStandsTheDeviceOfflineOrOnlineAndAnEmptyOneRestoresTheMachine) {
    auto app = App::headless(1);
    Reachability& reach = Reachability::of(*app);
    reach.setProbe([] { return false; });
    EXPECT_FALSE(reach.isReachable());
    reach.setProbe([] { return true; });
    EXPECT_TRUE(reach.isReachable());
    reach.setProbe({});
    // The machine running the test may be online or not, so the answer is compared with the
    // system's own rather than with a fixed value.
    EXPECT_EQ(reach.isReachable(), Reachability::systemReachable());
    EXPECT_EQ(&Reachability::of(*app), &reach);
}

// Preferences and the login's secrets are kept in memory, so a test neither finds nor leaves a
// stored login on the machine.
struct Login : ::testing::Test {
    void SetUp() override {
        app = App::headless(1);
        app->logger().setSink(nullptr);
        PreferenceManager::useMemoryStore(*app);
        app->global<LoginSettings>().secretStore = "memory";
        app->sceneRoot().createChild("Prefs").addComponent<PreferenceManager>();
        subscriptions[0] = FBManager::onFBLoginSuccess(*app).subscribe([this] { ++successes; });
        subscriptions[1] = FBManager::onFBLoginFailure(*app).subscribe([this] { ++failures; });
        subscriptions[2] = FBManager::onFBLogoutSuccess(*app).subscribe([this] { ++logouts; });
        manager = &FBManager::addTo(app->sceneRoot());
    }

    std::unique_ptr<App> app;
    FBManager* manager = nullptr;
    int successes = 0;
    int failures = 0;
    int logouts = 0;
    Subscription subscriptions[3];
};

TEST_F(Login, InitialisationCompletesOncePerRunAndTellsListenersAsALoginDoes) {
    EXPECT_EQ(app->findObject(FBManager::OBJECT_NAME), &manager->node());
    // The manager was added under the scene's root but must end up under the persistent one, which
    // is what lets it outlive a change of scene.
    EXPECT_EQ(manager->node().parent(), &app->persistentRoot());
    EXPECT_FALSE(manager->isInitialized());
    app->advance(0.1);
    EXPECT_TRUE(manager->isInitialized());
    // The success event does not prove a login: it is raised here with nobody logged in. A
    // listener has to ask isLoggedIn as well.
    EXPECT_EQ(successes, 1);
    EXPECT_FALSE(manager->isLoggedIn());
    EXPECT_TRUE(manager->userId().empty());

    // A copy that a later scene brings removes itself and raises nothing.
    FBManager& live = FBManager::addTo(app->sceneRoot());
    EXPECT_EQ(&live, manager);
    app->advance(0.1);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(FBManager::instance(*app), manager);
}

TEST_F(Login, ALoginRequestReportsFailureAndNothingElse) {
    app->advance(0.1);
    // Drops the success that initialisation raised, so that the zero expected below speaks of the
    // login alone.
    successes = 0;
    manager->onFBBtnTap();   // nobody logged in: a login
    EXPECT_EQ(failures, 0);  // the answer comes after the request returns
    app->advance(0.1);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(successes, 0);
    EXPECT_FALSE(manager->isLoggedIn());
    manager->logout();  // nobody to log out
    app->advance(0.1);
    EXPECT_EQ(logouts, 0);
}

TEST_F(Login, APictureWithoutAUrlIsTheLocalAvatar) {
    PreferenceManager::setProfileID(*app, 7);
    Node& slot = app->sceneRoot().createChild("Slot");
    // The image starts on avatar 1, so the change to the stored avatar 7 can be told from an image
    // left untouched.
    Image& image = slot.addComponent<Image>("avatars/1");
    manager->loadUserProfilePicEx(image, "");
    EXPECT_EQ(image.sprite(), "avatars/7");
    manager->loadUserProfilePicEx(image, "1234/picture?width=275&height=275");
    EXPECT_EQ(image.sprite(), "avatars/7");  // a picture by link waits for its download
}

}  // namespace
}  // namespace kaz
