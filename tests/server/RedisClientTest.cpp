#include <gtest/gtest.h>

#include "server/RedisFixture.h"

namespace kaz::test {
namespace {

using server::RedisReply;
using Type = server::RedisReply::Type;

class RedisClientTest : public RedisFixture {};

TEST(RedisUrlTest, ReadsHostAndPortAndRefusesTheRest) {
    struct Case {
        const char* url;
        std::optional<std::pair<std::string, std::uint16_t>> expected;
    };
    const std::vector<Case> cases = {
        {"redis://127.0.0.1:6380", std::pair{std::string("127.0.0.1"), std::uint16_t{6380}}},
        {"redis://cache.internal", std::pair{std::string("cache.internal"), std::uint16_t{6379}}},
        {"redis://cache.internal/", std::pair{std::string("cache.internal"), std::uint16_t{6379}}},
        {"redis://[::1]:7000", std::pair{std::string("::1"), std::uint16_t{7000}}},
        {"redis://[::1]", std::pair{std::string("::1"), std::uint16_t{6379}}},
        {"127.0.0.1:6379", std::nullopt},
        {"http://host:6379", std::nullopt},
        {"redis://", std::nullopt},
        {"redis://host:", std::nullopt},
        {"redis://host:0", std::nullopt},
        {"redis://host:65536", std::nullopt},
        {"redis://host:12a", std::nullopt},
        {"redis://host:6379/x", std::nullopt},
        {"redis://host:6379/12345", std::nullopt},
        {"redis://user:secret@host:6379", std::nullopt},
        {"redis://[::1", std::nullopt},
        {"redis://[::1]x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto settings = server::parseRedisUrl(c.url);
        ASSERT_EQ(settings.has_value(), c.expected.has_value());
        if (settings) {
            EXPECT_EQ(settings->host, c.expected->first);
            EXPECT_EQ(settings->port, c.expected->second);
        }
    }
    // A path names the database.
    EXPECT_EQ(server::parseRedisUrl("redis://host:6379/2")->database, 2);
    EXPECT_EQ(server::parseRedisUrl("redis://[::1]/0")->database, 0);
    EXPECT_EQ(server::parseRedisUrl("redis://host")->database, 0);
}

TEST_F(RedisClientTest, CommandsAnswerWithTheirReplies) {
    const auto client = connect();
    // Arguments are whole binary strings: spaces, line ends, quotes and zero bytes stay data.
    const std::string awkward = std::string("a b\r\n\"*3\r\n$3\r\nDEL") + '\0' + "z";
    struct Step {
        std::vector<std::string> args;
        Type type;
        std::string text;
        std::int64_t integer = 0;
    };
    const std::vector<Step> steps = {
        {{"SET", "key", awkward}, Type::Status, "OK"},
        {{"GET", "key"}, Type::String, awkward},
        {{"EXISTS", "DEL"}, Type::Integer, "", 0},
        {{"INCRBY", "count", "41"}, Type::Integer, "", 41},
        {{"GET", "missing"}, Type::Nil, ""},
        {{"RPUSH", "list", "x", "y"}, Type::Integer, "", 2},
        {{"NOSUCHCOMMAND"}, Type::Error, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.args.front());
        const RedisReply reply = call(*client, step.args);
        EXPECT_EQ(reply.type, step.type);
        if (step.type == Type::String || step.type == Type::Status) {
            EXPECT_EQ(reply.text, step.text);
        }
        if (step.type == Type::Integer) {
            EXPECT_EQ(reply.integer, step.integer);
        }
    }
    const RedisReply list = call(*client, {"LRANGE", "list", "0", "-1"});
    ASSERT_EQ(list.type, Type::Array);
    ASSERT_EQ(list.elements.size(), 2U);
    EXPECT_EQ(list.elements[1].text, "y");
}

TEST_F(RedisClientTest, AHostNameIsLookedUp) {
    server::RedisSettings byName = settings();
    byName.host = "localhost";  // ::1 first on some machines; the server listens on 127.0.0.1
    server::RedisClient client(mLoop.io(), mTimers, byName);
    client.start();
    ASSERT_TRUE(mLoop.runUntil([&] { return client.connected(); }, kWait));
    EXPECT_EQ(client.counts().attempts, 1U);
    EXPECT_EQ(call(client, {"PING"}).text, "PONG");
}

TEST_F(RedisClientTest, ScriptsRunByDigestAndByTextOnceRedisForgetsThem) {
    const auto client = connect();
    const auto script = client->addScript(
        "redis.call('SET', KEYS[1], ARGV[1]) return {redis.call('GET', KEYS[1]), #ARGV}");
    // Script text in an argument is only data.
    const std::string sneaky = "') redis.call('FLUSHALL') --";
    auto run = [&] {
        std::optional<RedisReply> reply;
        client->eval(script, {"k"}, {sneaky}, [&](const RedisReply& r) { reply = r; });
        EXPECT_TRUE(mLoop.runUntil([&] { return reply.has_value(); }, kWait));
        return reply.value_or(RedisReply::failure("no reply"));
    };
    for (const bool flushFirst : {false, true, false}) {
        if (flushFirst) {
            EXPECT_EQ(call(*client, {"SCRIPT", "FLUSH"}).text, "OK");
        }
        const RedisReply reply = run();
        ASSERT_EQ(reply.type, Type::Array) << reply.text;
        EXPECT_EQ(reply.elements[0].text, sneaky);
        EXPECT_EQ(reply.elements[1].integer, 1);
    }
    // Run by digest twice, once refused for a flushed cache and sent again as text.
    const std::string stats = call(*client, {"INFO", "commandstats"}).text;
    const auto evalsha = stats.find("cmdstat_evalsha:calls=");
    ASSERT_NE(evalsha, std::string::npos) << stats;
    EXPECT_TRUE(stats.substr(evalsha).starts_with("cmdstat_evalsha:calls=2,"));
    EXPECT_NE(stats.find("failed_calls=1", evalsha), std::string::npos);
    EXPECT_EQ(call(*client, {"SET", "other", "1"}).text, "OK");
    EXPECT_EQ(call(*client, {"EXISTS", "other", "k"}).integer, 2);
}

TEST_F(RedisClientTest, ACommandWithoutAConnectionFailsLaterNotInsideTheCall) {
    server::RedisClient client(mLoop.io(), mTimers, settings());  // never started
    std::optional<RedisReply> reply;
    client.command({"PING"}, [&](const RedisReply& r) { reply = r; });
    EXPECT_FALSE(reply.has_value());
    ASSERT_TRUE(mLoop.runUntil([&] { return reply.has_value(); }, kWait));
    EXPECT_TRUE(reply->error());
}

TEST_F(RedisClientTest, ALostConnectionIsReportedOnceAndComesBackByItself) {
    std::vector<std::string> log;
    const auto client = connect(&log);
    std::vector<bool> heard;
    client->onConnection([&](bool up) { heard.push_back(up); });

    // A command still waiting for its answer when Redis goes fails once.
    int blockedReplies = 0;
    std::optional<RedisReply> blocked;
    client->command({"BLPOP", "never", "0"}, [&](const RedisReply& r) {
        ++blockedReplies;
        blocked = r;
    });
    mLoop.runFor(0.02);
    mServer.stop();
    ASSERT_TRUE(mLoop.runUntil([&] { return !client->connected(); }, kWait));
    ASSERT_TRUE(mLoop.runUntil([&] { return blocked.has_value(); }, kWait));
    EXPECT_TRUE(blocked->error());

    // Retries while Redis is down fail quietly, on a growing back-off.
    const std::uint64_t attemptsBefore = client->counts().attempts;
    advanceUntil([] { return false; }, 0.1, 20);
    EXPECT_GE(client->counts().attempts, attemptsBefore + 3);
    EXPECT_LE(client->counts().attempts, attemptsBefore + 8);  // 2 s at 0.05 s doubling to 0.4 s
    EXPECT_FALSE(call(*client, {"PING"}).text == "PONG");

    ASSERT_TRUE(mServer.start());
    ASSERT_TRUE(advanceUntil([&] { return client->connected(); }, 0.1, 50));
    EXPECT_EQ(call(*client, {"PING"}).text, "PONG");
    EXPECT_EQ(call(*client, {"SET", "after", "1"}).text, "OK");

    EXPECT_EQ(blockedReplies, 1);
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
    EXPECT_EQ(client->counts().lost, 1U);
    EXPECT_EQ(client->counts().connected, 2U);
    EXPECT_EQ(log.size(), 3U);  // connected, lost, connected again
}

TEST_F(RedisClientTest, AStalledRedisCountsAsLostOnceItsAnswersAreLate) {
    const auto client = connect();
    std::vector<bool> heard;
    client->onConnection([&](bool up) { heard.push_back(up); });
    mServer.pause();
    std::optional<RedisReply> late;
    client->command({"PING"}, [&](const RedisReply& r) { late = r; });
    mLoop.runFor(0.05);
    EXPECT_FALSE(late.has_value());
    // Two seconds on the client's clock; reconnections complete but their first command
    // goes unanswered too, and are not reported again.
    ASSERT_TRUE(advanceUntil([&] { return late.has_value(); }, 0.25, 10));
    EXPECT_TRUE(late->error());
    EXPECT_FALSE(client->connected());
    advanceUntil([] { return false; }, 0.25, 24);
    EXPECT_GE(client->counts().attempts, 4U);
    EXPECT_FALSE(client->connected());

    mServer.resume();
    ASSERT_TRUE(advanceUntil([&] { return client->connected(); }, 0.25, 40));
    EXPECT_EQ(call(*client, {"PING"}).text, "PONG");
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
    EXPECT_EQ(client->counts().lost, 1U);
}

TEST_F(RedisClientTest, AConnectionRefusedAtItsFirstCommandIsRetriedUntilRedisAccepts) {
    const auto control = connect();
    const auto client = connect();
    std::vector<bool> heard;
    client->onConnection([&](bool up) { heard.push_back(up); });
    // New connections are refused their first command until the password goes again.
    EXPECT_EQ(call(*control, {"CONFIG", "SET", "requirepass", "only-for-this-test"}).text, "OK");
    EXPECT_EQ(call(*control, {"CLIENT", "KILL", "TYPE", "normal", "SKIPME", "yes"}).integer, 1);
    ASSERT_TRUE(mLoop.runUntil([&] { return !client->connected(); }, kWait));
    const std::uint64_t attempts = client->counts().attempts;
    advanceUntil([] { return false; }, 0.1, 10);
    EXPECT_GT(client->counts().attempts, attempts + 2);
    EXPECT_FALSE(client->connected());

    EXPECT_EQ(call(*control, {"CONFIG", "SET", "requirepass", ""}).text, "OK");
    ASSERT_TRUE(advanceUntil([&] { return client->connected(); }, 0.1, 50));
    EXPECT_EQ(call(*client, {"PING"}).text, "PONG");
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

TEST_F(RedisClientTest, AFirstConnectionThatFailsIsReportedOnceAndRetried) {
    mServer.stop();
    server::RedisClient client(mLoop.io(), mTimers, settings());
    std::vector<bool> heard;
    client.onConnection([&](bool up) { heard.push_back(up); });
    client.start();
    advanceUntil([] { return false; }, 0.1, 10);
    EXPECT_EQ(heard, (std::vector<bool>{false}));
    ASSERT_TRUE(mServer.start());
    ASSERT_TRUE(advanceUntil([&] { return client.connected(); }, 0.1, 50));
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

TEST_F(RedisClientTest, ClientGoneWithCommandsOnTheirWayCallsNothing) {
    auto client = connect();
    bool called = false;
    client->command({"BLPOP", "never", "0"}, [&](const RedisReply&) { called = true; });
    client->command({"PING"}, [&](const RedisReply&) { called = true; });
    client.reset();
    mLoop.runFor(0.05);
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace kaz::test
