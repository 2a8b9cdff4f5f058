// The harness client holds what it reads between frames until the device's next frame; the
// inner client has moved on by then, so the session must read the room as it was when each
// event was raised, and must not hear of a room it has left.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "HarnessClient.h"
#include "mp/MpFixture.h"
#include "platform/App.h"

namespace kaz::test {
namespace {

// A device with a harness client in the room "r" that the peer (its master) created.
struct HeldFixture {
    TestServer server;
    Peer master{server.url()};
    std::unique_ptr<App> app = App::headless(3);
    FrameTally retired;
    HarnessClient* live = nullptr;
    std::unique_ptr<HarnessClient> client;
    std::vector<std::pair<std::string, std::int32_t>> heard;  // method, master then
    int read = 0;                                             // calls the inner client has read

    HeldFixture() {
        NetClientSettings settings;
        settings.url = server.url();
        client = std::make_unique<HarnessClient>(*app, settings, retired, live, "/t");
        client->onRemoteCall.add([this](const RemoteCall& call) {
            const auto m = client->masterClient();
            heard.emplace_back(call.method, m != nullptr ? m->actorNumber : 0);
        });
        client->inner().onRemoteCall.add([this](const RemoteCall&) { ++read; });
    }

    // Polls between frames, as the speed mode does, until `done` holds.
    bool pollUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            master->poll();
            client->poll();
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    void seat() {
        connectAll({&master}, "v2.3/t");
        ASSERT_TRUE(master->createRoom("r", roomOf(2)));
        ASSERT_TRUE(pumpUntil({&master}, [&] { return master->inRoom(); }));
        ASSERT_TRUE(client->connect("v2.3"));
        bool joined = false;
        client->onLobbyJoined.add([&] { client->joinRoom("r"); });
        client->onRoomJoined.add([&] { joined = true; });
        ASSERT_TRUE(pollUntil([&] {
            app->advance(0.01, 0.01);
            return joined && master->members().size() == 2;
        }));
    }
};

TEST(HarnessClientHeldEvents, AMastersCallBeforeItLeavesIsHeardFromTheMaster) {
    HeldFixture f;
    f.seat();
    const std::int32_t masterActor = f.master->localMember()->actorNumber;
    ASSERT_TRUE(f.master->call("last", {}, CallTarget::Others));
    ASSERT_TRUE(f.master->leaveRoom());
    // Both the call and the leave are read before the device's next frame.
    ASSERT_TRUE(f.pollUntil([&] { return f.client->inner().members().size() == 1; }));
    ASSERT_TRUE(f.heard.empty());
    f.app->advance(0.01, 0.01);
    ASSERT_EQ(f.heard.size(), 1U);
    EXPECT_EQ(f.heard[0].first, "last");
    EXPECT_EQ(f.heard[0].second, masterActor);
    // Once everything held is raised, the room is the inner client's again.
    EXPECT_TRUE(f.client->isMasterClient());
    EXPECT_EQ(f.client->members().size(), 1U);
}

TEST(HarnessClientHeldEvents, EventsHeldForARoomTheSessionLeavesAreDropped) {
    HeldFixture f;
    f.seat();
    ASSERT_TRUE(f.master->call("first", {}, CallTarget::Others));
    ASSERT_TRUE(f.master->call("second", {}, CallTarget::Others));
    f.client->onRemoteCall.add([&](const RemoteCall& call) {
        if (call.method == "first") {
            f.client->leaveRoom();
        }
    });
    ASSERT_TRUE(f.pollUntil([&] { return f.read == 2; }));
    ASSERT_TRUE(f.heard.empty());
    f.app->advance(0.01, 0.01);
    ASSERT_EQ(f.heard.size(), 1U);
    EXPECT_EQ(f.heard[0].first, "first");
    EXPECT_FALSE(f.client->inRoom());
}

}  // namespace
}  // namespace kaz::test
