// One client on a game clock of the test's own, behind a gate of the fault proxy: cut off
// without a packet or a close, it knows within its silence limit, stays in its room as far
// as its user can tell, and once the network is back takes its place again; the calls it
// made meanwhile reach the others once.
#include <gtest/gtest.h>

#include "NetFixture.h"
#include "platform/App.h"

namespace kaz::test {
namespace {

TEST(ClientSilence, ABlackholedClientKnowsWithinItsSilenceLimitAndComesBack) {
    server::Limits limits;
    limits.pingTimeout = 0.5;  // real seconds: the server lets the stale link go quickly
    TestServer server(limits);
    FaultProxy proxy("127.0.0.1", server.port());
    const int gate = proxy.addGate();
    auto app = App::headless(3);
    Peer a(proxy.url(gate), app.get()), b(server.url());
    // The game's resend limit: silent for 6 s, the server is gone.
    a->setResendLimit(5);
    connectAll({&a, &b});
    seat({&a, &b}, "room");
    const std::int32_t actor = a->localMember()->actorNumber;

    // Frames in small steps of game time, the other client pumped in between.
    const auto frames = [&](double seconds, const std::function<bool()>& until) {
        for (double t = 0; t < seconds; t += 0.25) {
            app->advance(0.25, 0.25);
            pumpFor({&b}, 0.002);
            if (until && until()) {
                return t + 0.25;
            }
        }
        return -1.0;
    };
    frames(3.0, nullptr);  // keep-alives answered: nothing happens
    EXPECT_FALSE(a->resuming());

    proxy.setFault(gate, FaultProxy::Fault::Blackhole);
    const double knew = frames(20.0, [&] { return a->resuming(); });
    ASSERT_GT(knew, 0.0) << "never noticed";
    // Its last answer came at most one keep-alive before the cut.
    EXPECT_LE(knew, 6.25);
    EXPECT_GE(knew, 6.0 - 2.0);
    // To its user it is still connected and seated.
    EXPECT_TRUE(a->isConnected());
    EXPECT_TRUE(a->inRoom());
    EXPECT_TRUE(a->call("whileAway", {}, CallTarget::Others));
    ASSERT_TRUE(pumpUntil({&b}, [&] { return b.saw("away:" + std::to_string(actor)); }))
        << "the server lets the silent link go and tells the room";

    proxy.setFault(gate, FaultProxy::Fault::None);
    ASSERT_GT(frames(20.0, [&] { return b.saw("back:" + std::to_string(actor)); }), 0.0);
    frames(1.0, nullptr);
    EXPECT_FALSE(a->resuming());
    EXPECT_EQ(a->localMember()->actorNumber, actor);
    EXPECT_EQ(a->resumes(), 1U);
    EXPECT_EQ(
        std::count(b.events.begin(), b.events.end(), "call:whileAway:" + std::to_string(actor)), 1);
    EXPECT_FALSE(b.sawPrefix("memberLeft:"));
    EXPECT_FALSE(a.sawPrefix("lost:"));
}

// Pause and resume take the same path: a paused app past its background keep-alive is
// dropped by the server and kept away; back in the foreground it takes its place again.
TEST(ClientSilence, AnAppPausedPastItsKeepAliveComesBackToItsPlace) {
    server::Limits limits;
    limits.pingTimeout = 0.3;
    TestServer server(limits);
    auto app = App::headless(4);
    Peer a(server.url(), app.get()), b(server.url());
    connectAll({&a, &b});
    seat({&b, &a}, "room");
    const std::int32_t actor = a->localMember()->actorNumber;
    a->setBackgroundKeepAlive(0.5);
    app->setPaused(true);
    ASSERT_TRUE(pumpUntil({&b}, [&] { return b.saw("away:" + std::to_string(actor)); }));
    app->setPaused(false);
    for (int frame = 0; frame < 400 && !b.saw("back:" + std::to_string(actor)); ++frame) {
        app->advance(0.05, 0.05);
        pumpFor({&b}, 0.002);
    }
    EXPECT_TRUE(b.saw("back:" + std::to_string(actor)));
    for (int frame = 0; frame < 100 && a->resuming(); ++frame) {
        app->advance(0.05, 0.05);
        pumpFor({&b}, 0.002);
    }
    EXPECT_EQ(a->resumes(), 1U);
    EXPECT_EQ(a->localMember()->actorNumber, actor);
    EXPECT_FALSE(b.sawPrefix("memberLeft:"));
    EXPECT_FALSE(a.sawPrefix("lost:"));
}

}  // namespace
}  // namespace kaz::test
