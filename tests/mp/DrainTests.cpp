// A drain on the server's own clock: the node turns not ready, takes no new rooms or joins
// (the connection that asks is closed as going away), lets the rooms it holds play on and
// stops once the last has emptied, or closes what is left as going away (1001) at the
// drain timeout. The game's client does not try to come back to a node going away.
#include <gtest/gtest.h>

#include "FakeNode.h"
#include "MpFixture.h"
#include "RawPeer.h"
#include "StatusPort.h"

namespace kaz::test {
namespace {

constexpr double kDrainTimeout = 25.0;

std::unique_ptr<TestServer> drainingServer(server::ManualServerClock& clock) {
    server::ServerSettings settings;
    settings.admin = true;
    settings.clock = &clock;
    settings.drainTimeout = kDrainTimeout;
    // The clock jumps by seconds at a time: no peer counts as silent for it.
    settings.limits.pingTimeout = 10 * kDrainTimeout;
    return std::make_unique<TestServer>(settings);
}

// Moves the server's clock and waits until it has run what came due.
void advance(TestServer& server, server::ManualServerClock& clock, double seconds) {
    clock.advance(seconds);
    ASSERT_TRUE(server.server().catchUp(5.0)) << "the server's thread does not answer";
}

// The peer's connection was closed and the server had said it is going away, and the
// client is not taking its place back.
bool goneAway(Peer& peer) {
    return peer.sawPrefix("lost:") && peer->serverWentAway() && !peer->isConnected();
}

TEST(MpDrain, ARoomFinishesItsRoundWhileNewJoinsAreRefusedThenTheNodeStops) {
    server::ManualServerClock clock;
    auto server = drainingServer(clock);
    const std::uint16_t admin = server->server().adminPort();
    Peer a(server->url()), b(server->url()), lobby(server->url());
    connectAll({&a, &b, &lobby});
    seat({&a, &b}, "room");

    const HttpReply asked = httpRequest(admin, "POST", "/drain");
    EXPECT_EQ(asked.status, 202);
    ASSERT_TRUE(server->server().catchUp(5));
    EXPECT_TRUE(server->server().draining());
    const HttpReply ready = httpGet(admin, "/readyz");
    EXPECT_EQ(ready.status, 503);
    EXPECT_EQ(ready.body, "not ready: draining\n");
    EXPECT_EQ(httpGet(admin, "/healthz").status, 200);

    // New games are refused, whoever asks: a client already here, or one that connects now.
    Peer late(server->url());
    connectAll({&late});
    ASSERT_TRUE(lobby->joinRandomRoom({}, 0));
    ASSERT_TRUE(late->createRoom("new", roomOf(2)));
    ASSERT_TRUE(pumpUntil({&lobby, &late}, [&] { return goneAway(lobby) && goneAway(late); }));
    EXPECT_TRUE(lobby.sawPrefix("randomFailed:"));
    EXPECT_TRUE(late.sawPrefix("createFailed:"));
    EXPECT_EQ(lobby.events.back(), "lost:the server is going away");

    // The room plays on, well past what a drain of a quiet node would take.
    advance(*server, clock, kDrainTimeout / 2);
    a->call("play", {}, CallTarget::Others);
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return b.sawPrefix("call:play"); }));
    const std::string metrics = httpGet(admin, "/metrics").body;
    EXPECT_EQ(metric(metrics, "kaz_draining"), 1);
    EXPECT_EQ(metric(metrics, "kaz_ready"), 0);
    EXPECT_EQ(metric(metrics, "kaz_refusals_total{reason=\"draining\"}"), 2);
    EXPECT_EQ(metric(metrics, "kaz_rooms"), 1);
    EXPECT_FALSE(server->finished());

    // Its members leave at the round's end: the room is done, and so is the node. Who is
    // still connected is closed as going away.
    b->leaveRoom();
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.saw("memberLeft:2"); }));
    EXPECT_FALSE(server->finished());
    a->leaveRoom();
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return goneAway(a) && goneAway(b); }));
    EXPECT_EQ(a.events.back(), "lost:drain asked on the status port");
    ASSERT_TRUE(pumpUntil({}, [&] { return server->finished(); }));
    EXPECT_EQ(httpGet(admin, "/healthz").status, 0);  // the status port has closed
}

TEST(MpDrain, RoomsStillPlayingAtTheDrainTimeoutAreClosedAsGoingAway) {
    server::ManualServerClock clock;
    auto server = drainingServer(clock);
    Peer a(server->url()), b(server->url()), c(server->url());
    connectAll({&a, &b, &c});
    seat({&a, &b, &c}, "room");

    server->server().drain("rolling upgrade");
    ASSERT_TRUE(server->server().catchUp(5));
    advance(*server, clock, kDrainTimeout - 0.1);
    a->call("stillHere", {}, CallTarget::Others);
    ASSERT_TRUE(pumpUntil({&a, &b, &c}, [&] { return c.sawPrefix("call:stillHere"); }));
    EXPECT_TRUE(a->inRoom());

    advance(*server, clock, 0.2);
    ASSERT_TRUE(pumpUntil({&a, &b, &c}, [&] { return goneAway(a) && goneAway(b) && goneAway(c); }));
    for (Peer* peer : {&a, &b, &c}) {
        // Lost at once: not away, not taking the place back on a node that is going.
        EXPECT_EQ(peer->events.back(), "lost:rolling upgrade");
        EXPECT_FALSE((*peer)->inRoom());
    }
    ASSERT_TRUE(pumpUntil({}, [&] { return server->finished(); }));
}

TEST(MpDrain, AQuietNodeStopsAtOnceClosingWithGoingAwayAndADrainTwiceIsOne) {
    server::ManualServerClock clock;
    auto server = drainingServer(clock);
    Peer idle(server->url());
    connectAll({&idle});
    // A connection closed for what it sent is told so (1008), not that the server goes.
    RawPeer rude(server->url());
    ASSERT_TRUE(rude.pumpUntil([&] { return rude.opened; }));
    rude.sendBytes("not a message");
    ASSERT_TRUE(rude.pumpUntil([&] { return rude.closed; }));
    EXPECT_EQ(rude.link.closeCode(), 1008);
    RawPeer quiet(server->url());  // connected, never greeted
    ASSERT_TRUE(quiet.pumpUntil([&] { return quiet.opened; }));

    server->server().drain("first");
    server->server().drain("second");
    ASSERT_TRUE(pumpUntil({&idle}, [&] { return goneAway(idle); }));
    EXPECT_EQ(idle.events.back(), "lost:first");
    ASSERT_TRUE(quiet.pumpUntil([&] { return quiet.closed; }));
    EXPECT_EQ(quiet.link.closeCode(), 1001);
    EXPECT_EQ(quiet.closeCause, "first");
    ASSERT_TRUE(pumpUntil({}, [&] { return server->finished(); }));
}

struct CloseCase {
    const char* name;
    std::uint16_t code;
    bool resumes;  // the client tries to take its place back
};

class MpGoingAway : public ::testing::TestWithParam<CloseCase> {};

// A close that says only its code (no error before it): going away (1001) ends the
// connection for good; another close of a member that can resume is a drop to come back from.
TEST_P(MpGoingAway, TheClientResumesOnlyAgainstANodeNotGoingAway) {
    const CloseCase& c = GetParam();
    FakeNode node;
    node.setScript([](int, const wire::ClientMessage& message) {
        if (message.has_hello()) {
            return FakeNode::greeting();
        }
        std::vector<wire::ServerMessage> out;
        if (message.has_create_room()) {
            wire::RoomJoined& joined = *out.emplace_back().mutable_room_joined();
            joined.set_name(message.create_room().name());
            joined.set_actor(1);
            joined.set_master(1);
            joined.set_max_members(2);
            joined.mutable_members()->Add()->set_actor(1);
            joined.set_resume_token("token");
            joined.set_room_id(1);
        }
        return out;
    });
    Peer peer(node.url());
    connectAll({&peer});
    ASSERT_TRUE(peer->createRoom("room", roomOf(2)));
    ASSERT_TRUE(pumpUntil({&peer}, [&] { return peer->inRoom(); }));

    node.closeAll(c.code);
    if (c.resumes) {
        EXPECT_TRUE(pumpUntil({&peer}, [&] { return node.connections() == 2; }));
        EXPECT_FALSE(peer->serverWentAway());
        EXPECT_FALSE(peer.sawPrefix("lost:"));
    } else {
        ASSERT_TRUE(pumpUntil({&peer}, [&] { return peer.sawPrefix("lost:"); }));
        EXPECT_TRUE(peer->serverWentAway());
        EXPECT_FALSE(peer->isConnected());
        pumpFor({&peer}, 0.3);
        EXPECT_EQ(node.connections(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, MpGoingAway,
                         ::testing::Values(CloseCase{"GoingAway", 1001, false},
                                           CloseCase{"InternalError", 1011, true}),
                         [](const ::testing::TestParamInfo<CloseCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

}  // namespace
}  // namespace kaz::test
