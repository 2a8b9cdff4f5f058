// A connection to one Redis server, driven from the server's own I/O thread.
//
// Why the client library's async API on an Asio adapter of our own rather than a thread
// with a queue: the server already runs every connection on one I/O thread, and the
// directory's replies lead straight into relay state (a room to join, a name refused).
// On the same thread those replies are just more events among the socket's, with no
// locks, no second copy of room state and no hand-back queue; Redis pipelines our commands
// on one socket either way, so a thread would buy nothing but a hop each way.
//
// Commands are sent as argument vectors (each argument one binary-safe string, never
// formatted into the command text), and every command's callback runs exactly once on the
// I/O thread: with Redis's reply, or with an error reply when there is no connection, it
// drops before the answer, or the answer is late (a stalled Redis: the connection is then
// closed, since later replies could no longer be matched to their commands). A connection
// counts from its first answer; one that drops, stalls or cannot be made is reported once
// and retried by itself with a growing back-off on the injected timers.
// Lua scripts are registered once, loaded on every connection and run by their digest,
// falling back to the full text when Redis has forgotten them.
//
// Neither the client library's nor Asio's headers leave the .cpp. Not to be destroyed from
// inside one of its own callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/LogRecord.h"
#include "redis/RedisReply.h"
#include "redis/RedisTimers.h"

namespace boost::asio {
class io_context;
}

namespace kaz::server {

struct RedisSettings {
    std::string host = "127.0.0.1";
    std::uint16_t port = 6379;
    int database = 0;           // chosen on every connection
    double reconnectMin = 0.1;  // seconds before the first retry
    double reconnectMax = 5.0;  // the back-off doubles up to this
    // A connection not made, or a command not answered, within this long counts as lost.
    double answerTimeout = 2.0;
};

// `redis://host[:port][/database]` (port 6379 and database 0 when left out); nothing for
// anything else. A host may be a name, an IPv4 address or a bracketed IPv6 one.
std::optional<RedisSettings> parseRedisUrl(std::string_view url);

class RedisClient {
public:
    using LogSink = ::kaz::server::LogSink;
    using ReplyHandler = std::function<void(const RedisReply&)>;
    using ScriptId = std::size_t;

    RedisClient(boost::asio::io_context& io, RedisTimers& timers, RedisSettings settings,
                LogSink log = {});
    ~RedisClient();
    RedisClient(const RedisClient&) = delete;
    RedisClient& operator=(const RedisClient&) = delete;

    // Starts connecting; the connection then keeps itself up.
    void start();
    // Closes the connection once the commands sent are answered and makes no other; later
    // commands fail.
    void stop();
    [[nodiscard]] bool connected() const;
    [[nodiscard]] RedisTimers& timers() const;

    void command(const std::vector<std::string>& args, ReplyHandler done);
    // A script is loaded on each connection (and at once when connected); `eval` runs it
    // by its digest once Redis has answered the load, and by its text until then.
    ScriptId addScript(std::string source);
    void eval(ScriptId script, const std::vector<std::string>& keys,
              const std::vector<std::string>& args, ReplyHandler done);

    // Hears each change: true once a connection answers, false once when it is lost or
    // the first one cannot be made (not again for each retry that fails).
    void onConnection(std::function<void(bool up)> listener);

    struct Counts {
        std::uint64_t connected = 0;  // connections made
        std::uint64_t lost = 0;       // losses reported
        std::uint64_t attempts = 0;   // connection attempts, successful or not
    };
    [[nodiscard]] Counts counts() const;

    struct Impl;

private:
    std::unique_ptr<Impl> mImpl;
};

}  // namespace kaz::server
