// What a hostile client gets from the relay: property and buffer sizes, the budgets of an
// address over all its connections, the message rate outside a room, what a relayed call
// may carry and how large it may be, who changes a room's flags, and actor numbers that
// would wrap. Each case checks that the other members keep their room.
#include <gtest/gtest.h>

#include <limits>

#include "RelayFixture.h"

namespace kaz::server {
namespace {

using Kind = wire::ServerMessage::KindCase;

google::protobuf::UnknownFieldSet& unknownOf(google::protobuf::Message& message) {
    return *message.GetReflection()->MutableUnknownFields(&message);
}
const google::protobuf::UnknownFieldSet& unknownIn(const google::protobuf::Message& message) {
    return message.GetReflection()->GetUnknownFields(message);
}

class RelayLimits : public RelayTest {
protected:
    explicit RelayLimits(Limits limits = testLimits()) : RelayTest(limits) {}
    static Limits testLimits() {
        Limits limits;
        limits.callsPerSecond = 1000;
        return limits;
    }

    // Three members in "room": 1 created it, 2 and 3 joined.
    void seatThree() {
        ids[0] = connect(peers[0]);
        create(ids[0], "room");
        for (int i = 1; i < 3; ++i) {
            ids[i] = connect(peers[i]);
            joinNamed(ids[i], "room", 0);
        }
        ASSERT_EQ(relay.stats().members, 3U);
    }
    // The members still relay to each other.
    void expectRoomPlays(int closedMember = -1) {
        for (int i = 0; i < 3; ++i) {
            if (i == closedMember) {
                continue;
            }
            EXPECT_FALSE(peers[i].closed) << i;
            receive(ids[i], callOf("ping", wire::TARGET_OTHERS), now);
            for (int j = 0; j < 3; ++j) {
                if (j != i && j != closedMember) {
                    const auto& call = peers[j].got.back();
                    EXPECT_TRUE(call.has_call() && call.call().name() == "ping" &&
                                call.call().sender() == i + 1)
                        << i << " to " << j;
                }
            }
        }
    }

    FakePeer peers[3];
    ConnectionId ids[3] = {};
    double now = 0;
};

TEST_F(RelayLimits, AnUpdateRelaysOnlyTheKeysItChanged) {
    seatThree();
    receive(ids[1], propertiesOf({{"a", std::string(100, 'x')}, {"b", 1}}), 0);
    const std::size_t before = peers[0].bytes;
    receive(ids[1], propertiesOf({{"b", 2}}), 0);
    ASSERT_EQ(peers[0].got.back().kind_case(), Kind::kPropertiesChanged);
    const auto& changed = peers[0].got.back().properties_changed();
    EXPECT_EQ(changed.actor(), 2);
    ASSERT_EQ(changed.properties().size(), 1U);
    EXPECT_EQ(changed.properties().at("b").int_value(), 2);
    EXPECT_LT(peers[0].bytes - before, 20U);
    // A joiner still gets the whole merged set.
    FakePeer late;
    const ConnectionId lateId = connect(late);
    joinNamed(lateId, "room", 0);
    const auto& members = late.last(Kind::kRoomJoined).room_joined().members();
    ASSERT_EQ(members.size(), 4);
    EXPECT_EQ(members[1].properties().size(), 2U);
    EXPECT_EQ(members[1].properties().at("b").int_value(), 2);
}

struct PropertyCase {
    const char* name;
    PropertyMap first;  // set before
    PropertyMap update;
    const char* error;  // the error the sender gets
    bool closed;
};

void PrintTo(const PropertyCase& c, std::ostream* out) {
    *out << c.name;
}

class PropertyCaps : public RelayLimits, public ::testing::WithParamInterface<PropertyCase> {
protected:
    static Limits capLimits() {
        Limits limits = testLimits();
        limits.maxPropertyValueBytes = 300;
        limits.maxMemberPropertiesBytes = 1000;
        limits.maxRoomPropertiesBytes = 1700;
        return limits;
    }
    PropertyCaps() : RelayLimits(capLimits()) {}
};

PropertyMap keys(int count, std::size_t valueBytes, const std::string& prefix = "k") {
    PropertyMap out;
    for (int i = 0; i < count; ++i) {
        out.emplace(prefix + std::to_string(i), std::string(valueBytes, 'v'));
    }
    return out;
}

TEST_P(PropertyCaps, AnUpdateOverACapIsRefusedAndTheRoomPlaysOn) {
    seatThree();
    const PropertyCase& c = GetParam();
    // Member 1 fills much of the room's budget first.
    receive(ids[0], propertiesOf(keys(4, 200, "own")), 0);
    ASSERT_FALSE(peers[0].closed);
    if (!c.first.empty()) {
        receive(ids[1], propertiesOf(c.first), 0);
        ASSERT_FALSE(peers[1].closed);
    }
    const std::size_t changesBefore = peers[2].count(Kind::kPropertiesChanged);
    receive(ids[1], propertiesOf(c.update), 0);
    EXPECT_EQ(peers[1].lastError(), c.error);
    EXPECT_EQ(peers[1].closed, c.closed);
    // Nothing of a refused update reaches the others.
    EXPECT_EQ(peers[2].count(Kind::kPropertiesChanged), changesBefore);
    expectRoomPlays(c.closed ? 1 : -1);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PropertyCaps,
    ::testing::Values(PropertyCase{"one value too large", {}, keys(1, 400), "bad_properties", true},
                      PropertyCase{"the member's set too large", keys(3, 200), keys(2, 200, "more"),
                                   "bad_properties", true},
                      PropertyCase{"the room's set full",
                                   keys(3, 200),
                                   {{"x", std::string(250, 'v')}},
                                   "room_properties_full",
                                   false}),
    [](const ::testing::TestParamInfo<PropertyCase>& caseInfo) {
        std::string name = caseInfo.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        std::replace(name.begin(), name.end(), '\'', '_');
        return name;
    });

TEST_F(RelayLimits, BufferedCallsAreBoundedByBytesAndAFullBufferClosesNobody) {
    seatThree();
    // Large calls, then small ones, until the buffer takes no more.
    for (const std::size_t size : {4000, 100}) {
        int sent = 0;
        while (peers[1].lastError() != "buffer_full" && sent++ < 100) {
            receive(ids[1], callOf("big", wire::TARGET_OTHERS_BUFFERED, std::string(size, 'b')),
                    now);
        }
        EXPECT_EQ(peers[1].lastError(), "buffer_full");
        EXPECT_FALSE(peers[1].closed);
        peers[1].got.clear();
    }
    // An honest member's buffered call meets the full buffer: it is told, not closed.
    receive(ids[0],
            callOf("onProfileInfoUpdate", wire::TARGET_OTHERS_BUFFERED, std::string(200, 'p')),
            now);
    EXPECT_EQ(peers[0].lastError(), "buffer_full");
    EXPECT_FALSE(peers[0].closed);
    // A joiner gets at most the buffer's bytes replayed.
    FakePeer joiner;
    const ConnectionId joinerId = connect(joiner);
    joinNamed(joinerId, "room", 0);
    EXPECT_FALSE(joiner.closed);
    std::size_t replayed = 0;
    for (const auto& m : joiner.got) {
        if (m.has_call()) {
            replayed += m.ByteSizeLong();
        }
    }
    EXPECT_GT(replayed, 0U);
    EXPECT_LE(replayed, Limits{}.maxBufferedBytes);
    // The filler leaves: its calls go and the buffer takes calls again.
    wire::ClientMessage leave;
    leave.mutable_leave_room();
    receive(ids[1], leave, now);
    receive(ids[0], callOf("onProfileInfoUpdate", wire::TARGET_OTHERS_BUFFERED, "me"), now);
    EXPECT_EQ(joiner.got.back().call().name(), "onProfileInfoUpdate");
    expectRoomPlays(1);
}

TEST_F(RelayLimits, OnlyTheMasterClientChangesTheRoomsFlags) {
    seatThree();
    wire::ClientMessage close;
    close.mutable_set_room_flags()->set_open(false);
    receive(ids[1], close, 0);
    EXPECT_EQ(peers[1].lastError(), "not_master");
    EXPECT_FALSE(peers[1].closed);
    FakePeer guest;
    const ConnectionId guestId = connect(guest);
    joinNamed(guestId, "room", 0);
    EXPECT_EQ(guest.count(Kind::kRoomJoined), 1U) << "still open";
    wire::ClientMessage leave;
    leave.mutable_leave_room();
    receive(guestId, leave, 0);
    receive(ids[0], close, 0);
    EXPECT_EQ(peers[0].lastError(), "");
    joinNamed(guestId, "room", 0);
    EXPECT_EQ(guest.count(Kind::kRoomJoined), 1U) << "closed by the master";
    expectRoomPlays();
}

TEST_F(RelayLimits, ARoomRefusesJoinsBeforeItsActorNumbersWrap) {
    seatThree();
    Room* room = directory.find("v2.3", "room");
    ASSERT_NE(room, nullptr);
    room->nextActor = std::numeric_limits<std::int32_t>::max() - 1;
    FakePeer last, refused, random;
    const ConnectionId lastId = connect(last);
    joinNamed(lastId, "room", 0);
    ASSERT_EQ(last.count(Kind::kRoomJoined), 1U);
    EXPECT_EQ(last.last(Kind::kRoomJoined).room_joined().actor(),
              std::numeric_limits<std::int32_t>::max() - 1);
    wire::ClientMessage leave;
    leave.mutable_leave_room();
    receive(lastId, leave, 0);
    const ConnectionId refusedId = connect(refused);
    joinNamed(refusedId, "room", 0);
    EXPECT_EQ(refused.count(Kind::kRoomJoined), 0U);
    EXPECT_EQ(refused.got.back().request_failed().cause(), "no such open room with a free place");
    const ConnectionId randomId = connect(random);
    wire::ClientMessage any;
    any.mutable_join_random_room();
    receive(randomId, any, 0);
    EXPECT_EQ(random.count(Kind::kRoomJoined), 0U);
    expectRoomPlays();
}

TEST_F(RelayLimits, ARelayedCallCarriesOnlyTheFieldsTheServerKnows) {
    seatThree();
    // Fields a newer client or a forger could add: 15 inside the call, 9 inside an
    // argument.
    wire::ClientMessage forged = callOf("m", wire::TARGET_OTHERS);
    wire::Value& number = *forged.mutable_call()->add_args();
    number.set_int_value(7);
    unknownOf(number).AddVarint(9, 1);
    forged.mutable_call()->add_args()->mutable_int_array()->add_values(3);
    unknownOf(*forged.mutable_call()).AddVarint(15, 1);
    wire::ClientMessage parsed;
    ASSERT_TRUE(parsed.ParseFromString(forged.SerializeAsString()));
    ASSERT_FALSE(unknownIn(parsed.call()).empty());
    ASSERT_FALSE(unknownIn(parsed.call().args(0)).empty());
    receive(ids[0], forged, 0);
    const wire::ServerMessage& relayed = peers[1].got.back();
    ASSERT_TRUE(relayed.has_call());
    EXPECT_TRUE(unknownIn(relayed).empty());
    EXPECT_TRUE(unknownIn(relayed.call()).empty());
    EXPECT_TRUE(unknownIn(relayed.call().args(0)).empty());
    EXPECT_EQ(relayed.call().args(0).int_value(), 7);
    EXPECT_EQ(relayed.call().args(1).int_array().values(0), 3);
    EXPECT_EQ(relayed.call().sender(), 1);
}

TEST_F(RelayLimits, NothingTheServerSendsIsLargerThanItAdvertised) {
    seatThree();
    const auto& welcome = peers[0].got.front().welcome();
    const Limits limits;
    EXPECT_EQ(welcome.max_server_message_bytes(), limits.maxMessageBytes);
    EXPECT_LT(welcome.max_message_bytes(), limits.maxMessageBytes);
    // A call of exactly the size a client may send.
    wire::ClientMessage message = callOf("m", wire::TARGET_OTHERS, "x");
    std::string& text = *message.mutable_call()->mutable_args(0)->mutable_string_value();
    while (message.ByteSizeLong() < welcome.max_message_bytes()) {
        text.push_back('x');
    }
    ASSERT_EQ(message.ByteSizeLong(), welcome.max_message_bytes());
    receive(ids[0], message, 0);
    EXPECT_FALSE(peers[0].closed);
    EXPECT_TRUE(peers[1].got.back().has_call());
    EXPECT_LE(peers[1].largest, welcome.max_server_message_bytes());
    // One byte more is refused.
    message.mutable_call()->mutable_args(0)->mutable_string_value()->push_back('x');
    receive(ids[0], message, 0);
    EXPECT_TRUE(peers[0].closed);
    EXPECT_EQ(peers[0].lastError(), "message_too_big");
}

struct OutsideCase {
    const char* name;
    wire::ClientMessage message;
};

// New limits from a reload: the rates of the connections already open change at once,
// both ways, and a new cap holds for the next connection of an address.
TEST_F(RelayTest, NewLimitsApplyToTheConnectionsOpen) {
    FakePeer lowered;
    FakePeer raised;
    const ConnectionId low = connect(lowered, "10.0.0.1");
    const ConnectionId high = connect(raised, "10.0.0.2");
    const auto ping = callOf("m", wire::TARGET_ALL);
    for (int i = 0; i < Limits{}.callsPerSecond; ++i) {
        receive(high, ping, 0);  // the whole burst spent
    }
    Limits next;
    next.callsPerSecond = 100;
    next.maxConnectionsPerAddress = 1;
    relay.setLimits(next);
    EXPECT_EQ(relay.limits().callsPerSecond, 100);
    // Half a second refills 50 at the new rate (20 at the old one).
    for (int i = 0; i < 50; ++i) {
        receive(high, ping, 0.5);
    }
    EXPECT_FALSE(raised.closed) << raised.lastError();
    receive(high, ping, 0.5);
    EXPECT_TRUE(raised.closed);

    next.callsPerSecond = 5;
    relay.setLimits(next);
    for (int i = 0; i < 5; ++i) {
        receive(low, ping, 1);
    }
    EXPECT_FALSE(lowered.closed);
    receive(low, ping, 1);
    EXPECT_TRUE(lowered.closed);
    EXPECT_EQ(lowered.lastError(), "call_rate");

    FakePeer first;
    FakePeer second;
    connect(first, "10.0.0.3");
    relay.open(second, "10.0.0.3", 1);
    EXPECT_FALSE(first.closed);
    EXPECT_TRUE(second.closed);
    EXPECT_EQ(second.lastError(), "too_many_connections");
}

void PrintTo(const OutsideCase& c, std::ostream* out) {
    *out << c.name;
}

class OutsideARoom : public RelayTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(OutsideARoom, MessagesCountInTheRateLimit) {
    FakePeer peer;
    const ConnectionId id = connect(peer);
    const int burst = Limits{}.callsPerSecond;
    for (int i = 0; i < burst; ++i) {
        receive(id, GetParam().message, 0);
    }
    EXPECT_FALSE(peer.closed);
    receive(id, GetParam().message, 0);
    EXPECT_TRUE(peer.closed);
    EXPECT_EQ(peer.lastError(), "call_rate");
}

wire::ClientMessage outside(void (*fill)(wire::ClientMessage&)) {
    wire::ClientMessage message;
    fill(message);
    return message;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OutsideARoom,
    ::testing::Values(
        OutsideCase{"call", RelayTest::callOf("m", wire::TARGET_ALL)},
        OutsideCase{"properties", RelayTest::propertiesOf({{"k", 1}})},
        OutsideCase{"leave", outside([](wire::ClientMessage& m) { m.mutable_leave_room(); })},
        OutsideCase{"flags", outside([](wire::ClientMessage& m) { m.mutable_set_room_flags(); })},
        OutsideCase{"random join",
                    outside([](wire::ClientMessage& m) { m.mutable_join_random_room(); })},
        OutsideCase{"nickname", outside([](wire::ClientMessage& m) {
                        m.mutable_set_nickname()->set_nickname("n");
                    })}),
    [](const ::testing::TestParamInfo<OutsideCase>& caseInfo) {
        std::string name = caseInfo.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// ---- per client address ----

class AddressLimits : public RelayTest {
protected:
    static Limits addressLimits() {
        Limits limits;
        limits.failedJoinsPerMinute = 5;
        limits.failedJoinsPerMinutePerAddress = 12;
        limits.createsPerMinutePerAddress = 20;
        limits.maxConnectionsPerAddress = 4;
        return limits;
    }
    AddressLimits() : RelayTest(addressLimits()) {}

    // Guesses from new connections of one address, `perConnection` each, until `total`
    // have been sent; gives how many were answered (a refusal that is not a close).
    int guess(const std::string& address, int total, int perConnection, bool creates, double at) {
        int answered = 0;
        int sent = 0;
        while (sent < total) {
            auto peer = std::make_unique<FakePeer>();
            const ConnectionId id = connect(*peer, address, at);
            for (int i = 0; i < perConnection && sent < total && !peer->closed; ++i, ++sent) {
                const std::size_t before =
                    peer->count(Kind::kRequestFailed) + peer->count(Kind::kRoomJoined);
                const std::string name = "guess" + std::to_string(mNextGuess++);
                if (creates) {
                    create(id, name, 4, at);
                } else {
                    joinNamed(id, name, at);
                }
                if (peer->count(Kind::kRequestFailed) + peer->count(Kind::kRoomJoined) > before) {
                    ++answered;
                }
                if (peer->count(Kind::kRoomJoined) > 0) {
                    wire::ClientMessage leave;
                    leave.mutable_leave_room();
                    receive(id, leave, at);
                }
            }
            relay.closed(id);
            mOwned.push_back(std::move(peer));
        }
        return answered;
    }

    std::vector<std::unique_ptr<FakePeer>> mOwned;
    int mNextGuess = 0;
};

TEST_F(AddressLimits, ReconnectingGivesAGuesserNoMoreJoinGuesses) {
    // Four per connection stays under the connection's limit; the address's holds.
    EXPECT_EQ(guess("10.0.0.1", 200, 4, false, 0), 12);
    // A minute later the address has its budget back.
    EXPECT_EQ(guess("10.0.0.1", 200, 4, false, 60), 12);
    // Another address has its own.
    EXPECT_EQ(guess("10.0.0.2", 3, 4, false, 60), 3);
    EXPECT_EQ(relay.stats().connections, 0U);
}

TEST_F(AddressLimits, CreatesOfFreeAndTakenNamesShareTheAddresssBudget) {
    FakePeer owner;
    const ConnectionId ownerId = connect(owner, "10.0.0.9");
    create(ownerId, "guess3");  // one of the names the guesser will try
    ASSERT_EQ(owner.count(Kind::kRoomJoined), 1U);
    const int answered = guess("10.0.0.1", 200, 4, true, 0);
    EXPECT_LE(answered, 20 + 12);
    EXPECT_GE(answered, 20);
}

TEST_F(AddressLimits, ATakenNameGetsTheReplyOfAnyRefusedCreate) {
    FakePeer owner, guesser;
    const ConnectionId ownerId = connect(owner);
    create(ownerId, "taken");
    const ConnectionId guesserId = connect(guesser);
    create(guesserId, "taken");
    create(guesserId, "big", 99);  // refused for its size
    ASSERT_EQ(guesser.count(Kind::kRequestFailed), 2U);
    EXPECT_EQ(guesser.got[guesser.got.size() - 2].request_failed().cause(),
              guesser.got.back().request_failed().cause());
}

TEST_F(AddressLimits, AnAddressHasItsMostConnections) {
    FakePeer peers[6];
    for (int i = 0; i < 5; ++i) {
        connect(peers[i], "10.0.0.1");
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(peers[i].closed) << i;
    }
    EXPECT_TRUE(peers[4].closed);
    EXPECT_EQ(peers[4].lastError(), "too_many_connections");
    connect(peers[5], "10.0.0.2");
    EXPECT_FALSE(peers[5].closed);
}

TEST(RelayAddresses, NoCapByDefault) {
    EXPECT_EQ(Limits{}.maxConnectionsPerAddress, 0);
    LocalRoomDirectory directory;
    Relay relay({}, directory, "test");
    std::vector<std::unique_ptr<FakePeer>> peers;
    for (int i = 0; i < 100; ++i) {
        peers.push_back(std::make_unique<FakePeer>());
        relay.open(*peers.back(), "10.0.0.1", 0);
        EXPECT_FALSE(peers.back()->closed);
    }
}

}  // namespace
}  // namespace kaz::server
