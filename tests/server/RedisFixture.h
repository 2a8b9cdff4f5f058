// Tests against a real redis-server that the fixture starts for each test: an I/O loop on
// the test's thread, Redis clients on manual timers, and helpers that wait for a reply by
// running the loop (bounded in real time, never a fixed sleep).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "redis/IoLoop.h"
#include "redis/RedisClient.h"
#include "redis/RedisTimers.h"
#include "server/RedisServer.h"

namespace kaz::test {

class RedisFixture : public ::testing::Test {
protected:
    static constexpr double kWait = 10.0;  // seconds of real time before a reply counts as lost

    void SetUp() override {
        if (RedisServer::program().empty()) {
            GTEST_SKIP() << "redis-server is not installed (Debian package redis-server, "
                            "listed in scripts/packages.txt): the Redis tests are skipped";
        }
        ASSERT_TRUE(mServer.start()) << "redis-server did not start";
    }

    [[nodiscard]] server::RedisSettings settings() const {
        server::RedisSettings s;
        s.host = "127.0.0.1";
        s.port = mServer.port();
        s.reconnectMin = 0.05;
        s.reconnectMax = 0.4;
        return s;
    }

    std::unique_ptr<server::RedisClient> connect(std::vector<std::string>* log = nullptr) {
        auto client = std::make_unique<server::RedisClient>(mLoop.io(), mTimers, settings(),
                                                            [log](std::string_view line) {
                                                                if (log != nullptr) {
                                                                    log->emplace_back(line);
                                                                }
                                                            });
        client->start();
        EXPECT_TRUE(mLoop.runUntil([&] { return client->connected(); }, kWait));
        return client;
    }

    // Sends one command and waits for its reply.
    server::RedisReply call(server::RedisClient& client, const std::vector<std::string>& args) {
        std::optional<server::RedisReply> reply;
        client.command(args, [&](const server::RedisReply& r) { reply = r; });
        EXPECT_TRUE(mLoop.runUntil([&] { return reply.has_value(); }, kWait));
        return reply.value_or(server::RedisReply::failure("no reply"));
    }

    // Moves the manual clock in steps while the loop runs, until `done` (the back-off
    // timers then fire as they would in real time).
    bool advanceUntil(const std::function<bool()>& done, double step, int steps) {
        for (int i = 0; i < steps && !done(); ++i) {
            mTimers.advance(step);
            mLoop.runUntil(done, 0.02);
        }
        return done();
    }

    // Destroyed last to first: clients go before the loop and the timers they use.
    RedisServer mServer;
    server::IoLoop mLoop;
    server::ManualRedisTimers mTimers;
};

}  // namespace kaz::test
