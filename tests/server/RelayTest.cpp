// The relay's timing rules on a clock of the test's own: the failed-join window over a
// minute and the background keep-alive.
#include <gtest/gtest.h>

#include "RelayFixture.h"

namespace kaz::server {
namespace {

// Drives the relay through fake peers and passes the time in with each frame, so a limit per
// minute is tested without waiting. Each parameterised case sends bursts of failing joins over one
// connection, then reads the outcome from the peer's closed flag and last message. The remaining
// tests check single rules on the plain fixture.
struct Attempts {
    double at;
    int count;
};

struct FailedJoinCase {
    const char* name;
    std::vector<Attempts> attempts;
    bool closed;
};

void PrintTo(const FailedJoinCase& c, std::ostream* out) {
    *out << c.name;
}

class FailedJoins : public RelayTest, public ::testing::WithParamInterface<FailedJoinCase> {
protected:
    // Static because it runs as an argument to the base constructor, before any part of this
    // object exists.
    static Limits limits() {
        Limits l;
        l.failedJoinsPerMinute = 3;
        return l;
    }
    FailedJoins() : RelayTest(limits()) {}
};

TEST_P(FailedJoins, AGuesserIsClosedPastTheLimit) {
    FakePeer peer;
    const ConnectionId id = connect(peer);
    // Runs on across bursts, so every guess is a new name; no room exists to be hit.
    int attempt = 0;
    for (const Attempts& burst : GetParam().attempts) {
        for (int i = 0; i < burst.count; ++i) {
            joinNamed(id, "guess" + std::to_string(attempt++), burst.at);
        }
    }
    EXPECT_EQ(peer.closed, GetParam().closed);
    if (peer.closed) {
        EXPECT_EQ(peer.got.back().error().code(), "too_many_failed_joins");
    }
}

// The expected results fit an allowance of 3 that regains one every 60 / 3 = 20 s, not a count
// over the last minute: 3 at 0 s and 1 at 20 s make 4 within a minute, yet the peer stays open.
// After 30 s only 1.5 are back, so a new burst of 3 goes over.
INSTANTIATE_TEST_SUITE_P(
    Minute, FailedJoins,
    ::testing::Values(
        FailedJoinCase{"under", {{0, 2}}, false}, FailedJoinCase{"at", {{0, 3}}, false},
        FailedJoinCase{"over", {{0, 4}}, true},
        FailedJoinCase{"burst minute burst", {{0, 3}, {60, 3}}, false},
        FailedJoinCase{"burst short pause burst", {{0, 3}, {30, 3}}, true},
        FailedJoinCase{"one back after a third of a minute", {{0, 3}, {20, 1}}, false},
        FailedJoinCase{
            "slow and steady", {{0, 1}, {20, 1}, {40, 1}, {60, 1}, {80, 1}, {100, 1}}, false}),
    [](const ::testing::TestParamInfo<FailedJoinCase>& caseInfo) {
        std::string name = caseInfo.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(RelayTest, SuccessfulJoinsDoNotCount) {
    FakePeer owner, guest;
    const ConnectionId ownerId = connect(owner);
    wire::ClientMessage create;
    create.mutable_create_room()->set_name("room");
    create.mutable_create_room()->set_is_open(true);
    receive(ownerId, create, 0);
    const ConnectionId guestId = connect(guest);
    wire::ClientMessage leave;
    leave.mutable_leave_room();
    // All at time 0, so no allowance can come back between rounds and hide a join being counted.
    for (int i = 0; i < 20; ++i) {
        joinNamed(guestId, "room", 0);
        receive(guestId, leave, 0);
    }
    EXPECT_FALSE(guest.closed);
}

TEST_F(RelayTest, BackgroundKeepAliveIsBoundedAndEndsWithTheNextMessage) {
    FakePeer peer;
    const ConnectionId id = connect(peer);
    struct Case {
        std::uint32_t askedMs;
        double limit;
    };
    // Asked in milliseconds, held in seconds: 2 s is raised to 10, 30 s is kept, 600 s is cut to
    // 120. The last case leaves 120 in force, so the return to 10 below is visible.
    for (const Case& c : {Case{2000, 10.0}, Case{30000, 30.0}, Case{600000, 120.0}}) {
        wire::ClientMessage background;
        background.mutable_background()->set_keep_alive_ms(c.askedMs);
        receive(id, background, 0);
        EXPECT_EQ(peer.silenceLimit, c.limit) << c.askedMs;
    }
    wire::ClientMessage other;
    other.mutable_set_nickname()->set_nickname("back");
    receive(id, other, 0);
    EXPECT_EQ(peer.silenceLimit, 10.0);
}

TEST_F(RelayTest, AClosedConnectionLeavesItsRoomAndNothingOfIt) {
    FakePeer a, b;
    const ConnectionId ida = connect(a);
    const ConnectionId idb = connect(b);
    wire::ClientMessage create;
    create.mutable_create_room()->set_name("room");
    create.mutable_create_room()->set_is_open(true);
    receive(ida, create, 0);
    joinNamed(idb, "room", 0);
    relay.closed(ida);
    relay.closed(ida);  // twice is harmless
    EXPECT_EQ(b.got.back().member_left().actor(), 1);
    // The room outlives its creator: the master's role passes from actor 1 to b.
    EXPECT_EQ(b.got.back().member_left().master(), 2);
    relay.closed(idb);
    EXPECT_EQ(relay.stats().rooms, 0U);
    EXPECT_EQ(relay.stats().connections, 0U);
    EXPECT_EQ(directory.size(), 0U);
    // Frames for a connection that has gone are ignored.
    joinNamed(idb, "room", 0);
    EXPECT_EQ(relay.stats().rooms, 0U);
}

TEST_F(RelayTest, DrainingRefusesNewGamesAndKeepsTheRoomsItHolds) {
    FakePeer a, b, lobby;
    const ConnectionId ida = connect(a);
    const ConnectionId idb = connect(b);
    const ConnectionId idl = connect(lobby);
    create(ida, "room");
    joinNamed(idb, "room", 0);
    relay.setDraining(true);

    // A member asking for another room is answered as ever and keeps its seat.
    create(ida, "other");
    EXPECT_EQ(a.last(wire::ServerMessage::kRequestFailed).request_failed().request(),
              wire::REQUEST_CREATE_ROOM);
    EXPECT_FALSE(a.closed);
    // A client in no room is refused and sent away.
    joinNamed(idl, "room", 0);
    EXPECT_EQ(lobby.count(wire::ServerMessage::kRequestFailed), 1U);
    EXPECT_EQ(lobby.lastError(), "server_going_away");
    EXPECT_TRUE(lobby.goingAway);
    EXPECT_EQ(relay.stats().members, 2U);

    // The room plays on to its end; its last member gone, the node holds no room.
    receive(ida, callOf("play", wire::TARGET_OTHERS), 0);
    EXPECT_EQ(b.calls(), std::vector<std::string>{"play"});
    wire::ClientMessage leave;
    leave.mutable_leave_room();
    receive(idb, leave, 0);
    EXPECT_TRUE(relay.holdsRooms());
    receive(ida, leave, 0);
    EXPECT_FALSE(relay.holdsRooms());
    EXPECT_EQ(relay.metrics().refusals.of("draining"), 1U);
    EXPECT_EQ(relay.metrics().refusals.of("already_in_room"), 1U);
    EXPECT_EQ(relay.metrics().seatSeconds.count(), 2U);

    relay.closeAll("stopping");
    EXPECT_TRUE(a.goingAway);
    EXPECT_TRUE(b.goingAway);
}

}  // namespace
}  // namespace kaz::server
