// Several kaz-server nodes sharing their rooms through a real Redis that the test starts:
// clients connect to any node and the game's client follows a redirect to the room's
// node by itself. A join storm spread over three nodes fills every room exactly; a named
// room is unique across nodes and joined from any; a node killed outright leaves the
// directory within its heartbeat's expiry; a Redis restart costs the nodes nothing they hold
// (they are not ready meanwhile); a draining node leaves the directory and keeps its rooms.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

#include "MpFixture.h"
#include "ServerProcess.h"
#include "StatusPort.h"
#include "redis/IoLoop.h"
#include "redis/RedisClient.h"
#include "redis/RedisTimers.h"
#include "redis/SharedRooms.h"
#include "server/RedisServer.h"

namespace kaz::test {
namespace {

constexpr double kHeartbeatExpiry = 1.0;
constexpr const char* kVersion = "v2.3";
constexpr int kClients = 300;  // of the join storm, into rooms of
constexpr std::int32_t kSize = 4;

class ScaleOut : public ::testing::Test {
protected:
    void SetUp() override {
        if (RedisServer::program().empty()) {
            GTEST_SKIP() << "redis-server is not installed (Debian package redis-server, "
                            "listed in scripts/packages.txt): the scale-out tests are skipped";
        }
        ASSERT_TRUE(mRedis.start()) << "redis-server did not start";
    }

    [[nodiscard]] std::string redisUrl() const {
        return "redis://127.0.0.1:" + std::to_string(mRedis.port());
    }

    std::unique_ptr<TestServer> node(const std::string& id, bool admin = false) {
        server::ServerSettings settings;
        settings.admin = admin;
        settings.scale.redis = redisUrl();
        settings.scale.nodeId = id;
        settings.scale.heartbeatExpiry = kHeartbeatExpiry;
        settings.scale.claimExpiry = 5.0;
        // The storm's clients ask again at once on every refusal: on a loaded machine, while
        // the rooms' creations are still on their way to Redis, that is more than the
        // per-connection rate a player's device is held to (it was closed for it).
        settings.limits.callsPerSecond = 100000;
        auto started = std::make_unique<TestServer>(settings);
        EXPECT_TRUE(waitFor([&] { return redisUp(*started); })) << "node " << id;
        return started;
    }

    static bool redisUp(TestServer& node) {
        return node.server().statusText().find("redis: up\n") != std::string::npos;
    }

    static bool waitFor(const std::function<bool()>& done, double seconds = 10) {
        return pumpUntil({}, done, seconds);
    }

    // One command to the test's own Redis client; its reply.
    server::RedisReply redis(const std::vector<std::string>& args) {
        if (!mClient) {
            server::RedisSettings settings;
            settings.port = mRedis.port();
            mClient = std::make_unique<server::RedisClient>(mLoop.io(), mTimers, settings);
            mClient->start();
        }
        mLoop.runUntil([&] { return mClient->connected(); }, 5);
        std::optional<server::RedisReply> reply;
        mClient->command(args, [&](const server::RedisReply& r) { reply = r; });
        mLoop.runUntil([&] { return reply.has_value(); }, 5);
        return reply.value_or(server::RedisReply::failure("no reply"));
    }
    // The id of the room of this name in the shared directory (empty: none).
    std::string listedRoom(const std::string& name) {
        const server::RedisReply reply = redis(
            {"HGET", "kaz:names:" + std::to_string(std::string(kVersion).size()) + ":" + kVersion,
             name});
        return reply.type == server::RedisReply::Type::String ? reply.text : "";
    }

    RedisServer mRedis;
    server::IoLoop mLoop;
    server::ManualRedisTimers mTimers;
    std::unique_ptr<server::RedisClient> mClient;
};

TEST_F(ScaleOut, AJoinStormOverThreeNodesFillsEveryRoomOfFourExactly) {
    std::vector<std::unique_ptr<TestServer>> nodes;
    for (const char* id : {"a", "b", "c"}) {
        nodes.push_back(node(id));
    }
    std::vector<std::unique_ptr<Peer>> owned;
    Peers peers;
    for (int i = 0; i < kClients; ++i) {
        owned.push_back(std::make_unique<Peer>(nodes[i % 3]->url()));
        peers.push_back(owned.back().get());
    }
    connectAll(peers, kVersion);

    // One client in four opens a room on its node; the others all ask at once, on every
    // node, and ask again whenever none has a free seat.
    StormWatch watch;
    watchStorm(peers, kSize, watch);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < kClients; ++i) {
        if (i % kSize == 0) {
            peers[i]->client->createRoom("Storm" + std::to_string(i), matchRoom(kSize));
        } else {
            peers[i]->client->joinRandomRoom({{"KAZ", kSize}}, kSize);
        }
    }
    std::map<std::string, std::size_t> sizes;
    ASSERT_TRUE(settleRooms(peers, sizes, 60));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "[ storm   ] " << kClients << " clients over 3 nodes seated in " << seconds
              << " s\n";

    EXPECT_LE(watch.mostSeen, static_cast<std::size_t>(kSize));
    EXPECT_EQ(std::count(watch.roomsJoined.begin(), watch.roomsJoined.end(), 1), kClients)
        << "every client joined exactly one room, once";
    EXPECT_EQ(sizes.size(), static_cast<std::size_t>(kClients / kSize));
    for (const auto& [name, size] : sizes) {
        EXPECT_EQ(size, static_cast<std::size_t>(kSize)) << name;
    }
    // The rooms live on the nodes that made them, and clients of other nodes were sent
    // there (how many depends on the timing: a node sees its own new rooms first).
    std::uint64_t members = 0;
    std::uint64_t rooms = 0;
    for (const auto& n : nodes) {
        const server::RelayStats stats = n->server().stats();
        EXPECT_EQ(stats.rooms, static_cast<std::uint64_t>(kClients / kSize / 3));
        members += stats.members;
        rooms += stats.rooms;
    }
    EXPECT_EQ(members, static_cast<std::uint64_t>(kClients));
    EXPECT_EQ(rooms, static_cast<std::uint64_t>(kClients / kSize));
    int travelled = 0;
    for (int i = 0; i < kClients; ++i) {
        const int creator = std::stoi(peers[i]->client->roomName().substr(5));
        travelled += creator % 3 != i % 3 ? 1 : 0;
    }
    EXPECT_GT(travelled, 0) << "clients were sent to rooms on other nodes";
    std::cout << "[ storm   ] " << travelled << " clients seated on another node than their own\n";
}

TEST_F(ScaleOut, ANamedRoomIsJoinedFromAnotherNodeAndItsNameIsTakenOnEvery) {
    auto a = node("a");
    auto b = node("b");
    auto c = node("c");
    Peer owner(a->url());
    Peer guest(b->url());
    Peer rival(c->url());
    connectAll({&owner, &guest, &rival}, kVersion);

    ASSERT_TRUE(owner->createRoom("FRND4", roomOf(4)));
    ASSERT_TRUE(pumpUntil({&owner}, [&] { return owner->inRoom(); }));
    ASSERT_TRUE(guest->joinRoom("FRND4"));
    ASSERT_TRUE(pumpUntil({&owner, &guest},
                          [&] { return guest->inRoom() && owner->members().size() == 2; }));
    // The guest's session saw the usual events only: one connection, one lobby, one room.
    EXPECT_EQ(guest.events,
              (std::vector<std::string>{"connected", "lobby", "lobbyLeft", "joined"}));
    EXPECT_EQ(guest->members().size(), 2U);
    EXPECT_EQ(a->server().stats().members, 2U) << "the guest now plays on the room's node";
    EXPECT_EQ(b->server().stats().members, 0U);
    roundTrip(guest);
    ASSERT_TRUE(guest->call("hello", {std::string("hi")}, CallTarget::Others));
    ASSERT_TRUE(pumpUntil({&owner, &guest}, [&] { return owner.saw("call:hello:2"); }));

    // The same name on a third node is refused; an unknown name fails as a join does.
    ASSERT_TRUE(rival->createRoom("FRND4", roomOf(4)));
    ASSERT_TRUE(pumpUntil({&rival}, [&] { return rival.sawPrefix("createFailed:"); }));
    EXPECT_FALSE(rival->inRoom());
    ASSERT_TRUE(rival->joinRoom("NONE4"));
    ASSERT_TRUE(pumpUntil({&rival}, [&] { return rival.sawPrefix("joinFailed:"); }));
    EXPECT_TRUE(rival->isConnected());
}

TEST_F(ScaleOut, AKilledNodesRoomsLeaveTheDirectoryWithinTheHeartbeatExpiry) {
    auto a = node("a");
    auto b = node("b");
    const std::string expiry = std::to_string(kHeartbeatExpiry);
    ServerProcess doomed({"--listen", "127.0.0.1:0", "--redis", redisUrl(), "--node-id", "k",
                          "--heartbeat-expiry", expiry});
    const std::uint16_t port = doomed.port();
    ASSERT_NE(port, 0);
    Peer victim("ws://127.0.0.1:" + std::to_string(port) + "/");
    connectAll({&victim}, kVersion);
    ASSERT_TRUE(waitFor([&] { return redis({"EXISTS", "kaz:node:k"}).integer == 1; }));
    ASSERT_TRUE(victim->createRoom("Doomed", matchRoom(4)));
    ASSERT_TRUE(pumpUntil({&victim}, [&] { return victim->inRoom(); }));
    ASSERT_FALSE(listedRoom("Doomed").empty());

    victim->abandon();
    doomed.signal(SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return listedRoom("Doomed").empty(); }, 5));
    const double gone =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    // The expiry and one heartbeat of a live node, with room for a loaded machine.
    EXPECT_LT(gone, kHeartbeatExpiry * 2 + 0.5);

    // New clients match elsewhere: none is sent to the dead node.
    Peer first(a->url());
    Peer second(b->url());
    connectAll({&first, &second}, kVersion);
    ASSERT_TRUE(first->joinRandomRoom({{"KAZ", 4}}, 4));
    ASSERT_TRUE(pumpUntil({&first}, [&] { return first.sawPrefix("randomFailed:"); }));
    ASSERT_TRUE(first->createRoom("Alive", matchRoom(4)));
    ASSERT_TRUE(pumpUntil({&first}, [&] { return first->inRoom(); }));
    ASSERT_TRUE(second->joinRandomRoom({{"KAZ", 4}}, 4));
    ASSERT_TRUE(pumpUntil({&first, &second},
                          [&] { return second->inRoom() && first->members().size() == 2; }));
    EXPECT_EQ(second->roomName(), "Alive");
}

TEST_F(ScaleOut, ARedirectToANodeThatCannotBeReachedFailsTheJoinBackOnTheFirstNode) {
    auto a = node("a");
    // A node that registered, listed a room and then became unreachable (nothing listens
    // at its address), while its heartbeat key still stands.
    redis({"PING"});
    server::SharedRoomsSettings ghostSettings;
    ghostSettings.nodeId = "ghost";
    ghostSettings.nodeAddress = "ws://127.0.0.1:1/";
    ghostSettings.heartbeatExpiry = 30;
    server::SharedRooms ghost(*mClient, ghostSettings);
    ghost.start();
    ASSERT_TRUE(mLoop.runUntil([&] { return ghost.registered(); }, 5));
    server::SharedRoomInfo room;
    room.app = kVersion;
    room.name = "Unreachable";
    room.maxMembers = 4;
    room.lobbyProperties = {{"KAZ", 4}};
    std::optional<server::SharedRooms::Published> published;
    ghost.publish(room,
                  [&](server::SharedRooms::Published p, const std::string&) { published = p; });
    ASSERT_TRUE(mLoop.runUntil([&] { return published.has_value(); }, 5));
    ASSERT_EQ(*published, server::SharedRooms::Published::Added);

    Peer traveller(a->url());
    connectAll({&traveller}, kVersion);
    ASSERT_TRUE(traveller->joinRandomRoom({{"KAZ", 4}}, 4));
    ASSERT_TRUE(pumpUntil({&traveller}, [&] { return traveller.sawPrefix("randomFailed:"); }));
    EXPECT_EQ(traveller.events.size(), 3U) << "connected, lobby, the join failed: nothing more";
    EXPECT_TRUE(traveller->isConnected());
    // It is on the first node again, and plays there.
    ASSERT_TRUE(traveller->createRoom("Home", matchRoom(4)));
    ASSERT_TRUE(pumpUntil({&traveller}, [&] { return traveller->inRoom(); }));
    EXPECT_EQ(a->server().stats().members, 1U);
}

TEST_F(ScaleOut, NodesKeepTheirRoomsWhileRedisIsDownAndMatchAgainOnceItIsBack) {
    auto a = node("a", true);
    auto b = node("b");
    const std::uint16_t admin = a->server().adminPort();
    EXPECT_EQ(httpGet(admin, "/readyz").status, 200);
    Peer owner(a->url());
    Peer guest(b->url());
    Peer late(b->url());
    connectAll({&owner, &guest, &late}, kVersion);
    ASSERT_TRUE(owner->createRoom("Table", matchRoom(3)));
    ASSERT_TRUE(pumpUntil({&owner}, [&] { return owner->inRoom(); }));
    ASSERT_TRUE(guest->joinRandomRoom({{"KAZ", 3}}, 3));
    ASSERT_TRUE(pumpUntil({&owner, &guest}, [&] { return owner->members().size() == 2; }));

    mRedis.stop();
    ASSERT_TRUE(pumpUntil({&owner, &guest}, [&] { return !redisUp(*a) && !redisUp(*b); }));
    EXPECT_NE(a->server().statusText().find("redis: down\n"), std::string::npos);
    EXPECT_NE(a->server().statusText().find("node: a\n"), std::string::npos);
    // Not ready for new games while Redis is lost, and healthy.
    const HttpReply lost = httpGet(admin, "/readyz");
    EXPECT_EQ(lost.status, 503);
    EXPECT_EQ(lost.body, "not ready: redis is down\n");
    EXPECT_EQ(httpGet(admin, "/healthz").status, 200);
    EXPECT_EQ(metric(httpGet(admin, "/metrics").body, "kaz_redis_state{state=\"down\"}"), 1);
    // The room plays on; matchmaking answers with its usual failure.
    roundTrip(guest);
    ASSERT_TRUE(late->joinRandomRoom({{"KAZ", 3}}, 3));
    ASSERT_TRUE(pumpUntil({&late}, [&] { return late.sawPrefix("randomFailed:"); }));

    // Redis comes back empty: the nodes reconnect by themselves, publish their room again,
    // and match into it.
    ASSERT_TRUE(mRedis.start());
    ASSERT_TRUE(pumpUntil(
        {&owner, &guest, &late},
        [&] { return redisUp(*a) && redisUp(*b) && !listedRoom("Table").empty(); }, 15));
    ASSERT_TRUE(late->joinRandomRoom({{"KAZ", 3}}, 3));
    ASSERT_TRUE(pumpUntil({&owner, &guest, &late},
                          [&] { return late->inRoom() && owner->members().size() == 3; }));
    EXPECT_EQ(late->roomName(), "Table");
    EXPECT_TRUE(guest->inRoom());
    EXPECT_EQ(httpGet(admin, "/readyz").status, 200);
    const std::string page = httpGet(admin, "/metrics").body;
    EXPECT_EQ(metric(page, "kaz_redis_state{state=\"up\"}"), 1);
    EXPECT_EQ(metric(page, "kaz_node_info{node=\"a\"}"), 1);
    EXPECT_GE(metric(page, "kaz_claims_total{result=\"seated_here\"}").value_or(0), 1);

    // A node without Redis says so.
    TestServer alone;
    EXPECT_NE(alone.server().statusText().find("redis: off\n"), std::string::npos);
    EXPECT_EQ(alone.server().statusText().find("node: "), std::string::npos);
}

// A node taken out for an upgrade: it leaves the directory at once (no node sends clients
// to it, its room's name is free), its room plays on to its end, new games asked of it are
// refused, and it stops once the room has emptied.
TEST_F(ScaleOut, ADrainingNodeLeavesTheDirectoryAndKeepsItsRoomTillItEmpties) {
    auto a = node("a", true);
    auto b = node("b");
    Peer host(a->url()), guest(a->url()), other(b->url());
    connectAll({&host, &guest, &other}, kVersion);
    seat({&host, &guest}, "Upgraded");
    ASSERT_FALSE(listedRoom("Upgraded").empty());
    ASSERT_EQ(redis({"EXISTS", "kaz:node:a"}).integer, 1);

    a->server().drain("rolling upgrade");
    ASSERT_TRUE(waitFor([&] {
        return redis({"EXISTS", "kaz:node:a"}).integer == 0 && listedRoom("Upgraded").empty();
    }));
    EXPECT_EQ(httpGet(a->server().adminPort(), "/readyz").body, "not ready: draining\n");
    EXPECT_EQ(redis({"SISMEMBER", "kaz:nodes", "a"}).integer, 0);

    // Matchmaking on the other node no longer finds the room.
    ASSERT_TRUE(other->joinRoom("Upgraded"));
    ASSERT_TRUE(pumpUntil({&other}, [&] { return other.sawPrefix("joinFailed:"); }));
    EXPECT_EQ(other->roomName(), "");
    // The room plays on.
    roundTrip(host);
    host->call("play", {}, CallTarget::Others);
    ASSERT_TRUE(pumpUntil({&host, &guest}, [&] { return guest.sawPrefix("call:play"); }));

    guest->leaveRoom();
    host->leaveRoom();
    ASSERT_TRUE(pumpUntil({&host, &guest},
                          [&] { return host.sawPrefix("lost:") && guest.sawPrefix("lost:"); }));
    EXPECT_TRUE(host->serverWentAway());
    ASSERT_TRUE(waitFor([&] { return a->finished(); }));
    // The other node goes on.
    EXPECT_TRUE(redisUp(*b));
}

}  // namespace
}  // namespace kaz::test
