// The real server on 127.0.0.1, port 0, on its own thread, and clients that the test
// pumps itself; each client's events are written down in order as short lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/Server.h"
#include "net/ServerClock.h"
#include "platform/mp/NetClient.h"

namespace kaz::test {

// Where the server's timers take their time from: the steady clock, or a clock that stands
// still until the test moves it (`TestServer::advance`).
enum class ServerTime : std::uint8_t { Steady, Manual };

class TestServer {
public:
    explicit TestServer(server::Limits limits = {}, bool admin = false) {
        server::ServerSettings settings;
        settings.limits = limits;
        settings.admin = admin;
        begin(settings);
    }
    TestServer(server::Limits limits, ServerTime time) {
        server::ServerSettings settings;
        settings.limits = limits;
        if (time == ServerTime::Manual) {
            mClock = std::make_unique<server::ManualServerClock>();
            settings.clock = mClock.get();
        }
        begin(settings);
    }
    explicit TestServer(const server::ServerSettings& settings, server::Server::LogSink log = {}) {
        begin(settings, std::move(log));
    }
    void begin(const server::ServerSettings& settings, server::Server::LogSink log = {}) {
        mServer = std::make_unique<server::Server>(settings, std::move(log));
        mServer->start();
        mThread = std::thread([this] {
            mServer->run();
            mFinished = true;
        });
    }
    ~TestServer() { stop(); }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    void stop(const std::string& reason = "test over") {
        if (mThread.joinable()) {
            mServer->stop(reason);
            mThread.join();
        }
    }
    [[nodiscard]] std::string url() const {
        return std::string("ws://127.0.0.1:").append(std::to_string(mServer->port())).append("/");
    }
    [[nodiscard]] std::uint16_t port() const { return mServer->port(); }
    // The server's run has ended (by itself, after a drain, or stopped).
    [[nodiscard]] bool finished() const { return mFinished; }
    [[nodiscard]] server::Server& server() { return *mServer; }
    // The clock of ServerTime::Manual; null on the steady clock.
    [[nodiscard]] server::ManualServerClock* clock() const { return mClock.get(); }
    // Moves the manual clock and waits until the server has run the timers that came due.
    void advance(double seconds) {
        ASSERT_NE(mClock, nullptr) << "the server runs on the steady clock";
        mClock->advance(seconds);
        ASSERT_TRUE(mServer->catchUp(5.0)) << "the server's thread does not answer";
    }

private:
    std::unique_ptr<server::ManualServerClock> mClock;  // outlives the server
    std::unique_ptr<server::Server> mServer;
    std::thread mThread;
    std::atomic<bool> mFinished{false};
};

// A client and what it has seen.
struct Peer {
    std::unique_ptr<NetClient> client;
    std::vector<std::string> events;
    std::vector<RemoteCall> calls;

    explicit Peer(const std::string& url, App* app = nullptr, const std::string& caFile = "") {
        NetClientSettings settings;
        settings.url = url;
        settings.tlsCaFile = caFile;
        settings.connectTimeout = 5.0;
        client = std::make_unique<NetClient>(settings, app);
        NetClient& c = *client;
        c.onConnected.add([this] { events.push_back("connected"); });
        c.onConnectAttemptFailed.add(
            [this](const std::string& why) { events.push_back("connectFailed:" + why); });
        c.onConnectionFailed.add(
            [this](const std::string& why) { events.push_back("lost:" + why); });
        c.onLobbyJoined.add([this] { events.push_back("lobby"); });
        c.onLobbyLeft.add([this] { events.push_back("lobbyLeft"); });
        c.onRoomJoined.add([this] { events.push_back("joined"); });
        c.onJoinRoomFailed.add(
            [this](const std::string& why) { events.push_back("joinFailed:" + why); });
        c.onJoinRandomRoomFailed.add(
            [this](const std::string& why) { events.push_back("randomFailed:" + why); });
        c.onCreateRoomFailed.add(
            [this](const std::string& why) { events.push_back("createFailed:" + why); });
        c.onMemberJoined.add([this](const std::shared_ptr<RoomMember>& m) {
            events.push_back("memberJoined:" + std::to_string(m->actorNumber));
        });
        c.onMemberLeft.add([this](const std::shared_ptr<RoomMember>& m) {
            events.push_back("memberLeft:" + std::to_string(m->actorNumber));
        });
        c.onMasterClientChanged.add([this](const std::shared_ptr<RoomMember>& m) {
            events.push_back("master:" + std::to_string(m->actorNumber));
        });
        c.onMemberPropertiesChanged.add([this](const std::shared_ptr<RoomMember>& m) {
            events.push_back("properties:" + std::to_string(m->actorNumber));
        });
        c.onRoomLeft.add([this] { events.push_back("roomLeft"); });
        c.onMemberAway.add([this](const std::shared_ptr<RoomMember>& m) {
            events.push_back("away:" + std::to_string(m->actorNumber));
        });
        c.onMemberBack.add([this](const std::shared_ptr<RoomMember>& m) {
            events.push_back("back:" + std::to_string(m->actorNumber));
        });
        c.onRemoteCall.add([this](const RemoteCall& call) {
            calls.push_back(call);
            events.push_back("call:" + call.method + ":" + std::to_string(call.sender));
        });
    }

    NetClient* operator->() { return client.get(); }
    [[nodiscard]] bool saw(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    [[nodiscard]] bool sawPrefix(const std::string& prefix) const {
        return std::any_of(events.begin(), events.end(),
                           [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    }
    [[nodiscard]] std::vector<std::int32_t> actors() const {
        std::vector<std::int32_t> out;
        for (const auto& m : client->members()) {
            out.push_back(m->actorNumber);
        }
        return out;
    }
};

using Peers = std::vector<Peer*>;

// Polls the clients until `done` holds or `seconds` pass; false on time-out.
inline bool pumpUntil(const Peers& peers, const std::function<bool()>& done, double seconds = 5) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    while (true) {
        for (Peer* peer : peers) {
            peer->client->poll();
        }
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Polls for `seconds` (to show that something does not happen).
inline void pumpFor(const Peers& peers, double seconds) {
    pumpUntil(
        peers, [] { return false; }, seconds);
}

// Waits until the server has handled everything this member sent before: a call to
// itself comes back after them.
inline void roundTrip(Peer& peer) {
    const auto before =
        std::count(peer.events.begin(), peer.events.end(),
                   "call:roundTrip:" + std::to_string(peer->localMember()->actorNumber));
    ASSERT_TRUE(peer->call("roundTrip", {}, CallTarget::Member, peer->localMember()->actorNumber));
    ASSERT_TRUE(pumpUntil({&peer}, [&] {
        return std::count(peer.events.begin(), peer.events.end(),
                          "call:roundTrip:" + std::to_string(peer->localMember()->actorNumber)) >
               before;
    }));
}

inline void connectAll(const Peers& peers, const std::string& version = "v2.3") {
    for (Peer* peer : peers) {
        ASSERT_TRUE(peer->client->connect(version));
    }
    ASSERT_TRUE(pumpUntil(peers, [&] {
        return std::all_of(peers.begin(), peers.end(), [](Peer* p) { return p->saw("lobby"); });
    }));
}

inline RoomOptions roomOf(std::int32_t maxMembers) {
    RoomOptions options;
    options.maxMembers = maxMembers;
    return options;
}

// A room of that size listed for random matchmaking by its size ("KAZ").
inline RoomOptions matchRoom(std::int32_t size) {
    RoomOptions options = roomOf(size);
    options.customProperties = {{"KAZ", size}};
    options.lobbyProperties = {"KAZ"};
    return options;
}

// What the clients of a join storm saw: how many rooms each joined, and the longest member
// list any of them ever had.
struct StormWatch {
    std::vector<int> roomsJoined;
    std::size_t mostSeen = 0;
};

// Each peer asks again for a random room of `size` whenever none has a free seat; `watch`
// counts their joins and the member lists they see.
inline void watchStorm(const Peers& peers, std::int32_t size, StormWatch& watch) {
    watch.roomsJoined.assign(peers.size(), 0);
    for (std::size_t i = 0; i < peers.size(); ++i) {
        NetClient& client = *peers[i]->client;
        client.onJoinRandomRoomFailed.add([&client, size](const std::string&) {
            client.joinRandomRoom({{"KAZ", size}}, size);
        });
        client.onRoomJoined.add([&watch, &client, i] {
            ++watch.roomsJoined[i];
            watch.mostSeen = std::max(watch.mostSeen, client.members().size());
        });
        client.onMemberJoined.add([&watch, &client](const std::shared_ptr<RoomMember>&) {
            watch.mostSeen = std::max(watch.mostSeen, client.members().size());
        });
    }
}

// Polls until every peer is in a room and each one's member list agrees with the number
// of peers in its room; `sizes` then holds those numbers by room name. False on time-out.
inline bool settleRooms(const Peers& peers, std::map<std::string, std::size_t>& sizes,
                        double seconds) {
    return pumpUntil(
        peers,
        [&] {
            sizes.clear();
            for (Peer* p : peers) {
                if (!p->client->inRoom()) {
                    return false;
                }
                ++sizes[p->client->roomName()];
            }
            return std::all_of(peers.begin(), peers.end(), [&](Peer* p) {
                return p->client->members().size() == sizes[p->client->roomName()];
            });
        },
        seconds);
}

// `first` creates the room `name`, the others join it in order.
inline void seat(const Peers& peers, const std::string& name, std::int32_t maxMembers = 4) {
    ASSERT_TRUE(peers.front()->client->createRoom(name, roomOf(maxMembers)));
    ASSERT_TRUE(pumpUntil(peers, [&] { return peers.front()->client->inRoom(); }));
    for (std::size_t i = 1; i < peers.size(); ++i) {
        ASSERT_TRUE(peers[i]->client->joinRoom(name));
        ASSERT_TRUE(pumpUntil(peers, [&] {
            return peers[i]->client->inRoom() && peers.front()->client->members().size() == i + 1;
        }));
    }
}

}  // namespace kaz::test
