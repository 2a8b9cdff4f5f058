// A server's directory with a Redis URL: the node's default id and address, the state
// the status port shows, and its reconnect back-off on the server's own clock (a test
// moves it by hand: nothing happens until it does).
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "net/NodeDirectory.h"
#include "net/ServerClock.h"
#include "server/RedisFixture.h"

namespace kaz::test {
namespace {

class NodeDirectoryTest : public RedisFixture {
protected:
    void SetUp() override {
        RedisFixture::SetUp();
        queue.onEarliestChanged = [] {};
    }

    std::unique_ptr<server::NodeDirectory> node(server::ScaleSettings scale, int database = 0) {
        scale.redis =
            "redis://127.0.0.1:" + std::to_string(mServer.port()) + "/" + std::to_string(database);
        auto made = std::make_unique<server::NodeDirectory>(mLoop.io(), queue, scale,
                                                            [](std::string_view) {});
        made->start("127.0.0.1", 7350, false);
        return made;
    }
    bool status(const server::NodeDirectory& n, const std::string& line) {
        return n.statusLines().find(line + "\n") != std::string::npos;
    }
    // Moves the server's clock in steps and runs what comes due, with the loop.
    bool advanceServerClock(const std::function<bool()>& done, double step, int steps) {
        for (int i = 0; i < steps && !done(); ++i) {
            clock.advance(step);
            queue.runDue();
            mLoop.runUntil(done, 0.02);
        }
        return done();
    }

    server::ManualServerClock clock;
    server::TimerQueue queue{clock};
};

TEST_F(NodeDirectoryTest, ANodeRegistersUnderItsHostAndPortAndTheListenAddress) {
    const auto n = node({});
    ASSERT_TRUE(mLoop.runUntil([&] { return status(*n, "redis: up"); }, kWait));
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(n->nodeId(), std::string(host) + ":7350");
    EXPECT_TRUE(status(*n, "node: " + n->nodeId()));
    const auto client = connect();
    ASSERT_TRUE(mLoop.runUntil(
        [&] {
            return call(*client, {"EXISTS", "kaz:node:" + n->nodeId()}).integer == 1;
        },
        kWait));
    EXPECT_EQ(call(*client, {"GET", "kaz:node:" + n->nodeId()}).text, "ws://127.0.0.1:7350/");

    server::ScaleSettings named;
    named.nodeId = "east-1";
    named.nodeAddress = "wss://east-1.example/";
    named.redisPrefix = "other:";
    const auto second = node(named, 3);
    ASSERT_TRUE(mLoop.runUntil([&] { return status(*second, "redis: up"); }, kWait));
    EXPECT_TRUE(call(*client, {"GET", "other:node:east-1"}).nil()) << "in its own database";
    ASSERT_EQ(call(*client, {"SELECT", "3"}).text, "OK");
    ASSERT_TRUE(mLoop.runUntil(
        [&] {
            return call(*client, {"GET", "other:node:east-1"}).text == "wss://east-1.example/";
        },
        kWait));
}

TEST_F(NodeDirectoryTest, ItsReconnectWaitsOnTheServersClock) {
    const auto n = node({});
    ASSERT_TRUE(mLoop.runUntil([&] { return status(*n, "redis: up"); }, kWait));
    mServer.stop();
    ASSERT_TRUE(mLoop.runUntil([&] { return status(*n, "redis: down"); }, kWait));
    ASSERT_TRUE(mServer.start());
    // Redis answers again, but the retry is a timer of the server's clock, which stands still.
    mLoop.runFor(0.3);
    EXPECT_TRUE(status(*n, "redis: down"));
    EXPECT_TRUE(advanceServerClock([&] { return status(*n, "redis: up"); }, 0.1, 200));

    // Without a Redis URL the directory is the local one.
    server::NodeDirectory alone(mLoop.io(), queue, {}, {});
    alone.start("127.0.0.1", 7350, false);
    EXPECT_EQ(alone.statusLines(), "redis: off\n");
}

}  // namespace
}  // namespace kaz::test
