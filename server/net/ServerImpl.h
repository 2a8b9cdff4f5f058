// The state of kaz-server's network side (Server::Impl) and what its parts share: the
// listener and the status port (Server.cpp) and the connections (Session.h, built once per
// stream in PlainSession.cpp and TlsSession.cpp, so that no one file compiles the WebSocket
// library for both streams). Only the files of this folder include it.
#pragma once

// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <utility>
//
#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "net/LogThrottle.h"
#include "net/NodeDirectory.h"
#include "net/Server.h"
#include "net/ServerClock.h"
#include "net/WebFiles.h"
#include "platform/os/Memory.h"
#include "relay/CallTimes.h"
#include "relay/WireCounts.h"

namespace kaz::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace ssl = boost::asio::ssl;
using tcp = net::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

inline SteadyClock::duration toDuration(double seconds) {
    return std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(seconds));
}

// Lines of one kind are written at most once per this many seconds, then counted.
inline constexpr double kLogInterval = 10.0;
// How long accepting pauses after it failed (out of files, say) before it tries again.
inline constexpr double kAcceptBackoff = 0.1;
// Connections taken from the listen queue in one turn of the loop, beside the one the
// loop's accept brought.
inline constexpr int kAcceptBatch = 64;
// Timers of the steady clock run up to this late, so that one wake-up serves many.
inline constexpr double kTickSlack = 0.005;

// When a queued frame's cause was read (or the frame queued), and whether the frame is a
// copy of a call whose relay time is taken (Server::Impl::callQueued).
struct QueuedAt {
    SteadyClock::time_point at;
    bool timed = false;
};

// A callback for a timer of a shared object that does nothing once the object is gone.
template <class Object, class Run>
auto whileAlive(const std::shared_ptr<Object>& object, Run run) {
    return [weak = std::weak_ptr<Object>(object), run = std::move(run)] {
        if (const auto self = weak.lock()) {
            run(*self);
        }
    };
}

// The server's side of a connection, whatever the stream under the WebSocket.
class SessionBase {
public:
    virtual ~SessionBase() = default;
    // Drops the connection at once, without a close handshake.
    virtual void abort() = 0;
    [[nodiscard]] virtual bool opened() const = 0;
    // Writes what the connection has queued (the server's flush, Impl::flushSoon).
    virtual void flush() = 0;
};

// A flush of the queued frames waits for at most this many more turns of the loop while
// the network keeps bringing messages, so that a busy server writes more frames per write,
// and for at most this long after it was asked for.
inline constexpr int kFlushTurns = 4;
inline constexpr double kFlushWait = 0.005;

// Sets up TLS with the certificate chain and key the settings name; throws
// std::runtime_error naming the file and the cause when one cannot be used.
void loadTls(ssl::context& tls, const ServerSettings& settings);

// Start the server's side of an accepted connection, plain or over TLS.
void startPlainSession(Server::Impl& server, tcp::socket socket);
void startTlsSession(Server::Impl& server, tcp::socket socket, ssl::context& tls);

struct Server::Impl {
    ServerSettings settings;
    LogSink log;
    // The clock and the timers go before the I/O context: sessions that its destruction
    // releases still cancel their timers.
    std::unique_ptr<ServerClock> ownClock;
    ServerClock& clock;
    TimerQueue timers;
    net::io_context io{1};
    net::steady_timer tick{io};
    std::optional<double> tickAt;
    tcp::acceptor acceptor{io};
    tcp::acceptor adminAcceptor{io};
    std::optional<ssl::context> tls;
    NodeDirectory directory;  // local, or shared with other nodes through Redis
    Relay relay;
    WebFiles web{settings.webRoot};  // on the I/O thread only
    std::unordered_set<SessionBase*> sessions;
    bool stopping = false;
    bool destroying = false;
    std::optional<net::steady_timer> stopDeadline;
    net::executor_work_guard<net::io_context::executor_type> work{io.get_executor()};

    mutable std::mutex statsMutex;
    RelayStats published;
    FrameCounts frames;  // counted on the I/O thread
    FrameCounts publishedFrames;

    LogThrottle throttle{kLogInterval};
    ClockTimer throttleTimer{timers};
    ClockTimer acceptRetry{timers};
    std::uint64_t acceptFailing = 0;  // failures since the last accepted connection
    ClockTimer refusalReport{timers};
    ClockTimer resumeTimer{timers};  // away members past the resume window leave
    std::uint64_t refusalsReported = 0;
    bool trimPending = false;

    // Draining: no new rooms or joins, out of the shared directory, until the rooms held
    // have emptied or `drain_timeout` is over; then the stop. Read by other threads too.
    std::atomic<bool> draining{false};
    std::string drainReason;
    ClockTimer drainTimer{timers};
    bool drainEndPosted = false;
    // The time from reading a client's message to writing what it caused to each
    // receiver's socket (or from queueing a frame, for one no message caused).
    Histogram delivery{0.00005, 0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                       0.01,    0.025,  0.05,    0.1,    0.25,  0.5,    1.0};
    std::optional<SteadyClock::time_point> eventStarted;  // a client's message is handled
    bool eventIsCall = false;                             // and that message is a call
    const std::string* eventUntimed = nullptr;  // a frame of the event found not to be a call
    // The relay time of each call a client sent: from reading it until the last copy it
    // made is written. Every receiver's copy is the one frame, by which the call in flight
    // is found; a copy never written (its connection closed first) leaves the call out.
    struct CallInFlight {
        SteadyClock::time_point readAt;
        std::uint32_t method = 0;
        std::uint32_t copiesLeft = 0;
        bool lost = false;
    };
    std::unordered_map<const std::string*, CallInFlight> callsInFlight;
    CallTimes callTimes;
    // Connections waiting for the next flush (flushSoon), and those of the flush under way.
    std::vector<std::shared_ptr<SessionBase>> toFlush;
    std::vector<std::shared_ptr<SessionBase>> flushing;
    bool flushPosted = false;
    bool flushAtOnce = false;  // a copy of a call written at once is waiting
    int flushTurns = 0;
    SteadyClock::time_point flushAskedAt;
    std::uint64_t flushReads = 0;  // frames.read when the flush was posted or last waited

    Impl(ServerSettings s, LogSink l)
        : settings(std::move(s)),
          log(std::move(l)),
          ownClock(settings.clock == nullptr ? std::make_unique<SteadyServerClock>() : nullptr),
          clock(settings.clock == nullptr ? *ownClock : *settings.clock),
          timers(clock),
          directory(io, timers, settings.scale, log),
          relay(settings.limits, directory, KAZ_VERSION) {
        timers.onEarliestChanged = [this] { armTick(); };
        // Answers from Redis change the relay outside any connection's event.
        directory.onAnswered = [this] { publish(); };
        // A clock moved by hand runs the timers when it jumps.
        clock.watch([this] { net::post(io, [this] { runTimers(); }); });
    }

    // Ends what is left (a server that never ran, or was not stopped) while the relay
    // and the session list still exist.
    // What fails here (the handlers that run, a timer) is logged, not thrown.
    ~Impl() {
        try {
            clock.watch({});
            stopping = true;
            resumeTimer.cancel();
            beast::error_code ignored;
            acceptor.close(ignored);
            adminAcceptor.close(ignored);
            for (SessionBase* session :
                 std::vector<SessionBase*>(sessions.begin(), sessions.end())) {
                session->abort();
            }
            work.reset();
            io.restart();
            io.poll();
            // Connections still waiting for a flush that will not run go while the server
            // they tell of their end is whole.
            toFlush.clear();
        } catch (const std::exception& error) {
            logFailure("closing the server", error);
        }
        destroying = true;
    }

    void logLine(std::string_view text) const { logLine(LogLevel::info, text); }
    void logLine(LogLevel level, std::string_view text, std::vector<LogField> fields = {}) const {
        if (log) {
            log(LogRecord{level, text, std::move(fields)});
        }
    }
    // For destructors: logs what failed and throws nothing, not even when the log fails.
    void logFailure(std::string_view what, const std::exception& error) const noexcept {
        try {
            logLine(LogLevel::error, std::string(what).append(": ").append(error.what()));
        } catch (...) {
            // The log itself failed: there is nowhere left to tell.
        }
    }
    [[nodiscard]] double now() const { return clock.now(); }
    // Nothing is left to wait for: the server is stopping and every connection is gone.
    [[nodiscard]] bool idle() const { return stopping && sessions.empty(); }
    // Stopping, with no connection left: the node leaves the directory and the loop runs out.
    void lastSessionGone() {
        directory.stop();
        work.reset();
        tick.cancel();
    }
    // A client's message is being handled: what it makes the relay send counts its delivery
    // time from here.
    void beginEvent(std::string_view message = {}) {
        eventStarted = SteadyClock::now();
        eventIsCall = !message.empty() && peekFrame(message).kind == WireCounts::kCallKind;
        eventUntimed = nullptr;
    }
    void endEvent() {
        eventStarted.reset();
        eventIsCall = false;
        eventUntimed = nullptr;
    }
    [[nodiscard]] SteadyClock::time_point eventStart() const {
        return eventStarted ? *eventStarted : SteadyClock::now();
    }
    // A frame is queued for a connection: true when it is a copy of the call being handled,
    // whose relay time then waits for this copy's write too.
    bool callQueued(const Frame& frame) {
        if (!eventStarted || !eventIsCall || destroying || frame.get() == eventUntimed) {
            return false;
        }
        if (const auto found = callsInFlight.find(frame.get()); found != callsInFlight.end()) {
            if (found->second.readAt != *eventStarted) {
                return false;  // an earlier call's frame, sent again
            }
            ++found->second.copiesLeft;
            return true;
        }
        const FrameKind kind = peekFrame(*frame);
        if (kind.kind != WireCounts::kCallKind || kind.method < 0) {
            eventUntimed = frame.get();  // the sender's warning, say, or a call by name
            return false;
        }
        const auto method = static_cast<std::uint32_t>(
            std::min<std::int64_t>(kind.method, CallTimes::kMethods - 1));
        callsInFlight.emplace(frame.get(), CallInFlight{*eventStarted, method, 1, false});
        const std::vector<std::uint32_t>& atOnce = settings.callsWrittenAtOnce;
        flushAtOnce =
            flushAtOnce || std::find(atOnce.begin(), atOnce.end(), method) != atOnce.end();
        return true;
    }
    // A timed copy was written (or, not `written`, thrown away) at `at`.
    void copyDone(const Frame& frame, bool written, SteadyClock::time_point at) {
        const auto found = callsInFlight.find(frame.get());
        if (found == callsInFlight.end()) {
            return;
        }
        CallInFlight& call = found->second;
        call.lost = call.lost || !written;
        if (--call.copiesLeft > 0) {
            return;
        }
        if (!call.lost) {
            callTimes.observe(call.method, std::chrono::duration<double>(at - call.readAt).count());
        }
        callsInFlight.erase(found);
    }
    // A write took these frames, each queued at its moment.
    void delivered(const std::vector<Frame>& sent, const std::vector<QueuedAt>& queuedAt) {
        const auto now = SteadyClock::now();
        for (std::size_t i = 0; i < sent.size(); ++i) {
            frames.bytesWritten += sent[i]->size();
            if (i < queuedAt.size()) {
                delivery.observe(std::chrono::duration<double>(now - queuedAt[i].at).count());
                if (queuedAt[i].timed) {
                    copyDone(sent[i], true, now);
                }
            }
        }
    }
    // A connection throws these queued frames away: it closed before they were written.
    void discarded(const std::vector<Frame>& lost, const std::vector<QueuedAt>& queuedAt) {
        frames.discarded += lost.size();
        if (destroying) {
            return;
        }
        const auto now = SteadyClock::now();
        for (std::size_t i = 0; i < lost.size() && i < queuedAt.size(); ++i) {
            if (queuedAt[i].timed) {
                copyDone(lost[i], false, now);
            }
        }
    }

    void publish() {
        const RelayStats current = relay.stats();
        // The last room of a drain gone: the stop follows, outside the event that ended it.
        if (draining && !stopping && !drainEndPosted && !relay.holdsRooms()) {
            drainEndPosted = true;
            net::post(io, [this] {
                logLine("drain done: no room left");
                shutdown(drainReason);
            });
        }
        if (current.namedRefused > refusalsReported && !refusalReport.pending() && !stopping) {
            refusalReport.after(kLogInterval, [this] { reportRefusals(); });
        }
        // The last room gone: what the rooms and their connections held goes back to the
        // system, so an idle server is as small as it can be.
        if (current.rooms == 0 && published.rooms > 0) {
            trimSoon();
        }
        const std::lock_guard lock(statsMutex);
        published = current;
        publishedFrames = frames;
    }

    // Away members past the resume window leave; the timer runs while any are away.
    void watchResumes() {
        if (stopping || resumeTimer.pending() || relay.stats().awayMembers == 0) {
            return;
        }
        const double every = std::clamp(settings.limits.resumeWindow / 4.0, 0.01, 0.25);
        resumeTimer.after(every, [this] {
            relay.tick(now());
            publish();
            watchResumes();
        });
    }
    // Waits in real time for the earliest timer of a clock that flows by itself.
    void armTick() {
        const auto next = timers.earliest();
        if (!clock.flows() || idle() || !next || (tickAt && *tickAt <= *next)) {
            return;
        }
        tickAt = *next;
        tick.expires_after(toDuration(std::max(0.0, *next - clock.now()) + kTickSlack));
        tick.async_wait([this](beast::error_code ec) {
            if (!ec) {
                tickAt.reset();
                runTimers();
            }
        });
    }
    void runTimers() {
        timers.runDue();
        armTick();
    }

    // A log line of a kind that an attacker can repeat: at most one per interval, and
    // then a count.
    void logOften(const std::string& kind, std::string_view line) {
        logOften(LogLevel::info, kind, line);
    }
    void logOften(LogLevel level, const std::string& kind, std::string_view line,
                  std::vector<LogField> fields = {}) {
        if (throttle.admit(kind, now(), level)) {
            logLine(level, line, std::move(fields));
        } else if (!throttleTimer.pending()) {
            if (const auto due = throttle.nextDue()) {
                throttleTimer.at(*due, [this] { flushLog(); });
            }
        }
    }
    void flushLog() {
        for (const LogThrottle::Count& count : throttle.dueCounts(now())) {
            logLine(count.level, count.line);
        }
        if (const auto due = throttle.nextDue(); due && !stopping) {
            throttleTimer.at(*due, [this] { flushLog(); });
        }
    }
    // Refused named-room requests are counted, never written one per guess.
    void reportRefusals() {
        const std::uint64_t refused = relay.stats().namedRefused;
        logLine(std::string("named-room joins and creates refused in the last ")
                    .append(std::to_string(static_cast<int>(kLogInterval)))
                    .append(" s: ")
                    .append(std::to_string(refused - refusalsReported)));
        refusalsReported = refused;
    }
    // The connection has frames queued and no write under way: it is written with the
    // others at the server's next flush. The flush is posted behind what the loop already
    // has to run; when it comes round while messages are still arriving (the loop read some
    // since it was posted) it waits one more turn, up to kFlushTurns and kFlushWait, and the
    // frames those messages make go in the same writes. A quiet server writes at once, and
    // so does a busy one holding a copy of a call the settings write at once: a device
    // waits on it, and a loop that never stops reading would hold it for the whole wait.
    void flushSoon(std::shared_ptr<SessionBase> session) {
        toFlush.push_back(std::move(session));
        if (flushPosted) {
            return;
        }
        flushPosted = true;
        flushTurns = 0;
        flushAskedAt = SteadyClock::now();
        flushReads = frames.read;
        net::post(io, [this] { flushWrites(); });
    }
    void flushWrites() {
        if (!flushAtOnce && flushTurns < kFlushTurns && frames.read != flushReads && !stopping &&
            SteadyClock::now() - flushAskedAt < toDuration(kFlushWait)) {
            ++flushTurns;
            flushReads = frames.read;
            net::post(io, [this] { flushWrites(); });
            return;
        }
        flushPosted = false;
        flushAtOnce = false;
        flushing.swap(toFlush);
        for (const std::shared_ptr<SessionBase>& session : flushing) {
            session->flush();
        }
        flushing.clear();
    }

    // Gives the allocator's free pages back to the system (after a dropped connection's
    // queue, or when the last room is gone).
    void trimSoon() {
        if (!trimPending) {
            trimPending = true;
            net::post(io, [this] {
                trimPending = false;
                releaseFreedMemory();
            });
        }
    }

    void bind(tcp::acceptor& target, const std::string& host, std::uint16_t port);
    void accept();
    void startSession(tcp::socket socket);
    void acceptAdmin();
    void shutdown(const std::string& reason);
    void drain(const std::string& reason);
    [[nodiscard]] std::string statusText() const;
    // The Prometheus page; on the I/O thread.
    [[nodiscard]] std::string metricsText() const;
    // Whether the node takes new games: not draining or stopping, Redis (when set) up,
    // under its connection limit. Empty: ready; else why not.
    [[nodiscard]] std::string notReady() const;
    void sessionEnded(SessionBase* session) {
        if (destroying) {
            return;
        }
        sessions.erase(session);
        if (idle()) {
            lastSessionGone();
            if (stopDeadline) {
                stopDeadline->cancel();
            }
        }
    }
};

}  // namespace kaz::server
