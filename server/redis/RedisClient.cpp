// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <utility>
//
#include <hiredis/async.h>
#include <hiredis/hiredis.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <deque>

#include "redis/RedisClient.h"

namespace kaz::server {

namespace {

namespace net = boost::asio;

// Keeps one hiredis connection going on an Asio loop and passes the reply to each command to its
// handler. An attempt runs from connect through connectTo, which gives the socket to a
// SocketWatch, to connectedCallback, whose first command must be answered before answering opens
// the client for use. Commands then go through send and sendNow, and their deadlines queue in the
// order in which replies come. Failures end in failed, which plans the next attempt. This state is
// shared without locks, so calls and handlers must not overlap on different threads.
RedisReply copyReply(const redisReply& reply) {
    RedisReply out;
    switch (reply.type) {
        case REDIS_REPLY_INTEGER:
            out.type = RedisReply::Type::Integer;
            out.integer = reply.integer;
            break;
        case REDIS_REPLY_STRING:
            out.type = RedisReply::Type::String;
            // The length is passed along because a Redis string may hold zero bytes, where a plain
            // C string would end.
            out.text.assign(reply.str, reply.len);
            break;
        case REDIS_REPLY_STATUS:
            out.type = RedisReply::Type::Status;
            out.text.assign(reply.str, reply.len);
            break;
        case REDIS_REPLY_ERROR:
            out.type = RedisReply::Type::Error;
            out.text.assign(reply.str, reply.len);
            break;
        case REDIS_REPLY_ARRAY:
            out.type = RedisReply::Type::Array;
            out.elements.reserve(reply.elements);
            for (std::size_t i = 0; i < reply.elements; ++i) {
                // Nested arrays are copied to their full depth: hiredis frees its own reply after
                // the callback, while a handler may keep the copy.
                out.elements.push_back(copyReply(*reply.element[i]));
            }
            break;
        // Nil and reply types without a case above both end here, so a handler cannot tell them
        // apart.
        default:
            out.type = RedisReply::Type::Nil;
            break;
    }
    return out;
}

// The adapter between the client library's event hooks and Asio: readiness of its socket
// through one-shot waits, re-armed for as long as the library wants to read or write.
// It owns itself from attach to the library's cleanup hook; waits in flight keep it alive
// past that, and find it closed.
struct SocketWatch : std::enable_shared_from_this<SocketWatch> {
    // Borrowed from the library and null after close(), so code that may run later has to check
    // closed before using it.
    redisAsyncContext* context;
    net::posix::stream_descriptor socket;
    std::shared_ptr<SocketWatch> self;
    // The want flags hold what the library asks for, the next two whether a wait is in flight.
    // They can differ: after delRead, wantRead is false while reading stays true until that wait
    // ends.
    bool wantRead = false;
    bool wantWrite = false;
    bool reading = false;
    bool writing = false;
    bool closed = false;

    SocketWatch(net::io_context& io, redisAsyncContext* ac) : context(ac), socket(io, ac->c.fd) {}

    static void attach(net::io_context& io, redisAsyncContext* ac) {
        auto watch = std::make_shared<SocketWatch>(io, ac);
        // The library stores only a raw pointer, so this reference to itself keeps the watch alive
        // while no wait is in flight. close() breaks the cycle.
        watch->self = watch;
        ac->ev.data = watch.get();
        ac->ev.addRead = [](void* data) { static_cast<SocketWatch*>(data)->want(true, true); };
        ac->ev.delRead = [](void* data) { static_cast<SocketWatch*>(data)->want(true, false); };
        ac->ev.addWrite = [](void* data) { static_cast<SocketWatch*>(data)->want(false, true); };
        ac->ev.delWrite = [](void* data) { static_cast<SocketWatch*>(data)->want(false, false); };
        ac->ev.cleanup = [](void* data) { static_cast<SocketWatch*>(data)->close(); };
    }

    void want(bool read, bool on) {
        (read ? wantRead : wantWrite) = on;
        // Turning a direction off cancels nothing. A wait already in flight ends in ready(), which
        // sees the cleared flag and does not call the library.
        if (on) {
            arm(read);
        }
    }

    void arm(bool read) {
        bool& waiting = read ? reading : writing;
        // At most one wait per direction is in flight. The library may ask for writing again with
        // each command, and every extra wait would call its write handler once more.
        if (waiting || closed) {
            return;
        }
        waiting = true;
        socket.async_wait(read ? net::posix::stream_descriptor::wait_read
                               : net::posix::stream_descriptor::wait_write,
                          [watch = shared_from_this(), read](const boost::system::error_code&) {
                              // The error code is not needed: waits are cancelled only by close(),
                              // and ready() sees closed.
                              watch->ready(read);
                          });
    }

    void ready(bool read) {
        (read ? reading : writing) = false;
        if (closed || !(read ? wantRead : wantWrite)) {
            return;
        }
        // May end the connection, and with it this watch's ownership of itself.
        const std::shared_ptr<SocketWatch> keep = shared_from_this();
        // Either call may run reply handlers and connection callbacks before it returns, so any
        // state read earlier may have changed by the next check.
        if (read) {
            redisAsyncHandleRead(context);
        } else {
            redisAsyncHandleWrite(context);
        }
        // Waits are one-shot, so continued interest needs a new one. If the library already asked
        // again during the call above, arm() finds the wait in flight and does nothing.
        if (!closed && (read ? wantRead : wantWrite)) {
            arm(read);
        }
    }

    // The library closes the socket itself right after: give it back first, and stop
    // hearing from the library.
    void close() {
        if (closed) {
            return;
        }
        closed = true;
        boost::system::error_code ignored;
        // Without the release that follows, the descriptor's destructor would close the same
        // number a second time, when it may already belong to another connection.
        socket.cancel(ignored);
        (void)socket.release();
        // hiredis skips hooks that are null, so nothing can reach this watch through the context
        // any more.
        context->ev = {};
        context = nullptr;
        // The local takes over the watch's own reference, so the object may be destroyed when this
        // function returns. Members must not be used after this point.
        const std::shared_ptr<SocketWatch> last = std::move(self);
    }
};

struct Script {
    std::string source;
    std::string digest;  // known once Redis has loaded it
};

}  // namespace

struct RedisClient::Impl {
    net::io_context& io;
    RedisTimers& timers;
    RedisSettings settings;
    LogSink log;
    // Set as soon as an attempt has a socket, so a non-null value does not mean that commands may
    // be sent. That also takes up, which waits for the first good reply.
    redisAsyncContext* context = nullptr;
    bool up = false;
    // True from the first failure of an outage until the next good connection, so that repeated
    // attempts stay quiet.
    bool downReported = false;
    bool started = false;
    bool stopped = false;
    bool destroying = false;
    double backoff;
    RedisTimer retry;
    RedisTimer deadline;          // the oldest command's, or the connection's
    std::deque<double> answerBy;  // one deadline per command on its way, in order
    std::string dropReason;       // why we closed the connection ourselves
    net::ip::tcp::resolver resolver{io};
    std::deque<std::string> candidates;  // addresses of the host not tried yet
    std::vector<Script> scripts;
    std::vector<std::function<void(bool)>> listeners;
    Counts counts;
    // Replies posted for later hold it weakly: none runs once the client is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // One command on its way: what to call when its reply comes.
    struct Pending {
        Impl* impl;
        ReplyHandler done;
    };

    // Members are initialized in the order of their declaration: settings is filled before backoff
    // reads it. Moving backoff above settings in the class would make it read an unset value.
    Impl(net::io_context& context_, RedisTimers& timers_, RedisSettings s, LogSink l)
        : io(context_),
          timers(timers_),
          settings(std::move(s)),
          log(std::move(l)),
          backoff(settings.reconnectMin),
          retry(timers_),
          deadline(timers_) {}

    ~Impl() {
        // Set before anything is cancelled or freed, since the callbacks run by redisAsyncFree
        // below check it and return without calling handlers or planning a retry.
        destroying = true;
        retry.cancel();
        deadline.cancel();
        resolver.cancel();
        if (context != nullptr) {
            // Runs the pending callbacks with no reply (dropped: destroying) and the
            // disconnect callback, then frees the context.
            redisAsyncContext* last = context;
            context = nullptr;
            redisAsyncFree(last);
        }
    }

    void logLine(LogLevel level, const std::string& line) const {
        if (log) {
            log(LogRecord{level, line, {}});
        }
    }
    [[nodiscard]] std::string where() const {
        return settings.host + ":" + std::to_string(settings.port);
    }

    // A host name is looked up here, asynchronously: the library's own lookup would block.
    void connect() {
        if (stopped) {
            return;
        }
        // Counts attempts, not addresses: a name with three addresses that all fail adds one.
        ++counts.attempts;
        boost::system::error_code notAnAddress;
        (void)net::ip::make_address(settings.host, notAnAddress);
        if (!notAnAddress) {
            // An address is used as it stands. The list is emptied so that a failure goes straight
            // to failed() and not on to addresses left from before.
            candidates.clear();
            connectTo(settings.host);
            return;
        }
        resolver.async_resolve(settings.host, std::to_string(settings.port),
                               [this, alive = std::weak_ptr<bool>(alive)](
                                   const boost::system::error_code& ec,
                                   const net::ip::tcp::resolver::results_type& results) {
                                   // The weak pointer must be tested first: once it has expired,
                                   // this points to a destroyed object and destroying may not be
                                   // read.
                                   if (alive.expired() || destroying) {
                                       return;
                                   }
                                   if (ec || results.empty()) {
                                       failed("cannot look up " + settings.host);
                                       return;
                                   }
                                   candidates.clear();
                                   for (const auto& entry : results) {
                                       candidates.push_back(entry.endpoint().address().to_string());
                                   }
                                   nextCandidate("no address");
                               });
    }

    // The addresses of a name are tried in turn within one attempt.
    void nextCandidate(const std::string& why) {
        // Only when the list is used up does the attempt count as failed, with the reason given by
        // the last address.
        if (candidates.empty()) {
            failed(why);
            return;
        }
        const std::string address = candidates.front();
        candidates.pop_front();
        connectTo(address);
    }

    void connectTo(const std::string& address) {
        redisAsyncContext* ac = redisAsyncConnect(address.c_str(), settings.port);
        if (ac == nullptr) {
            failed("cannot allocate a connection");
            return;
        }
        // hiredis reports an immediate failure in a context that still has to be freed. No
        // callbacks are set yet, so the next address is tried directly from here.
        if (ac->err != 0) {
            const std::string why = ac->errstr;
            redisAsyncFree(ac);
            nextCandidate(why);
            return;
        }
        ac->data = this;
        context = ac;
        // This has to come before the connect callback is set: setting it makes hiredis ask for a
        // write event, which is how it learns that the connection is made. Without the hooks in
        // place that request would be lost.
        SocketWatch::attach(io, ac);
        redisAsyncSetConnectCallback(ac, [](const redisAsyncContext* c, int status) {
            static_cast<Impl*>(c->data)->connectedCallback(c, status);
        });
        redisAsyncSetDisconnectCallback(ac, [](const redisAsyncContext* c, int status) {
            static_cast<Impl*>(c->data)->disconnectedCallback(c, status);
        });
        // A connection that neither completes nor fails (a host that drops our packets).
        deadline.after(settings.answerTimeout, [this] {
            // The timer is shared with command deadlines, so this checks that a connection is
            // still being made before it drops anything.
            if (context != nullptr && !up) {
                drop("no connection within " + seconds(settings.answerTimeout));
            }
        });
    }

    // to_string gives six decimals, which are trimmed: 2.5 becomes "2.500000", then "2.5 s", and
    // 10 becomes "10.000000", then "10." and "10 s". The point stops the trimming before the zeros
    // of the whole part.
    static std::string seconds(double value) {
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.pop_back();
        }
        return text + " s";
    }

    // Ends a connection that does not answer; its commands fail, and it is retried.
    void drop(const std::string& why) {
        redisAsyncContext* last = context;
        // Read before the context is freed. It decides who carries on: the disconnect callback for
        // a connection that was made, nextCandidate below for one that was not.
        const bool wasConnected = (last->c.flags & REDIS_CONNECTED) != 0;
        // Cleared before the free, because handlers that run during it may send again. They then
        // find no connection and get their failure through later() and not a write to a dying
        // context.
        context = nullptr;
        up = false;
        answerBy.clear();
        deadline.cancel();
        dropReason = why;
        // Runs the pending callbacks with no reply, and the disconnect callback when the
        // connection had been made.
        redisAsyncFree(last);
        if (!wasConnected) {
            nextCandidate(why);
        }
    }

    // One timer serves all commands, set for the oldest. With a timeout of 5, commands sent at 10
    // and 12 give deadlines 15 and 17; a reply at 11 removes the 15, and the timer is set again
    // for 6 more.
    void armDeadline() {
        if (answerBy.empty()) {
            deadline.cancel();
            return;
        }
        deadline.after(std::max(0.0, answerBy.front() - timers.now()), [this] {
            if (context != nullptr && !answerBy.empty() && answerBy.front() <= timers.now()) {
                drop("no answer within " + seconds(settings.answerTimeout));
            } else {
                // The timer fired before the oldest deadline had passed, or nothing is left to
                // wait for. Arming again covers both, since an empty queue just cancels it.
                armDeadline();
            }
        });
    }

    void connectedCallback(const redisAsyncContext* ac, int status) {
        if (status != REDIS_OK) {
            // The library frees the context right after this.
            context = nullptr;
            if (!destroying) {
                // Copied into a string now, because the error text belongs to the context and is
                // gone by the time the posted handler runs.
                const std::string why = ac->errstr != nullptr ? ac->errstr : "connection refused";
                // Not from inside the library's callback: it frees this context next.
                net::post(io, [this, alive = std::weak_ptr<bool>(alive), why] {
                    if (!alive.expired() && !destroying) {
                        nextCandidate(why);
                    }
                });
            }
            return;
        }
        // Must come before sendNow, which sets the same timer for the first command. Cancelling
        // afterwards would leave that command without a deadline.
        deadline.cancel();
        // Connected is not yet answering (a stopped server still completes connections).
        std::vector<std::string> first{"PING"};
        if (settings.database != 0) {
            first = {"SELECT", std::to_string(settings.database)};
        }
        // Goes past the check in send(), which would refuse the command because up is still false.
        sendNow(first, [this](const RedisReply& reply) {
            if (context == nullptr) {
                return;  // lost on the way: the disconnect is reported
            }
            if (reply.error()) {
                drop(reply.text);  // loading its data, or refusing us: try again later
            } else {
                answering();
            }
        });
    }

    void answering() {
        up = true;
        ++counts.connected;
        backoff = settings.reconnectMin;
        if (downReported || counts.connected == 1) {
            logLine(LogLevel::info, "redis: connected to " + where());
        }
        downReported = false;
        for (std::size_t i = 0; i < scripts.size(); ++i) {
            load(i);
        }
        for (const auto& listener : std::vector(listeners)) {
            listener(true);
        }
    }

    void disconnectedCallback(const redisAsyncContext* ac, int status) {
        context = nullptr;
        up = false;
        answerBy.clear();
        deadline.cancel();
        if (destroying) {
            return;
        }
        // The reason for a drop of our own comes first, since the library knows only that its
        // context was freed and would give a less useful text.
        std::string why = !dropReason.empty()     ? dropReason
                          : status == REDIS_OK    ? std::string("closed")
                          : ac->errstr != nullptr ? std::string(ac->errstr)
                                                  : std::string("connection lost");
        dropReason.clear();
        failed(why);
    }

    void load(std::size_t script) {
        // Any other reply leaves the digest as it was. A script without one still works, because
        // eval then sends the whole text.
        send({"SCRIPT", "LOAD", scripts[script].source}, [this, script](const RedisReply& reply) {
            if (reply.type == RedisReply::Type::String) {
                scripts[script].digest = reply.text;
            }
        });
    }

    // A connection could not be made or was lost: tell once, then retry with back-off.
    void failed(const std::string& why) {
        up = false;
        if (stopped) {
            return;
        }
        if (!downReported) {
            downReported = true;
            ++counts.lost;
            logLine(LogLevel::warning,
                    "redis: " + where() + " does not answer (" + why + "); retrying");
            for (const auto& listener : std::vector(listeners)) {
                listener(false);
            }
        }
        retry.after(backoff, [this] { connect(); });
        backoff = std::min(backoff * 2, settings.reconnectMax);
    }

    // A command that cannot be sent fails from the I/O loop, never inside the call.
    void later(ReplyHandler done, const char* why) {
        // Only the pointer to the reason is kept, so it must outlive the call; the callers pass
        // string literals. The handler is dropped without a call if the client is destroyed first.
        net::post(io, [alive = std::weak_ptr<bool>(alive), done = std::move(done), why] {
            if (!alive.expired()) {
                done(RedisReply::failure(why));
            }
        });
    }

    void send(const std::vector<std::string>& args, ReplyHandler done) {
        // While stopping, the context may still exist and up may still be true for commands on
        // their way, so stopped is checked as well to keep new ones out.
        if (stopped || !up || context == nullptr) {
            later(std::move(done), "redis: not connected");
            return;
        }
        sendNow(args, std::move(done));
    }

    // The caller must make sure that context is set. The pointers into args are needed only during
    // the call, as hiredis formats the whole command into its output buffer before it returns.
    void sendNow(const std::vector<std::string>& args, ReplyHandler done) {
        std::vector<const char*> argv;
        std::vector<std::size_t> lengths;
        argv.reserve(args.size());
        lengths.reserve(args.size());
        for (const std::string& arg : args) {
            argv.push_back(arg.data());
            lengths.push_back(arg.size());
        }
        auto pending = std::make_unique<Pending>(Pending{this, std::move(done)});
        const int sent = redisAsyncCommandArgv(
            context,
            [](redisAsyncContext*, void* reply, void* data) {
                // Takes back the ownership released after sending, so the Pending is freed on
                // every way out of this callback.
                const std::unique_ptr<Pending> finished(static_cast<Pending*>(data));
                Impl& impl = *finished->impl;
                if (impl.destroying) {
                    return;
                }
                if (reply == nullptr) {
                    // The library is freeing the connection: nothing may be sent on it,
                    // nor may it be freed again from a callback.
                    impl.context = nullptr;
                    impl.up = false;
                    impl.answerBy.clear();
                } else if (!impl.answerBy.empty()) {
                    // Replies come in the order of the commands, so the front deadline belongs to
                    // this one. It is removed before the handler runs, since the handler may send
                    // more or drop the connection.
                    impl.answerBy.pop_front();
                    impl.armDeadline();
                }
                finished->done(reply == nullptr
                                   ? RedisReply::failure("redis: connection lost")
                                   : copyReply(*static_cast<const redisReply*>(reply)));
            },
            pending.get(), static_cast<int>(args.size()), argv.data(), lengths.data());
        // The library did not take the command, so pending still owns the handler and no deadline
        // may be queued for it.
        if (sent != REDIS_OK) {
            later(std::move(pending->done), "redis: connection closing");
            return;
        }
        (void)pending.release();  // the library hands it back to the callback
        // Every command gets the same timeout, so adding at the back keeps the oldest deadline in
        // front. The timer is set only for the first entry, as otherwise it already runs for an
        // earlier command.
        answerBy.push_back(timers.now() + settings.answerTimeout);
        if (answerBy.size() == 1) {
            armDeadline();
        }
    }

    void eval(ScriptId id, const std::vector<std::string>& keys,
              const std::vector<std::string>& args, ReplyHandler done, bool byDigest) {
        const Script& script = scripts.at(id);
        // The digest is empty until the load has been answered. Evaluations before that send the
        // source, so callers need not wait for it.
        byDigest = byDigest && !script.digest.empty();
        std::vector<std::string> command;
        command.reserve(3 + keys.size() + args.size());
        command.emplace_back(byDigest ? "EVALSHA" : "EVAL");
        command.push_back(byDigest ? script.digest : script.source);
        // Redis uses this count to split keys from arguments. Two keys and one argument give
        // EVALSHA, the digest, "2", the two keys and the argument: six parts.
        command.push_back(std::to_string(keys.size()));
        command.insert(command.end(), keys.begin(), keys.end());
        command.insert(command.end(), args.begin(), args.end());
        if (!byDigest) {
            send(command, std::move(done));
            return;
        }
        // Keys and arguments are copied into the handler, because the caller's vectors may be gone
        // when the reply asks for a second try.
        send(command, [this, id, keys, args, done = std::move(done)](const RedisReply& reply) {
            // Redis forgot the script (restarted, or its cache flushed): send the text.
            if (reply.error() && reply.text.starts_with("NOSCRIPT")) {
                // Passing false sends the source, which cannot fail with the same error, so there
                // is one repeat at most. Redis caches the text again as it runs it. Commands sent
                // in the meantime run before the repeat.
                eval(id, keys, args, done, false);
                return;
            }
            done(reply);
        });
    }
};

std::optional<RedisSettings> parseRedisUrl(std::string_view url) {
    constexpr std::string_view kScheme = "redis://";
    if (!url.starts_with(kScheme)) {
        return std::nullopt;
    }
    url.remove_prefix(kScheme.size());
    if (!url.empty() && url.back() == '/') {
        url.remove_suffix(1);
    }
    RedisSettings settings;
    // A path is the number of the database: "/0" to "/9999".
    const auto slash = url.find('/', url.starts_with('[') ? url.find(']') : 0);
    if (slash != std::string_view::npos) {
        const std::string_view number = url.substr(slash + 1);
        // The limit of four digits also keeps stoi below from overflowing, and the digit check
        // keeps it from throwing or accepting a sign.
        if (number.empty() || number.size() > 4 ||
            number.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        settings.database = std::stoi(std::string(number));
        url = url.substr(0, slash);
    }
    std::string_view port;
    if (url.starts_with('[')) {
        const auto close = url.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        // The brackets are left out: in "[::1]" the closing one is at index 4, so three characters
        // are taken from index 1.
        settings.host = url.substr(1, close - 1);
        const std::string_view rest = url.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return std::nullopt;
            }
            port = rest.substr(1);
            if (port.empty()) {
                return std::nullopt;
            }
        }
    } else {
        const auto colon = url.find(':');
        // Without a colon the position is npos and the whole text is the host. An IPv6 address
        // needs brackets: a bare "::1" has its first colon at 0 and leaves an empty host, which is
        // refused below.
        settings.host = url.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = url.substr(colon + 1);
            if (port.empty()) {
                return std::nullopt;
            }
        }
    }
    if (settings.host.empty() || settings.host.find_first_of("/@?#[] ") != std::string::npos) {
        return std::nullopt;  // paths, credentials and options are not understood
    }
    if (!port.empty()) {
        unsigned value = 0;
        for (const char digit : port) {
            // The length is checked before the digit is added, so the value never exceeds 99999
            // and cannot overflow.
            if (digit < '0' || digit > '9' || port.size() > 5) {
                return std::nullopt;
            }
            value = value * 10 + static_cast<unsigned>(digit - '0');
        }
        // Five digits can still be too many: 65535 is accepted, 65536 is not, and neither is 0.
        if (value == 0 || value > 65535) {
            return std::nullopt;
        }
        settings.port = static_cast<std::uint16_t>(value);
    }
    return settings;
}

RedisClient::RedisClient(net::io_context& io, RedisTimers& timers, RedisSettings settings,
                         LogSink log)
    : mImpl(std::make_unique<Impl>(io, timers, std::move(settings), std::move(log))) {}

RedisClient::~RedisClient() = default;

// A second call does nothing, so two chains of attempts cannot run side by side.
void RedisClient::start() {
    if (!mImpl->started) {
        mImpl->started = true;
        mImpl->connect();
    }
}

void RedisClient::stop() {
    Impl& impl = *mImpl;
    if (impl.stopped) {
        return;
    }
    // Set before the cancelling and closing, because their callbacks may lead to failed(), which
    // would otherwise plan another attempt. Nothing resets it, so a stopped client cannot be
    // started again.
    impl.stopped = true;
    impl.retry.cancel();
    impl.resolver.cancel();
    if (impl.context != nullptr) {
        // Closes once the commands on their way are answered.
        redisAsyncDisconnect(impl.context);
    }
}

// True only after the first command on the connection was answered without an error. It can stay
// true for a while after stop(), until the connection has closed.
bool RedisClient::connected() const {
    return mImpl->up;
}

RedisTimers& RedisClient::timers() const {
    return mImpl->timers;
}

void RedisClient::command(const std::vector<std::string>& args, ReplyHandler done) {
    mImpl->send(args, std::move(done));
}

// The id is the index in a list that only grows, so it stays valid for the life of the client,
// across reconnections too.
RedisClient::ScriptId RedisClient::addScript(std::string source) {
    mImpl->scripts.push_back({std::move(source), {}});
    const ScriptId id = mImpl->scripts.size() - 1;
    // While the client is down nothing needs sending here: answering() loads every registered
    // script on the next connection.
    if (mImpl->up) {
        mImpl->load(id);
    }
    return id;
}

// Asks for the digest first. The id must come from addScript of this client, as an unknown one
// makes scripts.at throw.
void RedisClient::eval(ScriptId script, const std::vector<std::string>& keys,
                       const std::vector<std::string>& args, ReplyHandler done) {
    mImpl->eval(script, keys, args, std::move(done), true);
}

// The listener hears of later changes only. One added while the connection is already up is not
// called for it and has to ask connected().
void RedisClient::onConnection(std::function<void(bool up)> listener) {
    mImpl->listeners.push_back(std::move(listener));
}

RedisClient::Counts RedisClient::counts() const {
    return mImpl->counts;
}

}  // namespace kaz::server
