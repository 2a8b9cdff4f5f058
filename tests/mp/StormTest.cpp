// 200 clients ask for random rooms of 4 at the same moment: no room ever holds more
// than 4, and every client ends in exactly one room.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "MpFixture.h"

namespace kaz::test {
namespace {

constexpr int kClients = 200;
constexpr std::int32_t kSize = 4;

TEST(MpStorm, TwoHundredClientsFillRoomsOfFourAndNoneOverfills) {
    TestServer server;
    std::vector<std::unique_ptr<Peer>> owned;
    Peers peers;
    for (int i = 0; i < kClients; ++i) {
        owned.push_back(std::make_unique<Peer>(server.url()));
        peers.push_back(owned.back().get());
    }
    connectAll(peers);

    // One client in four opens a room; the others all ask for a random room at once and
    // ask again whenever none has a free place, until they are seated.
    StormWatch watch;
    watchStorm(peers, kSize, watch);
    for (int i = 0; i < kClients; ++i) {
        if (i % kSize == 0) {
            peers[i]->client->createRoom("CBRoom" + std::to_string(i), matchRoom(kSize));
        } else {
            peers[i]->client->joinRandomRoom({{"KAZ", kSize}}, kSize);
        }
    }

    // Settled: everyone is in a room and every member list agrees with its room's size.
    std::map<std::string, std::size_t> sizes;
    ASSERT_TRUE(settleRooms(peers, sizes, 30));
    EXPECT_LE(watch.mostSeen, static_cast<std::size_t>(kSize));
    EXPECT_EQ(std::count(watch.roomsJoined.begin(), watch.roomsJoined.end(), 1), kClients);
    std::size_t seated = 0;
    for (const auto& [name, size] : sizes) {
        EXPECT_LE(size, static_cast<std::size_t>(kSize)) << name;
        seated += size;
    }
    EXPECT_EQ(seated, static_cast<std::size_t>(kClients));
    EXPECT_EQ(sizes.size(), static_cast<std::size_t>(kClients / kSize));
    const auto full = std::count_if(sizes.begin(), sizes.end(),
                                    [](const auto& room) { return room.second == kSize; });
    EXPECT_EQ(full, kClients / kSize);
    // Actor numbers in every room are distinct.
    for (Peer* p : peers) {
        std::set<std::int32_t> actors;
        for (const auto& m : p->client->members()) {
            actors.insert(m->actorNumber);
        }
        EXPECT_EQ(actors.size(), p->client->members().size());
    }
    const server::RelayStats stats = server.server().stats();
    EXPECT_EQ(stats.members, static_cast<std::uint64_t>(kClients));
    EXPECT_EQ(stats.rooms, sizes.size());
}

}  // namespace
}  // namespace kaz::test
