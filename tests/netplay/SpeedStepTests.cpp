// The speed mode's pass over the devices, as kaz-load's workers step it: a device runs a
// frame when its next one comes due on its app's clock, however far its game time has
// fallen behind that clock (a stall longer than one frame may count, the app's own start),
// so that between due moments the worker rests on its sockets instead of running every
// device at every pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "NetFixture.h"

namespace kaz::test {
namespace {

TEST(NetTableAtSpeed, AfterAStallADeviceRunsWhenItsFrameIsDueNotAtEveryPass) {
    TestServer server(lockstepLimits());
    NetTableOptions options;
    options.url = server.url();
    options.match = NetTableOptions::Match::Random;
    options.devices = 2;
    options.seats = 2;
    options.seed = 5;
    options.playOnFromTitle = true;
    options.speed = 100.0;
    options.sharedLoop = true;
    NetTable table(options);
    table.step();
    // A tenth of a second is ten game seconds here, more than one frame counts: the game
    // time stays that far behind the app's clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int passes = 0;
    int frames = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until) {
        table.step();
        ++passes;
        frames += table.framesLastStep();
        if (const double due = std::min(table.nextDueIn(), 0.001); due > 0.0) {
            table.rest(due);
        }
    }
    // Every device at every pass would be passes * 2 frames.
    EXPECT_LT(frames, passes) << frames << " frames in " << passes << " passes";
    EXPECT_GT(frames, 0);
}

}  // namespace
}  // namespace kaz::test
