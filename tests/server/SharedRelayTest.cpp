// Relays of several nodes sharing their rooms through a real Redis, without a network:
// seats claimed in this node's rooms are taken here, seats in another node's rooms are
// answered with a redirect that the room's node honours, and claims that cannot be
// honoured give their seats back.
#include <gtest/gtest.h>

#include <deque>

#include "WireVersion.h"
#include "redis/SharedRoomDirectory.h"
#include "redis/SharedRooms.h"
#include "server/RedisFixture.h"
#include "server/RelayFixture.h"

namespace kaz::test {
namespace {

using kaz::wire::ServerMessage;
using server::FakePeer;

struct RelayNode {
    std::unique_ptr<server::RedisClient> client;
    std::unique_ptr<server::SharedRooms> rooms;
    std::unique_ptr<server::SharedRoomDirectory> directory;
    std::unique_ptr<server::Relay> relay;
    std::deque<FakePeer> peers;

    ~RelayNode() {
        relay.reset();
        directory.reset();
        rooms.reset();
    }
};

class SharedRelayTest : public RedisFixture {
protected:
    std::unique_ptr<RelayNode> node(const std::string& id, double claimExpiry = 10.0) {
        auto n = std::make_unique<RelayNode>();
        n->client = std::make_unique<server::RedisClient>(mLoop.io(), mTimers, settings());
        server::SharedRoomsSettings s;
        s.nodeId = id;
        s.nodeAddress = "ws://" + id + ".example:7000/";
        s.claimExpiry = claimExpiry;
        n->rooms = std::make_unique<server::SharedRooms>(*n->client, s);
        n->directory = std::make_unique<server::SharedRoomDirectory>(*n->rooms);
        n->relay = std::make_unique<server::Relay>(server::Limits{}, *n->directory, "test");
        n->client->start();
        n->rooms->start();
        EXPECT_TRUE(mLoop.runUntil([&] { return n->rooms->registered(); }, kWait));
        return n;
    }

    // A greeted connection to the node, and its peer.
    std::pair<server::ConnectionId, FakePeer*> connect(RelayNode& n) {
        FakePeer& peer = n.peers.emplace_back();
        const auto id = n.relay->open(peer);
        wire::ClientMessage hello;
        hello.mutable_hello()->set_game_version("v2.3");
        hello.mutable_hello()->set_wire_version(kaz::wire::kWireVersion);
        n.relay->receive(id, hello.SerializeAsString(), 0);
        return {id, &peer};
    }

    // Sends and waits until the peer hears an answer of one of the join kinds.
    const ServerMessage& ask(RelayNode& n, server::ConnectionId id, FakePeer& peer,
                             const wire::ClientMessage& message) {
        const std::size_t before = answers(peer);
        n.relay->receive(id, message.SerializeAsString(), 0);
        EXPECT_TRUE(mLoop.runUntil([&] { return answers(peer) > before; }, kWait));
        for (auto it = peer.got.rbegin(); it != peer.got.rend(); ++it) {
            if (isAnswer(*it)) {
                return *it;
            }
        }
        static const ServerMessage none;
        return none;
    }

    static bool isAnswer(const ServerMessage& m) {
        return m.has_room_joined() || m.has_request_failed() || m.has_redirect();
    }
    static std::size_t answers(const FakePeer& peer) {
        return static_cast<std::size_t>(std::count_if(peer.got.begin(), peer.got.end(), isAnswer));
    }

    static wire::ClientMessage create(const std::string& name, std::int32_t size = 4) {
        wire::ClientMessage message;
        auto& request = *message.mutable_create_room();
        request.set_name(name);
        request.set_max_members(size);
        request.set_is_open(true);
        request.set_is_visible(true);
        (*request.mutable_custom_properties())["KAZ"].set_int_value(size);
        request.add_lobby_properties("KAZ");
        return message;
    }
    static wire::ClientMessage random(std::int32_t size = 4) {
        wire::ClientMessage message;
        (*message.mutable_join_random_room()->mutable_expected_properties())["KAZ"].set_int_value(
            size);
        message.mutable_join_random_room()->set_expected_max_members(size);
        return message;
    }
    static wire::ClientMessage join(const std::string& name, const std::string& token = "") {
        wire::ClientMessage message;
        message.mutable_join_room()->set_name(name);
        message.mutable_join_room()->set_claim_token(token);
        return message;
    }
};

TEST_F(SharedRelayTest, SeatsHereAreTakenHereAndSeatsElsewhereAreRedirectsTheRoomsNodeHonours) {
    auto a = node("a");
    auto b = node("b");
    auto [creator, creatorPeer] = connect(*a);
    ASSERT_TRUE(ask(*a, creator, *creatorPeer, create("table", 3)).has_room_joined());

    // On the room's own node a random join is a member at once; a second request while
    // the first waits for Redis is refused, and the first is not disturbed.
    auto [local, localPeer] = connect(*a);
    a->relay->receive(local, random(3).SerializeAsString(), 0);
    const ServerMessage second = ask(*a, local, *localPeer, join("table"));
    ASSERT_TRUE(second.has_request_failed());
    EXPECT_EQ(second.request_failed().cause(), "another join is on its way");
    const FakePeer& localSeen = *localPeer;  // a lambda may not capture a structured binding
    ASSERT_TRUE(
        mLoop.runUntil([&] { return localSeen.count(ServerMessage::kRoomJoined) == 1; }, kWait));

    // From another node: where to go, with a claim that the room's node honours once.
    auto [remote, remotePeer] = connect(*b);
    const ServerMessage redirect = ask(*b, remote, *remotePeer, random(3));
    ASSERT_TRUE(redirect.has_redirect());
    EXPECT_EQ(redirect.redirect().address(), "ws://a.example:7000/");
    EXPECT_EQ(redirect.redirect().room(), "table");
    EXPECT_EQ(redirect.redirect().request(), wire::REQUEST_JOIN_RANDOM_ROOM);
    EXPECT_EQ(redirect.redirect().claim_token().size(), 32U) << "128 random bits";
    EXPECT_EQ(a->relay->stats().members, 2U);

    // The room is full with the claim: nobody else gets a seat meanwhile.
    auto [late, latePeer] = connect(*b);
    EXPECT_TRUE(ask(*b, late, *latePeer, random(3)).has_request_failed());

    auto [arrived, arrivedPeer] = connect(*a);
    const ServerMessage joined =
        ask(*a, arrived, *arrivedPeer, join("table", redirect.redirect().claim_token()));
    ASSERT_TRUE(joined.has_room_joined());
    EXPECT_EQ(joined.room_joined().members_size(), 3);
    EXPECT_EQ(a->directory->counts().seatedHere, 2U);
    EXPECT_EQ(b->directory->counts().sentElsewhere, 1U);
}

TEST_F(SharedRelayTest, AClaimTheRoomsNodeCannotHonourIsRefusedAndItsSeatGivenBack) {
    auto a = node("a");
    auto b = node("b");
    auto [creator, creatorPeer] = connect(*a);
    ASSERT_TRUE(ask(*a, creator, *creatorPeer, create("table", 2)).has_room_joined());
    auto [remote, remotePeer] = connect(*b);
    const ServerMessage first = ask(*b, remote, *remotePeer, join("table"));
    ASSERT_TRUE(first.has_redirect());
    EXPECT_EQ(first.redirect().request(), wire::REQUEST_JOIN_ROOM);

    // The master closes the room before the client arrives: its claim is refused, and
    // released, so that reopening the room frees the seat at once.
    wire::ClientMessage close;
    close.mutable_set_room_flags()->set_open(false);
    a->relay->receive(creator, close.SerializeAsString(), 0);
    auto [arrived, arrivedPeer] = connect(*a);
    const ServerMessage refused =
        ask(*a, arrived, *arrivedPeer, join("table", first.redirect().claim_token()));
    ASSERT_TRUE(refused.has_request_failed());
    EXPECT_EQ(refused.request_failed().request(), wire::REQUEST_JOIN_ROOM);
    EXPECT_EQ(a->directory->counts().released, 1U);
    wire::ClientMessage reopen;
    reopen.mutable_set_room_flags()->set_open(true);
    a->relay->receive(creator, reopen.SerializeAsString(), 0);
    call(*a->client, {"PING"});  // node a's release and update are in Redis before b asks
    const ServerMessage second = ask(*b, remote, *remotePeer, join("table"));
    ASSERT_TRUE(second.has_redirect()) << "the released seat is free again";

    // A token nobody was given seats nobody in a closed room, and unknown rooms refuse alike.
    a->relay->receive(creator, close.SerializeAsString(), 0);
    auto [guesser, guesserPeer] = connect(*a);
    EXPECT_TRUE(
        ask(*a, guesser, *guesserPeer, join("table", std::string(32, '0'))).has_request_failed());
    EXPECT_TRUE(ask(*a, guesser, *guesserPeer, join("nothing", second.redirect().claim_token()))
                    .has_request_failed());
}

TEST_F(SharedRelayTest, ASecondRoomOfTheSameNameOnAnotherNodeIsRefused) {
    auto a = node("a");
    auto b = node("b");
    auto [first, firstPeer] = connect(*a);
    ASSERT_TRUE(ask(*a, first, *firstPeer, create("table")).has_room_joined());
    auto [second, secondPeer] = connect(*b);
    const ServerMessage refused = ask(*b, second, *secondPeer, create("table"));
    ASSERT_TRUE(refused.has_request_failed());
    EXPECT_EQ(refused.request_failed().request(), wire::REQUEST_CREATE_ROOM);
    EXPECT_EQ(b->relay->stats().rooms, 0U);
}

TEST_F(SharedRelayTest, AClientThatGoesWhileItsJoinWaitsLeavesNoSeatTaken) {
    auto a = node("a");
    auto [creator, creatorPeer] = connect(*a);
    ASSERT_TRUE(ask(*a, creator, *creatorPeer, create("table", 2)).has_room_joined());
    // The join is on its way to Redis when the connection closes; its seat is counted
    // again, so the next client gets it.
    auto [gone, gonePeer] = connect(*a);
    a->relay->receive(gone, random(2).SerializeAsString(), 0);
    a->relay->closed(gone);
    // Its seat honoured for nobody, the node has counted again (and asks after that).
    ASSERT_TRUE(mLoop.runUntil([&] { return a->directory->counts().seatedHere == 1; }, kWait));
    auto [next, nextPeer] = connect(*a);
    const ServerMessage joined = ask(*a, next, *nextPeer, random(2));
    ASSERT_TRUE(joined.has_room_joined());
    EXPECT_EQ(joined.room_joined().members_size(), 2);
    EXPECT_TRUE(gonePeer->got.size() <= 2U) << "nothing after the greeting's answers";

    // And a creator that goes before its room is published leaves no room behind.
    auto [maker, makerPeer] = connect(*a);
    a->relay->receive(maker, create("short-lived").SerializeAsString(), 0);
    a->relay->closed(maker);
    call(*a->client, {"PING"});  // answered after the publication, whose room is removed then
    auto [other, otherPeer] = connect(*a);
    EXPECT_TRUE(ask(*a, other, *otherPeer, create("short-lived")).has_room_joined())
        << "the name is free";
    EXPECT_EQ(a->relay->stats().rooms, 2U);
}

TEST_F(SharedRelayTest, WithoutRedisRoomsPlayOnAndNewMatchmakingFailsUntilItIsBack) {
    auto a = node("a");
    auto [creator, creatorPeer] = connect(*a);
    ASSERT_TRUE(ask(*a, creator, *creatorPeer, create("table", 3)).has_room_joined());
    auto [member, memberPeer] = connect(*a);
    ASSERT_TRUE(ask(*a, member, *memberPeer, random(3)).has_room_joined());

    mServer.stop();
    ASSERT_TRUE(mLoop.runUntil([&] { return !a->client->connected(); }, kWait));
    // The room relays as before.
    const std::size_t heard = creatorPeer->count(ServerMessage::kCall);
    a->relay->receive(member,
                      server::RelayTest::callOf("hi", wire::TARGET_OTHERS).SerializeAsString(), 0);
    EXPECT_EQ(creatorPeer->count(ServerMessage::kCall), heard + 1);
    // New matchmaking and new rooms fail with the usual answers.
    auto [newcomer, newcomerPeer] = connect(*a);
    const ServerMessage failed = ask(*a, newcomer, *newcomerPeer, random(3));
    ASSERT_TRUE(failed.has_request_failed());
    EXPECT_EQ(failed.request_failed().request(), wire::REQUEST_JOIN_RANDOM_ROOM);
    EXPECT_TRUE(ask(*a, newcomer, *newcomerPeer, create("other")).has_request_failed());

    // Redis is back (empty): the node reconnects by itself, publishes its room again,
    // and matches into it.
    ASSERT_TRUE(mServer.start());
    ASSERT_TRUE(advanceUntil([&] { return a->rooms->registered(); }, 0.2, 200));
    mLoop.runFor(0.05);
    EXPECT_TRUE(ask(*a, newcomer, *newcomerPeer, random(3)).has_room_joined());
}

TEST_F(SharedRelayTest, WhatChangedWhileRedisDidNotAnswerIsSentAgainOnceItDoes) {
    auto a = node("a");
    auto b = node("b");
    auto [creator, creatorPeer] = connect(*a);
    ASSERT_TRUE(ask(*a, creator, *creatorPeer, create("table", 2)).has_room_joined());
    auto [member, memberPeer] = connect(*a);
    ASSERT_TRUE(ask(*a, member, *memberPeer, random(2)).has_room_joined());

    // Redis stalls (its data kept): node a gives the connection up once no answer comes in
    // time, and a member leaves while it has none.
    mServer.pause();
    a->client->command({"PING"}, [](const server::RedisReply&) {});
    ASSERT_TRUE(advanceUntil([&] { return !a->client->connected(); }, 0.5, 20));
    wire::ClientMessage leave;
    leave.mutable_leave_room();
    a->relay->receive(member, leave.SerializeAsString(), 0);
    mServer.resume();
    ASSERT_TRUE(advanceUntil([&] { return a->client->connected(); }, 0.2, 100));
    call(*a->client, {"PING"});  // the room's state went after the reconnection

    // Redis counts the free seat again: another node's client is sent to it.
    auto [remote, remotePeer] = connect(*b);
    EXPECT_TRUE(ask(*b, remote, *remotePeer, random(2)).has_redirect());
}

}  // namespace
}  // namespace kaz::test
