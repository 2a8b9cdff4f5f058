// Remote calls: the five targets, the value kinds, buffered calls, the sender's stamp and
// the order of one sender's calls.
#include <gtest/gtest.h>

#include "MpFixture.h"

namespace kaz::test {
namespace {

using Strings = std::vector<std::string>;

// Three clients share one server and one room, and each test starts with them seated and their
// event logs empty. They are members 1, 2 and 3 in the order a, b, c, and a is the master, so the
// tests can write actor numbers such as 2 or "memberLeft:3" as literals.
class MpCalls : public ::testing::Test {
protected:
    void SetUp() override {
        connectAll({&a, &b, &c});
        seat({&a, &b, &c}, "room");
        for (Peer* p : {&a, &b, &c}) {
            p->events.clear();
        }
    }
    // Lets every relayed call arrive: a marker sent after them comes last from one sender.
    void settle(Peer& sender) {
        // The number rises with each use, so a marker left in the logs by an earlier settle cannot
        // satisfy this wait.
        const std::string marker = "marker" + std::to_string(++mMarkers);
        sender->call(marker, {}, CallTarget::All);
        // The sender is waited for too, since target all also runs on it. A failed ASSERT here
        // returns from settle only; the calling test goes on.
        ASSERT_TRUE(pumpUntil(all(), [&] {
            return std::all_of(mPeers.begin(), mPeers.end(),
                               [&](Peer* p) { return p->sawPrefix("call:" + marker); });
        }));
    }
    // Markers are filtered out by name, so a test's own method must not begin with "marker" or it
    // would vanish from this list.
    static std::vector<std::string> callsOf(const Peer& p) {
        std::vector<std::string> out;
        for (const auto& e : p.events) {
            if (e.rfind("call:marker", 0) != 0 && e.rfind("call:", 0) == 0) {
                out.push_back(e);
            }
        }
        return out;
    }
    Peers all() const { return mPeers; }

    // Declared before the peers because their initialisers ask it for its URL; members are
    // destroyed in reverse, so the peers go first and the server last.
    TestServer server;
    Peer a{server.url()}, b{server.url()}, c{server.url()};
    // The order matters: index i is member i + 1, and it lines up with the columns of `reaches`.
    Peers mPeers{&a, &b, &c};
    int mMarkers = 0;
};

TEST_F(MpCalls, EachTargetReachesItsMembers) {
    struct Case {
        const char* name;
        Peer* sender;
        CallTarget target;
        std::int32_t targetActor;
        // Who must run the call, the sender included: b sending to all gives three trues, while b
        // sending to others gives false in b's own column.
        std::vector<bool> reaches;  // a, b, c
    };
    const std::vector<Case> cases = {
        {"all from a member", &b, CallTarget::All, 0, {true, true, true}},
        {"others", &b, CallTarget::Others, 0, {true, false, true}},
        {"master from a member", &b, CallTarget::MasterClient, 0, {true, false, false}},
        {"master from the master", &a, CallTarget::MasterClient, 0, {true, false, false}},
        {"others buffered", &c, CallTarget::OthersBuffered, 0, {true, true, false}},
        {"one member", &a, CallTarget::Member, 3, {false, false, true}},
        {"one member: the sender", &b, CallTarget::Member, 2, {false, true, false}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        for (Peer* p : mPeers) {
            p->events.clear();
        }
        ASSERT_TRUE(test.sender->client->call("m", {}, test.target, test.targetActor));
        // The marker must come from the same sender, as order holds per sender. Once it has
        // arrived, a missing "m" means it was not delivered, not that it is late.
        settle(*test.sender);
        // For a call from b this is "call:m:2". Whole lists are compared below, so a call
        // delivered twice fails as well as one gone astray.
        const std::string expected =
            "call:m:" + std::to_string(test.sender->client->localMember()->actorNumber);
        for (std::size_t i = 0; i < mPeers.size(); ++i) {
            EXPECT_EQ(callsOf(*mPeers[i]), test.reaches[i] ? Strings{expected} : Strings{})
                << "member " << i + 1;
        }
    }
}

TEST_F(MpCalls, SelfRunCallsRunInsideTheCall) {
    bool ranInside = false;
    // Only a has this handler, so the flag tells when the master runs a call, whoever sent it.
    // Each step resets it first.
    a->onRemoteCall.add([&](const RemoteCall& call) { ranInside = call.method == "now"; });
    a->call("now", {}, CallTarget::All);
    EXPECT_TRUE(ranInside) << "target all runs on the sender before call returns";
    ranInside = false;
    a->call("now", {}, CallTarget::MasterClient);
    EXPECT_TRUE(ranInside) << "the master's call to the master runs at once";
    ranInside = false;
    b->call("now", {}, CallTarget::MasterClient);
    // Nothing has been pumped since the call, so a cannot have received it yet; the wait below
    // then lets it in.
    EXPECT_FALSE(ranInside) << "a member's call to the master waits for the network";
    ASSERT_TRUE(pumpUntil(all(), [&] { return ranInside; }));
}

TEST_F(MpCalls, ArgumentsKeepTheirKindsAndOrder) {
    const std::vector<std::int32_t> indices = {53, 0, 7, -1, 2147483647};
    // The list mixes negative numbers, the largest 32-bit value, non-ASCII text and an empty
    // string, so a kind lost or a value dropped on the way shows up.
    ASSERT_TRUE(b->call("onProfileInfoUpdate",
                        {std::int32_t{2}, std::int32_t{-1}, std::string("Bo é"), std::string(""),
                         indices, c->members()[2]},
                        CallTarget::Others));
    ASSERT_TRUE(pumpUntil(all(), [&] { return !c.calls.empty(); }));
    const RemoteCall& got = c.calls.front();
    EXPECT_EQ(got.sender, 2);
    ASSERT_EQ(got.args.size(), 6U);
    // std::get throws if the argument holds another kind, so each of these lines checks the kind
    // as well as the value.
    EXPECT_EQ(std::get<std::int32_t>(got.args[0]), 2);
    EXPECT_EQ(std::get<std::int32_t>(got.args[1]), -1);
    EXPECT_EQ(std::get<std::string>(got.args[2]), "Bo é");
    EXPECT_EQ(std::get<std::string>(got.args[3]), "");
    EXPECT_EQ(std::get<std::vector<std::int32_t>>(got.args[4]), indices);
    // A member reference arrives as the receiver's own record of that member.
    EXPECT_EQ(std::get<std::shared_ptr<RoomMember>>(got.args[5]), c->localMember());
}

TEST_F(MpCalls, OneSendersCallsArriveInOrder) {
    for (std::int32_t i = 0; i < 30; ++i) {
        b->call("n", {i}, CallTarget::Others);
    }
    ASSERT_TRUE(pumpUntil(all(), [&] { return a.calls.size() == 30 && c.calls.size() == 30; }));
    for (std::int32_t i = 0; i < 30; ++i) {
        EXPECT_EQ(std::get<std::int32_t>(a.calls[i].args[0]), i);
        EXPECT_EQ(std::get<std::int32_t>(c.calls[i].args[0]), i);
    }
}

// The server frames its messages itself and sends a connection's queued frames in one
// gathered write: payloads either side of each header size (7-bit, 16-bit and 64-bit
// lengths) sent in one burst arrive whole and in order.
TEST(MpFrames, EveryPayloadLengthArrivesWholeFromOneBurst) {
    server::Limits limits;
    // Must stay above the longest string below, 90000, plus the few bytes around it.
    limits.maxMessageBytes = 100000;
    TestServer server(limits);
    Peer a{server.url()}, b{server.url()};
    connectAll({&a, &b});
    seat({&a, &b}, "frames");
    // A call's frame is its string and a few bytes more.
    const std::vector<std::size_t> sizes = {0,   100,  110,   115,   120,   125,
                                            130, 1000, 65500, 65515, 65530, 90000};
    const auto text = [&](std::size_t i) {
        // Each size has its own letter, 'a' for the first to 'l' for the twelfth, so bytes mixed
        // between neighbouring frames are noticed.
        return std::string(sizes[i], static_cast<char>('a' + i));
    };
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // No pumping between the calls, so that they can pile up into one burst.
        a->call("f", {static_cast<std::int32_t>(i), text(i)}, CallTarget::Others);
    }
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return b.calls.size() == sizes.size(); }));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        ASSERT_EQ(b.calls[i].args.size(), 2U);
        EXPECT_EQ(std::get<std::int32_t>(b.calls[i].args[0]), static_cast<std::int32_t>(i));
        EXPECT_EQ(std::get<std::string>(b.calls[i].args[1]), text(i));
    }
    EXPECT_TRUE(std::none_of(b.events.begin(), b.events.end(),
                             [](const std::string& e) { return e.rfind("lost:", 0) == 0; }));
}

// A receiver that stops reading fills its socket: the server writes what the socket takes,
// part of a frame too, and the rest (with what queues meanwhile) once it reads again. Every
// call arrives whole and in order; the sizes put the cuts anywhere in headers and payloads.
TEST(MpFrames, AReceiverThatStopsReadingGetsEveryFrameWholeOnceItReads) {
    server::Limits limits;
    limits.maxMessageBytes = 100000;
    limits.callsPerSecond = 100000;
    limits.maxSendQueueBytes = 64 * 1024 * 1024;
    limits.writeTimeout = 30.0;
    TestServer server(limits);
    Peer a{server.url()}, b{server.url()};
    connectAll({&a, &b});
    seat({&a, &b}, "full");
    // More than the two sockets' buffers hold between them.
    constexpr std::int32_t kCalls = 600;
    const auto text = [](std::int32_t i) {
        return std::string(static_cast<std::size_t>(20000 + (i * 37) % 9000),
                           static_cast<char>('a' + i % 26));
    };
    for (std::int32_t i = 0; i < kCalls; ++i) {
        a->call("f", {i, text(i)}, CallTarget::Others);
        if (i % 50 == 0) {
            pumpFor({&a}, 0.01);  // b reads nothing
        }
    }
    pumpFor({&a}, 0.5);
    EXPECT_LT(b.calls.size(), static_cast<std::size_t>(kCalls));
    ASSERT_TRUE(pumpUntil(
        {&a, &b}, [&] { return b.calls.size() == kCalls; }, 20))
        << b.calls.size();
    for (std::int32_t i = 0; i < kCalls; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(b.calls[static_cast<std::size_t>(i)].args.size(), 2U);
        EXPECT_EQ(std::get<std::int32_t>(b.calls[static_cast<std::size_t>(i)].args[0]), i);
        EXPECT_EQ(std::get<std::string>(b.calls[static_cast<std::size_t>(i)].args[1]), text(i));
    }
    EXPECT_TRUE(std::none_of(b.events.begin(), b.events.end(),
                             [](const std::string& e) { return e.rfind("lost:", 0) == 0; }));
}

TEST_F(MpCalls, BufferedCallsReachLaterJoinersInOrder) {
    // Each is relayed before the next is sent, so the relay order is the sending order.
    const auto buffer = [&](Peer& sender, std::int32_t value) {
        // A sender does not get its own buffered call, so the counts of a and b are summed: b's
        // call raises a's, and c's raises either.
        const std::size_t before = a.calls.size() + b.calls.size();
        sender->call("onProfileInfoUpdate", {value}, CallTarget::OthersBuffered);
        ASSERT_TRUE(pumpUntil(all(), [&] { return a.calls.size() + b.calls.size() > before; }));
    };
    buffer(b, 1);
    buffer(c, 2);
    buffer(b, 3);
    b->call("notKept", {}, CallTarget::Others);
    // Both senders are settled before d joins, so "notKept" has already been relayed and d can
    // only miss it because it was not buffered.
    settle(b);
    settle(c);
    Peer d(server.url());
    connectAll({&d});
    d->joinRoom("room");
    ASSERT_TRUE(pumpUntil({&d}, [&] { return d.calls.size() == 3; }));
    std::vector<std::int32_t> order;
    for (const RemoteCall& call : d.calls) {
        order.push_back(std::get<std::int32_t>(call.args[0]));
    }
    // Per sender in order sent; across senders in the order relayed.
    EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 3}));
    // A replayed call still carries its first sender's number.
    EXPECT_EQ(d.calls[0].sender, 2);
    EXPECT_EQ(d.calls[1].sender, 3);
    EXPECT_EQ(d.events.front().rfind("connected", 0), 0U);
    // A fourth call would come late, after the wait for three had ended; this gives it time to
    // show.
    pumpFor({&d}, 0.05);
    EXPECT_EQ(d.calls.size(), 3U);
}

TEST_F(MpCalls, ALeaversBufferedCallsGoWhenTheRoomCleansUp) {
    for (const bool cleanup : {true, false}) {
        SCOPED_TRACE(cleanup ? "clean-up on" : "clean-up off");
        Peer x(server.url()), y(server.url()), z(server.url());
        connectAll({&x, &y, &z});
        RoomOptions options = roomOf(4);
        options.cleanupCacheOnLeave = cleanup;
        const std::string name = cleanup ? "clean" : "keep";
        x->createRoom(name, options);
        ASSERT_TRUE(pumpUntil({&x}, [&] { return x->inRoom(); }));
        y->joinRoom(name);
        ASSERT_TRUE(pumpUntil({&x, &y}, [&] { return y->inRoom(); }));
        x->call("fromX", {}, CallTarget::OthersBuffered);
        ASSERT_TRUE(pumpUntil({&x, &y}, [&] { return y.calls.size() == 1; }));
        y->call("fromY", {}, CallTarget::OthersBuffered);
        ASSERT_TRUE(pumpUntil({&x, &y}, [&] { return x.calls.size() == 1; }));
        y->leaveRoom();
        // The server must have handled the leave before z joins, or y's call could still be
        // replayed in the clean-up case.
        ASSERT_TRUE(pumpUntil({&x, &y}, [&] { return x.saw("memberLeft:2"); }));
        z->joinRoom(name);
        ASSERT_TRUE(pumpUntil({&z}, [&] { return z->inRoom(); }));
        // Sent once z is seated, it follows the replayed calls, so its arrival means that z's list
        // is complete.
        x->call("after", {}, CallTarget::Others);
        ASSERT_TRUE(pumpUntil({&x, &z}, [&] { return z.sawPrefix("call:after"); }));
        Strings got;
        for (const RemoteCall& call : z.calls) {
            got.push_back(call.method);
        }
        // x never leaves, so "fromX" is replayed both times; only "fromY" depends on the option.
        EXPECT_EQ(got,
                  cleanup ? (Strings{"fromX", "after"}) : (Strings{"fromX", "fromY", "after"}));
    }
}

TEST_F(MpCalls, ACallToAMemberWhoLeftIsRefusedWithoutHarm) {
    c->leaveRoom();
    // Waiting for the leave makes the next call one to a member already gone, not one still
    // leaving.
    pumpUntil(all(), [&] { return a.saw("memberLeft:3"); });
    a->call("toGone", {}, CallTarget::Member, 3);
    // It follows the refused call from the same sender, so its arrival at b shows that the refusal
    // did not cost a its connection.
    a->call("still", {}, CallTarget::Others);
    ASSERT_TRUE(pumpUntil(all(), [&] { return b.sawPrefix("call:still"); }));
    EXPECT_TRUE(a->isConnected());
    EXPECT_FALSE(a->lastServerError().empty());
    EXPECT_FALSE(c.sawPrefix("call:toGone"));
}

}  // namespace
}  // namespace kaz::test
