// The client following redirects between nodes that misbehave, played by fake nodes: a
// room's node that greets and then says nothing, a node that sends every request on.
// The client's user hears the request's usual failure, and the connection's loss only
// when no node answers; the client never stays connected as far as its user can tell
// with no node behind it. The client runs on a game clock of the test's own.
#include <gtest/gtest.h>

#include "FakeNode.h"
#include "MpFixture.h"
#include "platform/App.h"

namespace kaz::test {
namespace {

// A client on the app's clock; `seconds` of game time in frames of a quarter second, the
// network given a moment between frames, until `done`. False when it never came.
bool framesUntil(App& app, Peer& peer, const std::function<bool()>& done, double seconds) {
    for (double t = 0; t < seconds; t += 0.25) {
        app.advance(0.25, 0.25);
        pumpFor({&peer}, 0.002);
        if (done()) {
            return true;
        }
    }
    return false;
}

struct SilentCase {
    const char* name;
    bool homeGreets;  // when the client comes back, its first node puts it in the lobby
    std::vector<std::string> events;
};

void PrintTo(const SilentCase& c, std::ostream* out) {
    *out << c.name;
}

class SilentRoomNode : public ::testing::TestWithParam<SilentCase> {};

// The room's node takes the connection and greets, then never answers the join: its
// silence is the client's to notice, on its keep-alive, as a closed link would be.
TEST_P(SilentRoomNode, TheJoinFailsBackOnTheFirstNodeOrTheConnectionIsLost) {
    const SilentCase& c = GetParam();
    FakeNode room;
    room.setScript([](int, const wire::ClientMessage& message) {
        return message.has_hello() ? FakeNode::greeting() : std::vector<wire::ServerMessage>{};
    });
    FakeNode home;
    const std::string roomUrl = room.url();
    home.setScript([&c, roomUrl](int connection, const wire::ClientMessage& message) {
        if (message.has_hello()) {
            // The lobby at first; on the way back only where the case says so (else the
            // node greets and then says nothing either).
            return FakeNode::greeting(connection == 0 || c.homeGreets);
        }
        if (FakeNode::isRequest(message)) {
            return FakeNode::redirect(roomUrl, wire::REQUEST_JOIN_ROOM);
        }
        return std::vector<wire::ServerMessage>{};
    });

    auto app = App::headless(1);
    Peer traveller(home.url(), app.get());
    connectAll({&traveller});
    ASSERT_TRUE(traveller->joinRoom("Elsewhere"));
    // On the room's node, greeted, the join sent: from here on nothing comes.
    ASSERT_TRUE(pumpUntil({&traveller}, [&] { return room.joins() == 1 && traveller->linkUp(); }));
    EXPECT_TRUE(traveller->isConnected());

    ASSERT_TRUE(framesUntil(
        *app, traveller, [&] { return traveller.events.size() >= c.events.size(); }, 30.0))
        << ::testing::PrintToString(traveller.events);
    framesUntil(
        *app, traveller, [] { return false; }, 1.0);
    EXPECT_EQ(traveller.events, c.events);
    EXPECT_EQ(room.connections(), 1);
    EXPECT_EQ(home.connections(), 2) << "it went back to its first node";
    EXPECT_FALSE(traveller->inRoom());
    const bool lost = c.events.back().starts_with("lost:");
    EXPECT_EQ(traveller->isConnected(), !lost);
    EXPECT_EQ(traveller->isConnected(), traveller->linkUp())
        << "connected to its user only with a node behind it";
    if (lost) {
        // Its user may connect again.
        EXPECT_TRUE(traveller->connect("v2.3"));
    } else {
        EXPECT_TRUE(traveller->joinRoom("Elsewhere")) << "the next request is taken";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentRoomNode,
    ::testing::Values(SilentCase{"HomeGreets",
                                 true,
                                 {"connected", "lobby", "joinFailed:no answer from the server"}},
                      SilentCase{"HomeSilentToo",
                                 false,
                                 {"connected", "lobby", "joinFailed:no answer from the server",
                                  "lost:no answer from the server"}}),
    [](const ::testing::TestParamInfo<SilentCase>& caseInfo) { return caseInfo.param.name; });

struct LoopCase {
    const char* name;
    wire::Request request;
    std::function<bool(NetClient&)> ask;
    const char* failure;  // the failure event its user hears
};

void PrintTo(const LoopCase& c, std::ostream* out) {
    *out << c.name;
}

class RedirectLoop : public ::testing::TestWithParam<LoopCase> {};

// A node that sends every request on to itself: the client follows two redirects of one
// request and then fails it as any request may fail; the next request travels afresh.
TEST_P(RedirectLoop, TwoRedirectsAreFollowedAndThenTheRequestFails) {
    const LoopCase& c = GetParam();
    FakeNode node;
    const std::string url = node.url();
    node.setScript([&c, url](int, const wire::ClientMessage& message) {
        if (message.has_hello()) {
            return FakeNode::greeting();
        }
        if (FakeNode::isRequest(message)) {
            // As the relay does: the join of a claimed seat is answered as a join.
            const bool claimed =
                message.has_join_room() && !message.join_room().claim_token().empty();
            return FakeNode::redirect(url, claimed ? wire::REQUEST_JOIN_ROOM : c.request);
        }
        return std::vector<wire::ServerMessage>{};
    });
    Peer traveller(url);
    connectAll({&traveller});
    const std::string failure = std::string(c.failure) + ":the room's server could not be reached";

    for (int request = 1; request <= 2; ++request) {
        ASSERT_TRUE(c.ask(*traveller.client)) << "request " << request;
        ASSERT_TRUE(pumpUntil({&traveller}, [&] {
            return std::count(traveller.events.begin(), traveller.events.end(), failure) == request;
        })) << ::testing::PrintToString(traveller.events);
        pumpFor({&traveller}, 0.1);
        // The first connection, then two for each request.
        EXPECT_EQ(node.connections(), 1 + 2 * request);
        EXPECT_TRUE(traveller->isConnected());
        EXPECT_TRUE(traveller->linkUp());
        EXPECT_FALSE(traveller->inRoom());
    }
    EXPECT_EQ(node.joins(), c.request == wire::REQUEST_JOIN_ROOM ? 6 : 4)
        << "each redirect followed with a join of the claimed seat";
    EXPECT_EQ(traveller.events, (std::vector<std::string>{"connected", "lobby", failure, failure}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectLoop,
    ::testing::Values(LoopCase{"JoinByName", wire::REQUEST_JOIN_ROOM,
                               [](NetClient& client) { return client.joinRoom("Elsewhere"); },
                               "joinFailed"},
                      LoopCase{"JoinRandom", wire::REQUEST_JOIN_RANDOM_ROOM,
                               [](NetClient& client) {
                                   return client.joinRandomRoom({{"KAZ", 4}}, 4);
                               },
                               "randomFailed"}),
    [](const ::testing::TestParamInfo<LoopCase>& caseInfo) { return caseInfo.param.name; });

}  // namespace
}  // namespace kaz::test
