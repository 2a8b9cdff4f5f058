// Connecting, the lobby, rooms, members, the master client and properties, with two to
// five clients against the real server.
#include <gtest/gtest.h>

#include "MpFixture.h"
#include "platform/App.h"

namespace kaz::test {
namespace {

using Strings = std::vector<std::string>;
using Actors = std::vector<std::int32_t>;

// The whole event list is compared, not searched, so an extra, missing or reordered event fails
// the test as well.
TEST(MpConnect, GreetsThenEntersTheLobbyByItself) {
    TestServer server;
    Peer a(server.url());
    EXPECT_FALSE(a->isConnected());
    connectAll({&a});
    EXPECT_EQ(a.events, (Strings{"connected", "lobby"}));
    EXPECT_TRUE(a->isConnected());
    EXPECT_FALSE(a->inRoom());
    EXPECT_FALSE(a->connect("v2.3")) << "already connected";
}

TEST(MpConnect, NoServerFailsTheAttempt) {
    std::uint16_t freePort = 0;
    {
        // This server lives only to the end of the block. It supplies a port number that was valid
        // a moment ago and on which, once it is destroyed, nothing should be listening.
        TestServer gone;
        freePort = gone.port();
    }
    Peer a(std::string("ws://127.0.0.1:").append(std::to_string(freePort)).append("/"));
    // True means only that the attempt began. Its failure arrives later as an event, while the
    // client is being pumped.
    ASSERT_TRUE(a->connect("v2.3"));
    ASSERT_TRUE(pumpUntil({&a}, [&] { return a.sawPrefix("connectFailed:"); }));
    EXPECT_FALSE(a->isConnected());
    EXPECT_FALSE(a.saw("connected"));
    // A bad URL fails the same way, from the poll.
    Peer b("http://nowhere");
    ASSERT_TRUE(b->connect("v2.3"));
    ASSERT_TRUE(pumpUntil({&b}, [&] { return b.sawPrefix("connectFailed:"); }));
}

// The same calls are refused in two states. Before the connection every request returns false;
// after it, in the lobby, those that act on a current room still do. The refusal is the return
// value, so nothing is pumped for it.
TEST(MpConnect, RequestsNeedAConnection) {
    TestServer server;
    Peer a(server.url());
    EXPECT_FALSE(a->joinRandomRoom({}, 4));
    EXPECT_FALSE(a->createRoom("r", {}));
    EXPECT_FALSE(a->joinRoom("r"));
    EXPECT_FALSE(a->leaveRoom());
    EXPECT_FALSE(a->setLocalProperties({{"isRealPlayer", true}}));
    EXPECT_FALSE(a->call("m", {}, CallTarget::All));
    connectAll({&a});
    EXPECT_FALSE(a->leaveRoom()) << "not in a room";
    EXPECT_FALSE(a->setRoomOpen(false));
    EXPECT_FALSE(a->call("m", {}, CallTarget::All));
}

TEST(MpConnect, OnlyEqualVersionsMeet) {
    TestServer server;
    Peer a(server.url()), b(server.url()), c(server.url());
    connectAll({&a, &c});
    connectAll({&b}, "v2.4");
    // KAZ has to be listed in lobbyProperties as well as set, or random joins could not match on
    // it and b's failure below would prove nothing about versions.
    RoomOptions options = roomOf(4);
    options.customProperties = {{"KAZ", 4}};
    options.lobbyProperties = {"KAZ"};
    ASSERT_TRUE(a->createRoom("same", options));
    ASSERT_TRUE(pumpUntil({&a}, [&] { return a->inRoom(); }));

    b->joinRoom("same");
    ASSERT_TRUE(pumpUntil({&b}, [&] { return b.sawPrefix("joinFailed:"); }));
    // This is the same filter and size with which c succeeds below, so the version is the only
    // difference between the two outcomes.
    b->joinRandomRoom({{"KAZ", 4}}, 4);
    ASSERT_TRUE(pumpUntil({&b}, [&] { return b.sawPrefix("randomFailed:"); }));
    // Its own version may use the same name.
    b->createRoom("same", roomOf(4));
    ASSERT_TRUE(pumpUntil({&b}, [&] { return b->inRoom(); }));

    c->joinRandomRoom({{"KAZ", 4}}, 4);
    // Two rooms named "same" exist by now, so the name alone cannot tell which one c entered. The
    // memberJoined event on a shows that it is a's.
    ASSERT_TRUE(pumpUntil({&a, &c}, [&] { return c->inRoom() && a.saw("memberJoined:2"); }));
    EXPECT_EQ(c->roomName(), "same");
}

TEST(MpRoom, CreatorIsMasterAndJoinersGetActorsInOrder) {
    TestServer server;
    Peer a(server.url()), b(server.url()), c(server.url()), d(server.url());
    connectAll({&a, &b, &c, &d});
    seat({&a, &b, &c}, "room", 3);
    // A client hears of its own entry as "joined" and of later arrivals by actor number, so a gets
    // no memberJoined:1. For b, second in, the list below holds only memberJoined:3; those already
    // seated come with the member list.
    EXPECT_EQ(a.events, (Strings{"connected", "lobby", "lobbyLeft", "joined", "memberJoined:2",
                                 "memberJoined:3"}));
    for (Peer* p : {&a, &b, &c}) {
        EXPECT_EQ(p->actors(), (Actors{1, 2, 3}));
        ASSERT_TRUE(p->client->masterClient());
        EXPECT_EQ(p->client->masterClient()->actorNumber, 1);
    }
    EXPECT_TRUE(a->isMasterClient());
    EXPECT_FALSE(b->isMasterClient());
    EXPECT_EQ(b->localMember()->actorNumber, 2);
    EXPECT_TRUE(b->localMember()->isLocal);
    EXPECT_FALSE(b->members().front()->isLocal);
    EXPECT_TRUE(b->members().front()->isMaster);
    EXPECT_EQ(b.events, (Strings{"connected", "lobby", "lobbyLeft", "joined", "memberJoined:3"}));

    // Full.
    d->joinRoom("room");
    ASSERT_TRUE(pumpUntil({&d}, [&] { return d.sawPrefix("joinFailed:"); }));
    EXPECT_FALSE(d->inRoom());
}

TEST(MpRoom, NameInUseFailsTheCreate) {
    TestServer server;
    Peer a(server.url()), b(server.url());
    connectAll({&a, &b});
    seat({&a}, "CBRoom0.016");
    b->createRoom("CBRoom0.016", roomOf(4));
    // A create with a taken name ends in a failure and does not turn into a join of the existing
    // room.
    ASSERT_TRUE(pumpUntil({&b}, [&] { return b.sawPrefix("createFailed:"); }));
    EXPECT_FALSE(b->inRoom());
}

TEST(MpRoom, MasterPassesToTheLowestActorAndActorsAreNeverReused) {
    TestServer server;
    Peer a(server.url()), b(server.url()), c(server.url()), d(server.url());
    connectAll({&a, &b, &c, &d});
    seat({&a, &b, &c, &d}, "room");
    // Cleared so that the exact comparisons below cover only what the departure causes.
    b.events.clear();
    c.events.clear();
    ASSERT_TRUE(a->leaveRoom());
    // The state changes within the call, before any pump, while the roomLeft event is still waited
    // for below.
    EXPECT_FALSE(a->inRoom());
    ASSERT_TRUE(pumpUntil({&a, &b, &c, &d}, [&] {
        return a.saw("roomLeft") && b.saw("memberLeft:1") && c.saw("memberLeft:1");
    }));
    // The new master is known before the departure is told.
    EXPECT_EQ(b.events, (Strings{"master:2", "memberLeft:1"}));
    EXPECT_TRUE(b->isMasterClient());
    EXPECT_EQ(c->masterClient()->actorNumber, 2);
    EXPECT_EQ(c.actors(), (Actors{2, 3, 4}));

    // A member who is not the master leaves: no master change.
    c.events.clear();
    d->leaveRoom();
    ASSERT_TRUE(pumpUntil({&c, &d}, [&] { return c.saw("memberLeft:4"); }));
    EXPECT_EQ(c.events, (Strings{"memberLeft:4"}));

    // Actor numbers 1 and 4 are both vacant now, yet a comes back as 5: the room's count only goes
    // up. Having created the room gives a no claim to be master again, since 2 still holds that.
    a->joinRoom("room");
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a->inRoom() && b.saw("memberJoined:5"); }));
    EXPECT_EQ(a.actors(), (Actors{2, 3, 5}));
    EXPECT_FALSE(a->isMasterClient());
}

TEST(MpRoom, LastLeaverEndsTheRoom) {
    TestServer server;
    Peer a(server.url()), b(server.url());
    connectAll({&a, &b});
    seat({&a}, "room");
    a->leaveRoom();
    ASSERT_TRUE(pumpUntil({&a}, [&] { return a.saw("roomLeft"); }));
    // Only a was ever in this room, so the failed join shows that it ended with a instead of
    // staying open and empty.
    b->joinRoom("room");
    ASSERT_TRUE(pumpUntil({&b}, [&] { return b.sawPrefix("joinFailed:"); }));
    // Created anew, it counts actors from 1 again.
    b->createRoom("room", roomOf(4));
    ASSERT_TRUE(pumpUntil({&b}, [&] { return b->inRoom(); }));
    EXPECT_EQ(b->localMember()->actorNumber, 1);
}

TEST(MpRoom, MemberPropertiesAreSeenByAll) {
    TestServer server;
    Peer a(server.url()), b(server.url()), c(server.url());
    connectAll({&a, &b, &c});
    seat({&a, &b, &c}, "room");
    ASSERT_TRUE(b->setLocalProperties({{"isRealPlayer", true}, {"seat", 2}}));
    EXPECT_EQ(b->localMember()->boolProperty("isRealPlayer"), true) << "at once on the sender";
    // The second update leaves out "seat", which must survive: updates merge by key.
    // {isRealPlayer: true, seat: 2} followed by {isRealPlayer: false, name: "Bo"} gives false, 2
    // and "Bo".
    ASSERT_TRUE(b->setLocalProperties({{"isRealPlayer", false}, {"name", std::string("Bo")}}));
    ASSERT_TRUE(pumpUntil({&a, &b, &c}, [&] {
        // Counting to two waits for both updates; a plain search for the event would be satisfied
        // by the first, before the name had arrived. The sender gets the events too, although its
        // own record changed at once.
        return std::count(a.events.begin(), a.events.end(), "properties:2") == 2 &&
               std::count(c.events.begin(), c.events.end(), "properties:2") == 2 &&
               std::count(b.events.begin(), b.events.end(), "properties:2") == 2;
    }));
    for (Peer* p : {&a, &b, &c}) {
        // Members are listed by ascending actor number, here 1, 2, 3, so index 1 is b.
        const auto record = p->client->members()[1];
        EXPECT_EQ(record->boolProperty("isRealPlayer"), false);
        EXPECT_EQ(record->intProperty("seat"), 2);
        EXPECT_EQ(record->stringProperty("name"), "Bo");
    }
    // A later joiner gets them with the member list.
    Peer d(server.url());
    connectAll({&d});
    d->joinRoom("room");
    ASSERT_TRUE(pumpUntil({&d}, [&] { return d->inRoom(); }));
    EXPECT_EQ(d->members()[1]->intProperty("seat"), 2);
}

TEST(MpRoom, NamedJoinFailsAlikeForMissingFullAndClosed) {
    TestServer server;
    Peer a(server.url()), b(server.url()), c(server.url());
    connectAll({&a, &b, &c});
    seat({&a}, "full", 1);
    seat({&b}, "closed", 4);
    ASSERT_TRUE(b->setRoomOpen(false));
    // The closing goes over b's connection and the join over c's, so nothing else orders the two;
    // c must not ask before the server has handled b's request.
    roundTrip(b);
    Strings causes;
    for (const char* name : {"missing", "full", "closed"}) {
        // Without this, the failure from the previous name would end the wait at once.
        c.events.clear();
        c->joinRoom(name);
        ASSERT_TRUE(pumpUntil({&c}, [&] { return c.sawPrefix("joinFailed:"); }));
        causes.push_back(c.events.back());
    }
    // The complete event texts are compared, cause included, so a client cannot tell from the
    // answer whether a room is missing, full or closed.
    EXPECT_EQ(causes[0], causes[1]);
    EXPECT_EQ(causes[0], causes[2]);
    // Opened again, it admits.
    b->setRoomOpen(true);
    roundTrip(b);
    c->joinRoom("closed");
    ASSERT_TRUE(pumpUntil({&c}, [&] { return c->inRoom(); }));
}

// Random matchmaking in fill-room mode.
class MpRandom : public ::testing::Test {
protected:
    // The size is used twice, as the room's capacity and as the KAZ value shown in the lobby.
    // joinRandom asks for the same pair, so a room made here with size 3 matches only a request
    // for 3.
    RoomOptions kazRoom(std::int32_t size) {
        RoomOptions options = roomOf(size);
        options.customProperties = {{"KAZ", size}};
        options.lobbyProperties = {"KAZ"};
        return options;
    }
    // A failed ASSERT returns from this helper only; the failure is recorded, but the calling test
    // carries on. Waiting for the entry also fixes the order in which successive rooms come into
    // being.
    void create(Peer& p, const std::string& name, const RoomOptions& options) {
        ASSERT_TRUE(p->createRoom(name, options));
        ASSERT_TRUE(pumpUntil({&p}, [&] { return p->inRoom(); }));
    }
    // Returns the name of the room entered, or "none". Old events are cleared first so that an
    // earlier randomFailed cannot end the wait. The peer must be outside any room when this is
    // called, as inRoom() ends the wait too.
    std::string joinRandom(Peer& p, std::int32_t size) {
        p.events.clear();
        p->joinRandomRoom({{"KAZ", size}}, size);
        pumpUntil({&p}, [&] { return p->inRoom() || p.sawPrefix("randomFailed:"); });
        return p->inRoom() ? p->roomName() : "none";
    }

    // Each test gets its own fixture and so its own server with no rooms. The peers are locals of
    // the test body and are destroyed before it.
    TestServer server;
};

TEST_F(MpRandom, OldestMatchingRoomFillsFirst) {
    Peer a(server.url()), b(server.url()), c(server.url()), d(server.url()), e(server.url());
    connectAll({&a, &b, &c, &d, &e});
    create(a, "older", kazRoom(3));
    create(b, "newer", kazRoom(3));
    // With a inside, "older" goes from 1 to 2 with c and to 3 of 3 with d, while "newer" stays at
    // 1 of 3. Only then is e sent to "newer".
    EXPECT_EQ(joinRandom(c, 3), "older");
    EXPECT_EQ(joinRandom(d, 3), "older");
    EXPECT_EQ(joinRandom(e, 3), "newer") << "older is full";
}

TEST_F(MpRandom, OnlyOpenVisibleNotFullRoomsOfThatSizeMatch) {
    Peer a(server.url()), b(server.url()), c(server.url()), d(server.url()), e(server.url());
    connectAll({&a, &b, &c, &d, &e});
    // Each of the four rooms misses the request for size 2 in its own way: not visible, KAZ set
    // but not listed, no KAZ set here, and a size of 4.
    RoomOptions hidden = kazRoom(2);
    hidden.isVisible = false;
    create(a, "hidden", hidden);
    RoomOptions unlisted = roomOf(2);
    unlisted.customProperties = {{"KAZ", 2}};  // not shown in the lobby
    create(b, "unlisted", unlisted);
    create(c, "private", roomOf(2));
    create(d, "four", kazRoom(4));
    EXPECT_EQ(joinRandom(e, 2), "none");
    // "none" is also what a wait that ran out would give, so the server's refusal is checked
    // separately.
    EXPECT_TRUE(e.sawPrefix("randomFailed:"));

    // Made visible, it matches; then full, it no longer does.
    a->setRoomVisible(true);
    roundTrip(a);
    EXPECT_EQ(joinRandom(e, 2), "hidden");
    e->leaveRoom();
    // With e gone, one of the two seats is free again, so the next refusal comes from the room
    // being closed and not from lack of space.
    a->setRoomOpen(false);
    roundTrip(a);
    EXPECT_EQ(joinRandom(e, 2), "none") << "closed";
}

TEST(MpLeave, DisconnectInARoomLeavesItForEveryone) {
    TestServer server;
    Peer a(server.url()), b(server.url());
    connectAll({&a, &b});
    seat({&a, &b}, "room");
    b->disconnect();
    EXPECT_FALSE(b->isConnected());
    EXPECT_FALSE(b->inRoom());
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.saw("memberLeft:2") && b.saw("roomLeft"); }));
    EXPECT_FALSE(b.sawPrefix("lost:")) << "a disconnect asked for is no failure";
    // And it may connect again.
    ASSERT_TRUE(b->connect("v2.3"));
    // The last event is checked because the "lobby" of the first connection is still in the list
    // and a search would find it at once.
    ASSERT_TRUE(pumpUntil({&b}, [&] { return b.events.back() == "lobby"; }));
}

TEST(MpLeave, ServerStopClosesEveryConnectionWithAReason) {
    TestServer server;
    Peer a(server.url()), b(server.url()), c(server.url());
    connectAll({&a, &b, &c});
    seat({&a, &b}, "room");
    server.server().stop("maintenance");
    ASSERT_TRUE(pumpUntil({&a, &b, &c}, [&] {
        // The text given to stop() reaches every client as the reason, including c, which is in
        // the lobby and not in a room.
        return a.saw("lost:maintenance") && b.saw("lost:maintenance") && c.saw("lost:maintenance");
    }));
    EXPECT_FALSE(a->isConnected());
    EXPECT_FALSE(a->inRoom());
    // A lost connection is told by the lost event alone, although the client is out of the room. A
    // disconnect the client asked for does the opposite: roomLeft and no lost event.
    EXPECT_FALSE(a.saw("roomLeft"));
}

TEST(MpService, InstalledFactoryMakesClientsPolledByTheApp) {
    TestServer server;
    auto app = App::headless(1);
    // Until installNetClient has run, the service has no factory and makeClient gives null.
    EXPECT_EQ(app->global<MultiplayerService>().makeClient(*app), nullptr);
    NetClientSettings settings;
    settings.url = server.url();
    installNetClient(*app, settings);
    auto client = app->global<MultiplayerService>().makeClient(*app);
    ASSERT_NE(client, nullptr);
    bool lobby = false;
    client->onLobbyJoined.add([&] { lobby = true; });
    client->connect("v2.3");
    // Nothing but runFrame drives the client here, which is what the test is about. The loop stops
    // at the lobby event or after 5000 frames, at least one second of sleeping.
    for (int frame = 0; frame < 5000 && !lobby; ++frame) {
        app->runFrame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(lobby);
    // The client goes before the app, and one more frame is run to show that the app no longer
    // polls it.
    client.reset();
    app->runFrame();  // the hook is gone with the client
}

}  // namespace
}  // namespace kaz::test
