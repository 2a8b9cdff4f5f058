#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>

#include "redis/SharedRooms.h"
#include "server/RedisFixture.h"

namespace kaz::test {
namespace {

using server::PropertyMap;
using server::RoomClaim;
using server::SharedRoomInfo;
using server::SharedRooms;
using Published = server::SharedRooms::Published;
using ClaimStatus = server::SharedRooms::ClaimStatus;

constexpr const char* kApp = "1.0";

// One node's view of the shared rooms: its own Redis connection and directory.
struct Node {
    std::unique_ptr<server::RedisClient> client;
    std::unique_ptr<SharedRooms> rooms;
};

class SharedRoomsTest : public RedisFixture {
protected:
    Node node(const std::string& id, double expiry = 3.0, double claimExpiry = 10.0) {
        Node n;
        n.client = std::make_unique<server::RedisClient>(mLoop.io(), mTimers, settings());
        server::SharedRoomsSettings s;
        s.nodeId = id;
        s.nodeAddress = "ws://" + id + ".example:7000";
        s.heartbeatExpiry = expiry;
        s.claimExpiry = claimExpiry;
        n.rooms = std::make_unique<SharedRooms>(*n.client, s);
        n.client->start();
        n.rooms->start();
        EXPECT_TRUE(mLoop.runUntil([&] { return n.rooms->registered(); }, kWait));
        return n;
    }

    static SharedRoomInfo room(const std::string& name, std::int32_t maxMembers = 4,
                               PropertyMap lobby = {}) {
        SharedRoomInfo info;
        info.app = kApp;
        info.name = name;
        info.maxMembers = maxMembers;
        info.lobbyProperties = std::move(lobby);
        return info;
    }

    std::pair<Published, std::string> publish(Node& n, const SharedRoomInfo& info) {
        std::optional<std::pair<Published, std::string>> result;
        n.rooms->publish(info, [&](Published p, const std::string& id) { result.emplace(p, id); });
        EXPECT_TRUE(mLoop.runUntil([&] { return result.has_value(); }, kWait));
        return result.value_or(std::pair{Published::Unavailable, std::string()});
    }

    SharedRooms::ClaimResult claim(Node& n, const PropertyMap& expected = {}, std::int32_t size = 0,
                                   const std::string& app = kApp) {
        std::optional<SharedRooms::ClaimResult> result;
        n.rooms->claimRandom(app, expected, size,
                             [&](const SharedRooms::ClaimResult& r) { result = r; });
        EXPECT_TRUE(mLoop.runUntil([&] { return result.has_value(); }, kWait));
        return result.value_or(SharedRooms::ClaimResult{});
    }

    SharedRooms::ClaimResult claimNamed(Node& n, const std::string& name) {
        std::optional<SharedRooms::ClaimResult> result;
        n.rooms->claimNamed(kApp, name, [&](const SharedRooms::ClaimResult& r) { result = r; });
        EXPECT_TRUE(mLoop.runUntil([&] { return result.has_value(); }, kWait));
        return result.value_or(SharedRooms::ClaimResult{});
    }

    bool done(const std::function<void(SharedRooms::DoneHandler)>& call) {
        std::optional<bool> result;
        call([&](bool ok) { result = ok; });
        EXPECT_TRUE(mLoop.runUntil([&] { return result.has_value(); }, kWait));
        return result.value_or(false);
    }
};

TEST_F(SharedRoomsTest, ANamedRoomIsUniqueAcrossNodesAndJoinedFromAnother) {
    Node a = node("a");
    Node b = node("b");
    const auto published = publish(a, room("table"));
    const Published added = published.first;
    const std::string id = published.second;
    EXPECT_EQ(added, Published::Added);
    EXPECT_EQ(publish(b, room("table")).first, Published::NameTaken);
    EXPECT_EQ(publish(a, room("table")).first, Published::NameTaken);
    SharedRoomInfo otherVersion = room("table");
    otherVersion.app = "2.0";
    EXPECT_EQ(publish(b, otherVersion).first, Published::Added);

    const auto joined = claimNamed(b, "table");
    ASSERT_EQ(joined.status, ClaimStatus::Claimed);
    EXPECT_EQ(joined.claim.roomId, id);
    EXPECT_EQ(joined.claim.node, "a");
    EXPECT_EQ(joined.claim.nodeAddress, "ws://a.example:7000");
    EXPECT_EQ(joined.claim.seats, 1);
    EXPECT_EQ(claimNamed(b, "no such room").status, ClaimStatus::NoMatch);

    // Once the room is gone its name is free again, on any node.
    EXPECT_TRUE(done([&](auto cb) { a.rooms->remove(id, cb); }));
    EXPECT_EQ(claimNamed(b, "table").status, ClaimStatus::NoMatch);
    EXPECT_EQ(publish(b, room("table")).first, Published::Added);
}

// Rooms published in order (older first) on alternating nodes; a request; the room it
// gets, or none.
struct MatchCase {
    const char* what;
    std::vector<SharedRoomInfo> rooms;
    PropertyMap expected;
    std::int32_t size;
    int match;  // index into rooms, -1: none
};

SharedRoomInfo flagged(SharedRoomInfo info, bool open, bool visible, std::int32_t seats = 0) {
    info.open = open;
    info.visible = visible;
    info.members = seats;
    return info;
}

SharedRoomInfo listed(const std::string& name, std::int32_t size, PropertyMap lobby) {
    SharedRoomInfo info;
    info.app = kApp;
    info.name = name;
    info.maxMembers = size;
    info.lobbyProperties = std::move(lobby);
    return info;
}

TEST_F(SharedRoomsTest, RandomMatchingTakesTheOldestFitRoom) {
    const PropertyMap red{{"mode", std::string("red")}};
    const PropertyMap blue{{"mode", std::string("blue")}};
    const PropertyMap redFast{{"mode", std::string("red")}, {"fast", true}};
    const std::vector<MatchCase> cases = {
        {"oldest first", {listed("r0", 4, {}), listed("r1", 4, {})}, {}, 0, 0},
        {"by property", {listed("r0", 4, blue), listed("r1", 4, red)}, red, 0, 1},
        {"by one of several properties",
         {listed("r0", 4, red), listed("r1", 4, redFast)},
         {{"fast", true}},
         0,
         1},
        {"by all of them", {listed("r0", 4, red), listed("r1", 4, redFast)}, redFast, 0, 1},
        {"a value's type counts",
         {listed("r0", 4, {{"level", std::int32_t{1}}})},
         {{"level", std::string("1")}},
         0,
         -1},
        {"by size", {listed("r0", 2, {}), listed("r1", 4, {})}, {}, 4, 1},
        {"any size", {listed("r0", 2, {}), listed("r1", 4, {})}, {}, 0, 0},
        {"closed passed over",
         {flagged(listed("r0", 4, {}), false, true), listed("r1", 4, {})},
         {},
         0,
         1},
        {"invisible passed over",
         {flagged(listed("r0", 4, {}), true, false), listed("r1", 4, {})},
         {},
         0,
         1},
        {"full passed over",
         {flagged(listed("r0", 4, {}), true, true, 4), listed("r1", 4, {})},
         {},
         0,
         1},
        {"nothing fits", {listed("r0", 4, blue)}, red, 0, -1},
        {"unlisted property", {listed("r0", 4, {})}, red, 0, -1},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        Node a = node("a");
        Node b = node("b");
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < c.rooms.size(); ++i) {
            const auto [result, id] = publish(i % 2 == 0 ? a : b, c.rooms[i]);
            ASSERT_EQ(result, Published::Added);
            ids.push_back(id);
        }
        const auto got = claim(b, c.expected, c.size);
        if (c.match < 0) {
            EXPECT_EQ(got.status, ClaimStatus::NoMatch);
        } else {
            ASSERT_EQ(got.status, ClaimStatus::Claimed);
            EXPECT_EQ(got.claim.roomId, ids[static_cast<std::size_t>(c.match)]);
        }
        EXPECT_EQ(call(*a.client, {"FLUSHALL"}).text, "OK");
    }
}

TEST_F(SharedRoomsTest, AJoinStormFromThreeNodesFillsEveryRoomExactlyOldestFirst) {
    std::vector<Node> nodes;
    for (const char* id : {"a", "b", "c"}) {
        nodes.push_back(node(id));
    }
    // 100 rooms of 4 in creation order over the nodes; 300 claims fill the 75 oldest.
    std::vector<std::string> ids;
    for (int i = 0; i < 100; ++i) {
        const auto [result, id] =
            publish(nodes[static_cast<std::size_t>(i % 3)], room("storm" + std::to_string(i)));
        ASSERT_EQ(result, Published::Added);
        ids.push_back(id);
    }
    std::vector<std::optional<SharedRooms::ClaimResult>> results(300);
    for (std::size_t i = 0; i < results.size(); ++i) {
        nodes[i % 3].rooms->claimRandom(kApp, {}, 4,
                                        [&results, i](const auto& r) { results[i] = r; });
    }
    ASSERT_TRUE(mLoop.runUntil(
        [&] {
            return std::all_of(results.begin(), results.end(),
                               [](const auto& r) { return r.has_value(); });
        },
        kWait));
    std::map<std::string, std::set<std::int32_t>> seats;  // room: the seat numbers claimed
    for (const auto& r : results) {
        ASSERT_EQ(r->status, ClaimStatus::Claimed);
        EXPECT_TRUE(seats[r->claim.roomId].insert(r->claim.seats).second);
    }
    ASSERT_EQ(seats.size(), 75U);
    for (std::size_t i = 0; i < 75; ++i) {
        EXPECT_EQ(seats[ids[i]], (std::set<std::int32_t>{1, 2, 3, 4})) << ids[i];
    }
    // The next claim gets the oldest room not yet taken.
    const auto next = claim(nodes[0], {}, 4);
    ASSERT_EQ(next.status, ClaimStatus::Claimed);
    EXPECT_EQ(next.claim.roomId, ids[75]);
}

TEST_F(SharedRoomsTest, AReleasedClaimFreesItsSeatAndAClosedRoomComesBackInItsPlace) {
    Node a = node("a");
    Node b = node("b");
    const std::string older = publish(a, room("older", 2)).second;
    const std::string newer = publish(b, room("newer", 2)).second;
    const RoomClaim first = claim(b).claim;
    EXPECT_EQ(first.roomId, older);
    EXPECT_EQ(claim(b).claim.roomId, older);
    EXPECT_EQ(claim(b).claim.roomId, newer);

    // The holder could not honour a claim: the seat goes back, and the room with it.
    EXPECT_TRUE(done([&](auto cb) { a.rooms->release(older, first.token, cb); }));
    EXPECT_FALSE(done([&](auto cb) { a.rooms->release(older, first.token, cb); }));
    EXPECT_FALSE(done([&](auto cb) { a.rooms->release("a:999", "1", cb); }));
    const auto again = claim(b);
    EXPECT_EQ(again.claim.roomId, older);
    EXPECT_EQ(again.claim.seats, 2);

    // Members leaving free seats as the room's node counts them; closing hides the room.
    EXPECT_TRUE(done([&](auto cb) { a.rooms->release(older, again.claim.token, cb); }));
    EXPECT_TRUE(done([&](auto cb) { a.rooms->update(older, false, true, 0, cb); }));
    EXPECT_EQ(claim(b).claim.roomId, newer);
    EXPECT_EQ(claim(b).status, ClaimStatus::NoMatch);
    EXPECT_EQ(claimNamed(b, "older").status, ClaimStatus::NoMatch);  // closed
    EXPECT_TRUE(done([&](auto cb) { a.rooms->update(older, true, true, 0, cb); }));
    EXPECT_EQ(claim(b).claim.roomId, older);
    EXPECT_FALSE(done([&](auto cb) { a.rooms->update("a:999", true, true, 0, cb); }));
}

TEST_F(SharedRoomsTest, AClaimWhoseClientNeverArrivesRunsOutAndAnHonouredOneStays) {
    constexpr double kClaimExpiry = 0.3;
    Node a = node("a", 3.0, kClaimExpiry);
    Node b = node("b", 3.0, kClaimExpiry);
    const std::string id = publish(a, room("pair", 2)).second;
    const RoomClaim kept = claim(b).claim;
    const RoomClaim lost = claim(b).claim;
    ASSERT_EQ(lost.roomId, id);
    EXPECT_EQ(claim(b).status, ClaimStatus::NoMatch);
    EXPECT_TRUE(done([&](auto cb) { a.rooms->honour(id, kept.token, cb); }));

    // The other claim's client never comes: its seat is free again once its time is up.
    const auto claimed = std::chrono::steady_clock::now();
    std::optional<SharedRooms::ClaimResult> late;
    ASSERT_TRUE(mLoop.runUntil(
        [&] {
            late = claim(b);
            return late->status == ClaimStatus::Claimed;
        },
        kWait));
    const double freed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - claimed).count();
    EXPECT_LT(freed, kClaimExpiry + 0.2);
    EXPECT_EQ(late->claim.roomId, id);
    EXPECT_EQ(late->claim.seats, 2);  // the honoured member and the new claim

    // A client that arrives after its claim ran out is seated only where a seat is free.
    EXPECT_FALSE(done([&](auto cb) { a.rooms->honour(id, lost.token, cb); }));
    EXPECT_TRUE(done([&](auto cb) { a.rooms->release(id, late->claim.token, cb); }));
    EXPECT_TRUE(done([&](auto cb) { a.rooms->honour(id, lost.token, cb); }));
    EXPECT_EQ(claim(b).status, ClaimStatus::NoMatch);
}

TEST_F(SharedRoomsTest, ANodeWhoseHeartbeatStopsLeavesMatchmakingWithinTheExpiry) {
    constexpr double kExpiry = 0.3;
    Node a = node("a", kExpiry);
    Node b = node("b", kExpiry);
    SharedRoomInfo big = room("on a", 1000);
    const std::string onA = publish(a, big).second;
    const std::string onB = publish(b, room("on b", 1000)).second;
    ASSERT_EQ(claim(b).claim.roomId, onA);

    // Node a dies without a word: its connection and timers go, its keys stay behind.
    a.rooms.reset();
    a.client.reset();
    const auto died = std::chrono::steady_clock::now();
    // Node b's heartbeat keeps going on its clock, moved along with real time.
    std::string matched;
    auto last = died;
    while (matched != onB && std::chrono::steady_clock::now() - died < std::chrono::seconds(5)) {
        const auto now = std::chrono::steady_clock::now();
        mTimers.advance(std::chrono::duration<double>(now - last).count());
        last = now;
        const RoomClaim got = claim(b).claim;
        matched = got.roomId;
        if (matched == onA) {  // polling must not fill the room it waits to see gone
            EXPECT_TRUE(done([&](auto cb) { b.rooms->release(onA, got.token, cb); }));
        }
    }
    const double gone =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - died).count();
    EXPECT_EQ(matched, onB);
    EXPECT_LT(gone, kExpiry + 0.2);

    // Its entries are cleaned, and its room's name can be taken.
    EXPECT_EQ(call(*b.client, {"EXISTS", "kaz:room:" + onA, "kaz:noderooms:a"}).integer, 0);
    EXPECT_EQ(claimNamed(b, "on a").status, ClaimStatus::NoMatch);
    EXPECT_EQ(publish(b, big).first, Published::Added);
}

TEST_F(SharedRoomsTest, AfterRedisRestartsTheNodesPublishTheirRoomsAgain) {
    Node a = node("a");
    Node b = node("b");
    std::map<std::string, std::int32_t> membersOnA;
    a.rooms->membersNow = [&](const std::string& id) { return membersOnA[id]; };
    const std::string onA = publish(a, room("kept", 4)).second;
    membersOnA[onA] = 3;

    mServer.stop();
    ASSERT_TRUE(mLoop.runUntil([&] { return !a.client->connected(); }, kWait));
    EXPECT_EQ(claim(b).status, ClaimStatus::Unavailable);
    SharedRoomInfo during = room("during");
    EXPECT_EQ(publish(a, during).first, Published::Unavailable);

    ASSERT_TRUE(mServer.start());
    ASSERT_TRUE(advanceUntil(
        [&] { return a.client->connected() && b.client->connected() && a.rooms->registered(); },
        0.1, 50));
    // The room comes back with the members its node counts, and fills up to its size.
    const auto again = [&] {
        std::optional<SharedRooms::ClaimResult> got;
        mLoop.runUntil(
            [&] {
                got = claim(b);
                return got->status == ClaimStatus::Claimed;
            },
            kWait);
        return *got;
    }();
    EXPECT_EQ(again.claim.roomId, onA);
    EXPECT_EQ(again.claim.seats, 4);
    EXPECT_EQ(claim(b).status, ClaimStatus::NoMatch);
    EXPECT_EQ(publish(b, room("kept")).first, Published::NameTaken);
}

TEST_F(SharedRoomsTest, ARoomWithTooManyListedPropertiesIsRefused) {
    Node a = node("a");
    PropertyMap many;
    for (std::size_t i = 0; i <= SharedRooms::kMaxLobbyProperties; ++i) {
        std::string key = std::to_string(i);
        key.insert(0, 1, 'p');
        many.emplace(std::move(key), true);
    }
    EXPECT_EQ(publish(a, room("crowded", 4, many)).first, Published::Refused);
}

}  // namespace
}  // namespace kaz::test
