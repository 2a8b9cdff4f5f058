// A bad client is told why and closed; the server keeps serving everyone else. Limits
// and timeouts.
#include <gtest/gtest.h>

#include "MpFixture.h"
#include "RawPeer.h"
#include "WireVersion.h"
#include "net/ServerClock.h"
#include "platform/App.h"

namespace kaz::test {
namespace {

server::Limits testLimits() {
    server::Limits limits;
    limits.maxMessageBytes = 1024;
    limits.callsPerSecond = 20;
    limits.handshakeTimeout = 0.3;
    limits.greetingTimeout = 0.3;
    return limits;
}

wire::ClientMessage callMessage(const std::string& method, wire::Target target,
                                std::int32_t targetActor = 0) {
    wire::ClientMessage message;
    message.mutable_call()->set_name(method);
    message.mutable_call()->set_target(target);
    message.mutable_call()->set_target_actor(targetActor);
    return message;
}

struct Offence {
    const char* name;
    std::function<void(RawPeer&)> send;
    const char* code;  // the fatal error it gets; empty: only the close
};

void PrintTo(const Offence& offence, std::ostream* out) {
    *out << offence.name;
}

class MpBadInput : public ::testing::TestWithParam<Offence> {};

TEST_P(MpBadInput, OffenderIsClosedAndTheOthersPlayOn) {
    TestServer server(testLimits());
    Peer x(server.url()), y(server.url()), mate(server.url());
    connectAll({&x, &y, &mate});
    seat({&x, &y}, "good");
    seat({&mate}, "bad");

    RawPeer bad(server.url());
    bad.greet();
    bad.join("bad");
    ASSERT_TRUE(pumpUntil({&mate}, [&] { return mate.saw("memberJoined:2"); }));

    GetParam().send(bad);
    ASSERT_TRUE(bad.pumpUntil([&] { return bad.closed; }, {&x, &y, &mate}));
    EXPECT_EQ(bad.fatalError(), GetParam().code);
    ASSERT_TRUE(pumpUntil({&mate}, [&] { return mate.saw("memberLeft:2"); }));

    // Nobody else noticed anything.
    x->call("still", {std::int32_t{1}}, CallTarget::Others);
    mate->call("alone", {}, CallTarget::All);
    ASSERT_TRUE(pumpUntil({&x, &y, &mate}, [&] { return y.sawPrefix("call:still"); }));
    for (Peer* p : {&x, &y, &mate}) {
        EXPECT_TRUE(p->client->isConnected());
        EXPECT_FALSE(p->sawPrefix("lost:"));
    }
    EXPECT_EQ(server.server().stats().members, 3U);
}

wire::ClientMessage withArg(const std::function<void(wire::Value&)>& fill) {
    wire::ClientMessage message = callMessage("m", wire::TARGET_OTHERS);
    fill(*message.mutable_call()->add_args());
    return message;
}

INSTANTIATE_TEST_SUITE_P(
    Offences, MpBadInput,
    ::testing::Values(
        Offence{"malformed", [](RawPeer& p) { p.sendBytes("\xff\xff\xff\xff"); }, "malformed"},
        Offence{"empty message", [](RawPeer& p) { p.sendBytes(""); }, "unknown_message"},
        Offence{"unknown kind",  // field 99, length 0: a message from a newer schema
                [](RawPeer& p) { p.sendBytes(std::string("\x9a\x06\x00", 3)); }, "unknown_message"},
        Offence{"oversized",
                [](RawPeer& p) {
                    wire::ClientMessage big = callMessage("m", wire::TARGET_OTHERS);
                    big.mutable_call()->add_args()->set_string_value(std::string(2000, 'x'));
                    p.send(big);
                },
                ""},
        Offence{"argument of no kind", [](RawPeer& p) { p.send(withArg([](wire::Value&) {})); },
                "bad_call"},
        Offence{"reference to a member never in the room",
                [](RawPeer& p) { p.send(withArg([](wire::Value& v) { v.set_member(9); })); },
                "bad_call"},
        Offence{"call to a member never in the room",
                [](RawPeer& p) { p.send(callMessage("m", wire::TARGET_MEMBER, 9)); }, "bad_call"},
        Offence{"unknown target",
                [](RawPeer& p) { p.send(callMessage("m", static_cast<wire::Target>(42))); },
                "bad_call"},
        Offence{"empty method", [](RawPeer& p) { p.send(callMessage("", wire::TARGET_OTHERS)); },
                "bad_call"},
        Offence{"claims another sender",
                [](RawPeer& p) {
                    wire::ClientMessage forged = callMessage("m", wire::TARGET_OTHERS);
                    forged.mutable_call()->set_sender(1);
                    p.send(forged);
                },
                "sender_mismatch"},
        Offence{"flood",
                [](RawPeer& p) {
                    for (int i = 0; i < 40; ++i) {
                        p.send(callMessage("m", wire::TARGET_OTHERS));
                    }
                },
                "call_rate"},
        Offence{"greeting twice",
                [](RawPeer& p) {
                    wire::ClientMessage hello;
                    hello.mutable_hello()->set_game_version("v2.3");
                    hello.mutable_hello()->set_wire_version(kaz::wire::kWireVersion);
                    p.send(hello);
                },
                "greeted_twice"},
        Offence{"property of no kind",
                [](RawPeer& p) {
                    wire::ClientMessage props;
                    (*props.mutable_set_properties()->mutable_properties())["k"];
                    p.send(props);
                },
                "bad_properties"}),
    [](const ::testing::TestParamInfo<Offence>& caseInfo) {
        std::string name = caseInfo.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

TEST(MpLimits, ThoseWhoDoNotFinishTheirHandshakeOrGreetingAreClosed) {
    server::ManualServerClock clock;
    server::ServerSettings settings;
    settings.limits = testLimits();
    settings.clock = &clock;
    TestServer server(settings);
    // Half an HTTP upgrade, then nothing.
    TcpProbe halfOpen(server.port());
    ASSERT_TRUE(halfOpen.connected());
    halfOpen.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n");
    RawPeer silent(server.url());
    // Opened, so the server has accepted both (in the order they connected).
    ASSERT_TRUE(silent.pumpUntil([&] { return silent.opened; }));
    // Neither is closed while the clock stands still.
    silent.pumpUntil([] { return false; }, {}, 0.05);
    EXPECT_FALSE(silent.closed);
    clock.advance(0.3);
    bool closedByServer = false;
    halfOpen.readAll(&closedByServer);
    EXPECT_TRUE(closedByServer);
    ASSERT_TRUE(silent.pumpUntil([&] { return silent.closed; }));
    EXPECT_EQ(silent.fatalError(), "greeting_timeout");

    RawPeer early(server.url());
    early.send(callMessage("m", wire::TARGET_ALL));
    ASSERT_TRUE(early.pumpUntil([&] { return early.closed; }));
    EXPECT_EQ(early.fatalError(), "no_greeting");
    ASSERT_TRUE(pumpUntil({}, [&] { return server.server().stats().connections == 0; }));
}

TEST(MpLimits, ATextFrameIsRefused) {
    TestServer server(testLimits());
    TcpProbe probe(server.port());
    probe.write(
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    ASSERT_EQ(probe.readHead().rfind("HTTP/1.1 101", 0), 0U);
    // A masked text frame "hi", as a client must send it.
    const unsigned char mask[4] = {1, 2, 3, 4};
    std::string frame = {static_cast<char>(0x81), static_cast<char>(0x82)};
    frame.append(reinterpret_cast<const char*>(mask), 4);
    frame.push_back(static_cast<char>('h' ^ mask[0]));
    frame.push_back(static_cast<char>('i' ^ mask[1]));
    probe.write(frame);
    bool closedByServer = false;
    const std::string reply = probe.readAll(&closedByServer);
    // The server's error message comes first, in a binary frame, then its close.
    ASSERT_GT(reply.size(), 2U);
    EXPECT_EQ(static_cast<unsigned char>(reply[0]), 0x82);
    EXPECT_NE(reply.find("text_frame"), std::string::npos);
    EXPECT_NE(reply.find(static_cast<char>(0x88)), std::string::npos) << "a close frame";
}

TEST(MpLimits, FailedNamedJoinsAreLimitedPerConnection) {
    server::Limits limits;
    limits.failedJoinsPerMinute = 3;
    TestServer server(limits);
    Peer guesser(server.url()), owner(server.url());
    connectAll({&guesser, &owner});
    seat({&owner}, "12343");
    for (const char* code : {"00000", "00001", "12343x"}) {
        guesser.events.clear();
        guesser->joinRoom(code);
        ASSERT_TRUE(pumpUntil({&guesser}, [&] { return guesser.sawPrefix("joinFailed:"); }));
    }
    // A create of a name in use would tell the same, so it counts too.
    guesser->createRoom("12343", roomOf(4));
    ASSERT_TRUE(pumpUntil({&guesser}, [&] { return guesser.sawPrefix("lost:"); }));
    EXPECT_EQ(guesser.events.back(), "lost:too many failed joins of named rooms");
    EXPECT_TRUE(owner->isConnected());
}

TEST(MpLimits, ConnectionsRoomsAndRoomSizeHaveTheirCaps) {
    server::Limits limits;
    limits.maxConnections = 2;
    limits.maxRooms = 1;
    limits.maxMembersPerRoom = 3;
    TestServer server(limits);
    Peer a(server.url()), b(server.url()), c(server.url());
    connectAll({&a, &b});
    ASSERT_TRUE(c->connect("v2.3"));
    ASSERT_TRUE(pumpUntil({&c}, [&] { return c.sawPrefix("connectFailed:"); }));
    EXPECT_EQ(c.events.back(), "connectFailed:the server has no room for more connections");

    a->createRoom("big", roomOf(4));
    ASSERT_TRUE(pumpUntil({&a}, [&] { return a.sawPrefix("createFailed:"); }));
    a->createRoom("any", roomOf(0));  // no limit of its own: the server's
    ASSERT_TRUE(pumpUntil({&a}, [&] { return a->inRoom(); }));
    b->createRoom("second", roomOf(2));
    ASSERT_TRUE(pumpUntil({&b}, [&] { return b.sawPrefix("createFailed:"); }));
    // The same reply as for any refused create (a taken name tells no more).
    EXPECT_EQ(b.events.back(), "createFailed:the room could not be created");
}

// Moves the server's clock in half-second steps, polling these clients a moment after
// each, until `done` or `seconds` of the clock have passed; gives the clock's time.
double stepClock(
    server::ManualServerClock& clock, const Peers& polled, double seconds,
    const std::function<bool()>& done = [] { return false; }) {
    const double end = clock.now() + seconds;
    while (clock.now() < end && !done()) {
        clock.advance(0.5);
        pumpFor(polled, 0.01);
    }
    return clock.now();
}

TEST(MpLimits, ASilentPeerIsGoneAfterThePingTimeout) {
    server::ManualServerClock clock;
    server::ServerSettings settings;
    settings.clock = &clock;
    settings.limits.resumeWindow = 0.5;  // away first, then gone
    TestServer server(settings);
    Peer a(server.url()), b(server.url());
    connectAll({&a, &b});
    seat({&a, &b}, "room");
    // Polled, quiet clients answer the pings and stay.
    stepClock(clock, {&a, &b}, 15);
    EXPECT_FALSE(a.saw("memberLeft:2"));
    // Not polled from its last message on (a hung device), it is dropped at the timeout.
    b->call("last", {}, CallTarget::Others);
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.sawPrefix("call:last"); }));
    const double start = clock.now();
    const double gone = stepClock(clock, {&a}, 15, [&] { return a.saw("memberLeft:2"); });
    EXPECT_TRUE(a.saw("memberLeft:2"));
    EXPECT_GE(gone - start, 10.0);
    EXPECT_TRUE(a.saw("away:2"));
    EXPECT_LE(gone - start, 11.0 + 1.0);  // the resume window and its check
    ASSERT_TRUE(pumpUntil({&b}, [&] { return b.sawPrefix("lost:"); }));
}

// A clock that jumps to the very moment of the timeout: 16.4 - 6.4 falls short of 10 by a
// rounding while 6.4 + 10 is 16.4. The peer is still dropped, and the server's thread is
// not left running the silence check again and again without end.
TEST(MpLimits, ASilentPeerIsGoneWhenTheClockLandsOnItsTimeout) {
    ASSERT_LT(16.4 - 6.4, 10.0);
    server::ManualServerClock clock(6.4);
    server::ServerSettings settings;
    settings.clock = &clock;
    TestServer server(settings);
    Peer a(server.url());
    connectAll({&a});
    seat({&a}, "room");  // last heard at 6.4
    clock.advance(10.0);
    EXPECT_EQ(clock.now(), 16.4);
    ASSERT_TRUE(server.server().catchUp(2.0)) << "the server's thread does not answer";
    EXPECT_EQ(server.server().stats().awayMembers, 1U);
}

TEST(MpLimits, ABackgroundedAppKeepsItsPlaceForItsKeepAlive) {
    server::ManualServerClock clock;
    server::ServerSettings settings;
    settings.clock = &clock;
    settings.limits.resumeWindow = 0.5;  // away first, then gone
    TestServer server(settings);
    auto app = App::headless(1);
    Peer a(server.url()), b(server.url(), app.get());
    connectAll({&a, &b});
    seat({&a, &b}, "room");
    b->setBackgroundKeepAlive(30);
    roundTrip(b);  // the server has the keep-alive
    app->setPaused(true);
    stepClock(clock, {&a}, 25);  // b is not polled: its app runs no frames
    EXPECT_FALSE(a.saw("memberLeft:2"));
    app->setPaused(false);
    b->call("back", {}, CallTarget::Others);
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.sawPrefix("call:back"); }));
    // Back in the foreground, the usual timeout holds again.
    const double start = clock.now();
    const double gone = stepClock(clock, {&a}, 15, [&] { return a.saw("memberLeft:2"); });
    EXPECT_TRUE(a.saw("memberLeft:2"));
    EXPECT_LE(gone - start, 11.0 + 1.0);  // the resume window and its check
}

TEST(MpAdmin, StatusPortReportsTheFigures) {
    TestServer server({}, true);
    Peer a(server.url()), b(server.url());
    connectAll({&a, &b});
    seat({&a, &b}, "room");
    a->call("m", {}, CallTarget::Others);
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return b.sawPrefix("call:m"); }));
    a->call("m", {}, CallTarget::Member, 2);
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return b.calls.size() == 2; }));
    b->leaveRoom();
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.saw("memberLeft:2"); }));
    a->call("toLeaver", {}, CallTarget::Member, 2);  // refused
    roundTrip(a);

    TcpProbe probe(server.server().adminPort());
    probe.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string reply = probe.readAll();
    EXPECT_EQ(reply.rfind("HTTP/1.0 200 OK\r\n", 0), 0U) << reply;
    EXPECT_NE(reply.find("text/plain"), std::string::npos);
    const std::string body = reply.substr(reply.find("\r\n\r\n") + 4);
    // The round trip is a relayed call too.
    EXPECT_EQ(body.substr(0, body.find("rss_kb=")),
              "connections=2\nrooms=1\nmembers=1\ncalls_relayed=3\ncalls_refused=1\n");
    EXPECT_GT(std::stoul(body.substr(body.find("rss_kb=") + 7)), 0U);
}

}  // namespace
}  // namespace kaz::test
