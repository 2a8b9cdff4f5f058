// Devices that meet through the real relay and play: the smallest end-to-end check of the
// session over the network, stepping every device's frames in turn.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "TableBot.h"
#include "cards/Constants.h"
#include "data/PreferenceManager.h"
#include "frontend/SoundManager.h"
#include "net/PhotonManager.h"
#include "net/Server.h"
#include "platform/App.h"
#include "platform/mp/NetClient.h"
#include "table/GameScene.h"
#include "table/TableLayout.h"

namespace kaz {
namespace {

// One player's whole game in this process. Members are destroyed from the last to the first, so
// the subscription and the bot go before the app they work on.
struct Device {
    std::unique_ptr<App> app;
    std::unique_ptr<TableBot> bot;
    int turns = 0;
    Subscription turnsSeen;
};

// Prepares everything the table reads before it loads the scene: preferences, sound, the scene
// list, the net client and the constants. The seed must differ between devices, as it feeds both
// the app and its bot and marks the log lines, which are printed only when SMOKE_LOG is set.
std::unique_ptr<Device> makeDevice(const std::string& url, int seats, std::uint64_t seed) {
    auto device = std::make_unique<Device>();
    device->app = App::headless(seed);
    App& app = *device->app;
    app.logger().setSink([seed](std::string_view line) { if (std::getenv("SMOKE_LOG")) { std::fprintf(stderr, "[%d] %.*s\n", int(seed), int(line.size()), line.data()); } });
    PreferenceManager::useMemoryStore(app);
    app.persistentRoot().createChild("PreferenceManager").addComponent<PreferenceManager>();
    SoundManager::addTo(app.persistentRoot());
    registerTableScenes(app);
    app.scenes().add("TitleScene", [](Node&) {});
    NetClientSettings settings;
    settings.url = url;
    installNetClient(app, settings);
    Constants& constants = Constants::of(app);
    constants.PLAY_LOCAL = false;
    constants.PLAY_WITH_FRIENDS = false;
    constants.NUM_OF_PLAYERS = seats;
    device->bot = std::make_unique<TableBot>(app, BotSettings{}, seed * 31U);
    // The subscription keeps a bare pointer to the device. That holds because the device lives on
    // the heap and only its owner moves when the list of devices grows.
    device->turnsSeen =
        PhotonManager::onTurnBegan(app).subscribe([d = device.get()](std::int32_t) { ++d->turns; });
    app.loadSceneNow(seats == 2 ? TableLayout::SCENE_2P : TableLayout::SCENE_4P);
    return device;
}

// Returns null while the device is in another scene or the table is not built yet, so callers have
// to check.
GameScene* tableOf(App& app) {
    Node* node = app.findObject(TableLayout::TABLE);
    return node != nullptr ? node->getComponent<GameScene>() : nullptr;
}

// Runs the server on a thread of its own for the length of a test. It is started before the
// thread, so the port can be read as soon as the constructor returns. The destructor must stop it
// before joining, or the join would wait for ever.
struct Relay {
    server::Server server{server::ServerSettings{}};
    std::thread thread;
    Relay() {
        server.start();
        thread = std::thread([this] { server.run(); });
    }
    ~Relay() {
        server.stop("test over");
        thread.join();
    }
};

TEST(SessionSmoke, TwoDevicesMeetInARandomRoomAndPlayTurns) {
    Relay relayed;
    server::Server& relay = relayed.server;
    const std::string url = "ws://127.0.0.1:" + std::to_string(relay.port()) + "/";
    // Declared after the relay, so the devices are torn down first, while the server still runs.
    std::vector<std::unique_ptr<Device>> devices;
    devices.push_back(makeDevice(url, 2, 1));
    // The limit is 20 s of real time. Each pass gives every device a thirtieth of a second of game
    // time but sleeps only 0.3 ms, so play can run far faster than the clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        for (auto& d : devices) {
            d->bot->act();
            d->app->advance(1.0 / 30.0, 1.0 / 30.0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        // The second device looks for a room once the first one has made it.
        const GameScene* first = tableOf(*devices[0]->app);
        // Waiting for a member count of 1 keeps the two from searching at the same moment, when
        // each could find no room and open its own.
        if (devices.size() == 1 && first != nullptr && first->mPhotonMgr->roomMemberCount() == 1) {
            devices.push_back(makeDevice(url, 2, 2));
        }
        // Both must have seen at least 7 turns. If the time runs out instead, the loop just ends
        // and the checks below report what is lacking.
        if (devices.size() == 2 && devices[0]->turns > 6 && devices[1]->turns > 6) {
            break;
        }
    }
    ASSERT_EQ(devices.size(), 2U);
    for (auto& d : devices) {
        GameScene* table = tableOf(*d->app);
        ASSERT_NE(table, nullptr) << d->app->sceneName() << " turns " << d->turns;
        // Turns alone would not prove a meeting: the table must not have gone over to the game
        // that this flag marks, and no call between the devices may have been dropped.
        EXPECT_FALSE(table->mIsFakeAIGameStarted);
        EXPECT_GT(d->turns, 6);
        EXPECT_EQ(d->app->global<SessionFigures>().droppedCalls, 0U);
    }
}

}  // namespace
}  // namespace kaz
