// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <utility>
//
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "net/LogThrottle.h"
#include "net/Server.h"
#include "net/ServerClock.h"

namespace kaz::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = boost::asio::ssl;
using tcp = net::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

namespace {

// The process's resident memory, from the kernel's own account.
std::uint64_t residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtoull(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

SteadyClock::duration toDuration(double seconds) {
    return std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(seconds));
}

// A close reason fits a control frame.
std::string closeText(std::string_view reason) {
    return std::string(reason.substr(0, 120));
}

// The stream under a connection's WebSocket: lets one write at a time reach the socket,
// each written whole, in the order asked. The session writes its queued data frames in one
// gathered write and the WebSocket library writes its control frames (pings, pongs, the
// close); the gate keeps the two from interleaving inside a frame.
template <class Next>
class WriteGate {
public:
    using next_layer_type = Next;
    using executor_type = typename Next::executor_type;

    template <class... Args>
    explicit WriteGate(Args&&... args) : mNext(std::forward<Args>(args)...) {}

    executor_type get_executor() noexcept { return mNext.get_executor(); }
    Next& next_layer() noexcept { return mNext; }
    const Next& next_layer() const noexcept { return mNext; }

    template <class Buffers, class Handler>
    auto async_read_some(const Buffers& buffers, Handler&& handler) {
        return mNext.async_read_some(buffers, std::forward<Handler>(handler));
    }

    // Writes all of the buffers (a short write would let another write into the frame).
    template <class Buffers, class Handler>
    auto async_write_some(const Buffers& buffers, Handler&& handler) {
        return net::async_initiate<Handler, void(beast::error_code, std::size_t)>(
            [this](auto&& ready, const Buffers& data) {
                using Ready = std::decay_t<decltype(ready)>;
                if (mBusy) {
                    mWaiting.push_back(
                        std::make_unique<Waiting<Buffers, Ready>>(
                            *this, data, std::forward<decltype(ready)>(ready)));
                } else {
                    begin(data, std::forward<decltype(ready)>(ready));
                }
            },
            handler, buffers);
    }

private:
    struct WaitingBase {
        virtual ~WaitingBase() = default;
        virtual void start() = 0;
    };
    template <class Buffers, class Handler>
    struct Waiting final : WaitingBase {
        Waiting(WriteGate& g, const Buffers& b, Handler&& h)
            : gate(g), buffers(b), handler(std::move(h)) {}
        void start() override { gate.begin(buffers, std::move(handler)); }
        WriteGate& gate;
        Buffers buffers;
        Handler handler;
    };

    template <class Buffers, class Handler>
    void begin(const Buffers& buffers, Handler&& handler) {
        mBusy = true;
        net::async_write(mNext, buffers,
                         [this, done = std::forward<Handler>(handler)](
                             beast::error_code ec, std::size_t written) mutable {
                             mBusy = false;
                             if (!mWaiting.empty()) {
                                 auto next = std::move(mWaiting.front());
                                 mWaiting.pop_front();
                                 next->start();
                             }
                             done(ec, written);
                         });
    }

    Next mNext;
    bool mBusy = false;
    std::deque<std::unique_ptr<WaitingBase>> mWaiting;
};

template <class Next, class Handler>
void async_teardown(beast::role_type role, WriteGate<Next>& stream, Handler&& handler) {
    using beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

template <class Next>
void teardown(beast::role_type role, WriteGate<Next>& stream, beast::error_code& ec) {
    using beast::websocket::teardown;
    teardown(role, stream.next_layer(), ec);
}

// The header of an unmasked, final binary frame (a server's frames carry no mask); returns
// its length.
std::size_t binaryFrameHeader(std::size_t payload, unsigned char* out) {
    out[0] = 0x82;
    if (payload < 126) {
        out[1] = static_cast<unsigned char>(payload);
        return 2;
    }
    if (payload <= 0xffff) {
        out[1] = 126;
        out[2] = static_cast<unsigned char>(payload >> 8);
        out[3] = static_cast<unsigned char>(payload);
        return 4;
    }
    out[1] = 127;
    for (int i = 0; i < 8; ++i) {
        out[2 + i] =
            static_cast<unsigned char>(static_cast<std::uint64_t>(payload) >> (56 - 8 * i));
    }
    return 10;
}

// Lines of one kind are written at most once per this many seconds, then counted.
constexpr double kLogInterval = 10.0;
// How long accepting pauses after it failed (out of files, say) before it tries again.
constexpr double kAcceptBackoff = 0.1;
// Timers of the steady clock run up to this late, so that one wake-up serves many.
constexpr double kTickSlack = 0.005;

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
};

}  // namespace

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
    LocalRoomDirectory directory;
    Relay relay;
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

    Impl(ServerSettings s, LogSink l)
        : settings(std::move(s)),
          log(std::move(l)),
          ownClock(settings.clock == nullptr ? std::make_unique<SteadyServerClock>() : nullptr),
          clock(settings.clock == nullptr ? *ownClock : *settings.clock),
          timers(clock),
          relay(settings.limits, directory, KAZ_VERSION) {
        timers.onEarliestChanged = [this] { armTick(); };
        // A clock moved by hand runs the timers when it jumps.
        clock.watch([this] { net::post(io, [this] { runTimers(); }); });
    }

    // Ends what is left (a server that never ran, or was not stopped) while the relay
    // and the session list still exist.
    ~Impl() {
        clock.watch({});
        stopping = true;
        resumeTimer.cancel();
        beast::error_code ignored;
        acceptor.close(ignored);
        adminAcceptor.close(ignored);
        for (SessionBase* session : std::vector<SessionBase*>(sessions.begin(), sessions.end())) {
            session->abort();
        }
        work.reset();
        io.restart();
        io.poll();
        destroying = true;
    }

    void logLine(std::string_view text) const {
        if (log) {
            log(text);
        }
    }
    [[nodiscard]] double now() const { return clock.now(); }
    // Nothing is left to wait for: the server is stopping and every connection is gone.
    [[nodiscard]] bool idle() const { return stopping && sessions.empty(); }
    void publish() {
        const RelayStats current = relay.stats();
        if (current.namedRefused > refusalsReported && !refusalReport.pending() && !stopping) {
            refusalReport.after(kLogInterval, [this] { reportRefusals(); });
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
        if (throttle.admit(kind, now())) {
            logLine(line);
        } else if (!throttleTimer.pending()) {
            if (const auto due = throttle.nextDue()) {
                throttleTimer.at(*due, [this] { flushLog(); });
            }
        }
    }
    void flushLog() {
        for (const std::string& line : throttle.due(now())) {
            logLine(line);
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
    // Gives the memory of a dropped connection's queue back to the system.
    void trimSoon() {
        if (!trimPending) {
            trimPending = true;
            net::post(io, [this] {
                trimPending = false;
                malloc_trim(0);
            });
        }
    }

    void bind(tcp::acceptor& target, const std::string& host, std::uint16_t port);
    void accept();
    void acceptAdmin();
    void shutdown(const std::string& reason);
    [[nodiscard]] std::string statusText() const;
    void sessionEnded(SessionBase* session) {
        if (destroying) {
            return;
        }
        sessions.erase(session);
        if (idle()) {
            work.reset();
            tick.cancel();
            if (stopDeadline) {
                stopDeadline->cancel();
            }
        }
    }
};

namespace {

template <class Stream>
class Session final : public SessionBase,
                      public Peer,
                      public std::enable_shared_from_this<Session<Stream>> {
public:
    template <class... StreamArgs>
    Session(Server::Impl& server, StreamArgs&&... args)
        : mServer(server),
          mWs(std::forward<StreamArgs>(args)...),
          mHandshakeTimer(server.timers),
          mSilenceTimer(server.timers),
          mGreetingTimer(server.timers),
          mWriteTimer(server.timers),
          mCloseTimer(server.timers) {
        mServer.sessions.insert(this);
    }
    ~Session() override {
        const std::size_t unsent = mQueue.size() + mSending.size();
        if (unsent > 0 && !mServer.destroying) {
            mServer.frames.discarded += unsent;
            mServer.publish();
        }
        mServer.sessionEnded(this);
    }

    void run() {
        const Limits& limits = mServer.settings.limits;
        mHandshakeTimer.after(
            limits.handshakeTimeout,
            whileAlive(this->shared_from_this(), [](Session& self) { self.abort(); }));
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            mWs.next_layer().next_layer().async_handshake(
                ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                    if (ec) {
                        self->abort();
                        return;
                    }
                    self->acceptWebSocket();
                });
        } else {
            acceptWebSocket();
        }
    }

    void abort() override {
        beast::error_code ignored;
        beast::get_lowest_layer(mWs).socket().close(ignored);
    }
    [[nodiscard]] bool opened() const override { return mOpened; }

    // Peer
    void send(Frame frame) override {
        if (mClosing || mDropping) {
            return;
        }
        mQueuedBytes += frame->size();
        mServer.frames.bytesQueued += frame->size();
        mQueue.push_back(std::move(frame));
        ++mServer.frames.queued;
        if (mQueuedBytes > mServer.settings.limits.maxSendQueueBytes) {
            // Never back into the relay from inside one of its calls.
            mDropping = true;
            net::post(mWs.get_executor(), [self = this->shared_from_this()] {
                self->mServer.relay.fail(self->mId, "too_slow",
                                         "the connection does not keep up with its messages");
                self->drop();
                self->mServer.publish();
            });
            return;
        }
        if (!mWriting) {
            // Frames queued by the rest of this round of events leave in the same write.
            mWriting = true;
            net::post(mWs.get_executor(), [self = this->shared_from_this()] { self->write(); });
        }
    }

    void close(std::string_view reason) override {
        if (mClosing) {
            return;
        }
        mClosing = true;
        mCloseReason = closeText(reason);
        if (!mServer.stopping) {
            mServer.logOften(std::string("closing connection: ").append(mCloseReason),
                             std::string("closing connection ")
                                 .append(std::to_string(mId))
                                 .append(": ")
                                 .append(mCloseReason));
        }
        if (mDropping) {
            return;  // no close handshake for a peer that does not read
        }
        if (!mWriting) {
            sendClose();
        }
    }

    void setSilenceLimit(double seconds) override {
        mSilenceLimit = seconds;
        watchSilence();
    }

private:
    void acceptWebSocket() {
        const Limits& limits = mServer.settings.limits;
        mWs.read_message_max(clientMessageBytes(limits));
        mWs.binary(true);
        mWs.auto_fragment(false);
        mWs.async_accept([self = this->shared_from_this()](beast::error_code ec) {
            if (ec) {
                self->abort();
                return;
            }
            self->onAccepted();
        });
    }

    // The client's address as one text; an IPv4 client on an IPv6 socket as IPv4.
    std::string peerAddress() {
        beast::error_code ec;
        const auto endpoint = beast::get_lowest_layer(mWs).socket().remote_endpoint(ec);
        if (ec) {
            return {};
        }
        auto address = endpoint.address();
        if (address.is_v6() && address.to_v6().is_v4_mapped()) {
            address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
        }
        return address.to_string();
    }

    void onAccepted() {
        const Limits& limits = mServer.settings.limits;
        mHandshakeTimer.cancel();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = toDuration(limits.handshakeTimeout);  // also the closing
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        mWs.set_option(timeouts);
        mWs.control_callback([this](websocket::frame_type, beast::string_view) { heard(); });
        mOpened = true;
        if (mServer.stopping) {
            mClosing = true;
            mCloseReason = "the server is shutting down";
            sendClose();
            read();
            return;
        }
        mId = mServer.relay.open(*this, peerAddress(), mServer.now());
        mServer.publish();
        heard();
        mSilenceLimit = limits.pingTimeout;
        watchSilence();
        mGreetingTimer.after(limits.greetingTimeout,
                             whileAlive(this->shared_from_this(), [](Session& self) {
                                 if (!self.mServer.relay.greeted(self.mId)) {
                                     self.mServer.relay.fail(self.mId, "greeting_timeout",
                                                             "no version greeting in time");
                                     self.mServer.publish();
                                 }
                             }));
        read();
    }

    void read() {
        mWs.async_read(mIn, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->onRead(ec);
        });
    }

    void onRead(beast::error_code ec) {
        if (ec) {
            // A close frame ends the connection on purpose; anything else drops it.
            finish(ec != websocket::error::closed);
            return;
        }
        heard();
        ++mServer.frames.read;
        mServer.frames.bytesRead += mIn.size();
        if (!mWs.got_binary()) {
            mServer.relay.fail(mId, "text_frame", "only binary frames are spoken here");
        } else {
            const auto data = mIn.cdata();
            mServer.relay.receive(
                mId, std::string_view(static_cast<const char*>(data.data()), data.size()),
                mServer.now());
        }
        mIn.consume(mIn.size());
        mServer.publish();
        read();
    }

    // Writes every queued frame in one gathered write, framed here: whole binary messages
    // need no more of the WebSocket library than their header.
    void write() {
        if (mQueue.empty() || mCloseSent || mDropping) {
            mWriting = false;
            if (mClosing && !mDropping) {
                sendClose();
            }
            return;
        }
        mWriting = true;
        mSending.swap(mQueue);
        mHeaders.resize(mSending.size() * kMaxHeader);
        mBuffers.clear();
        for (std::size_t i = 0; i < mSending.size(); ++i) {
            unsigned char* header = mHeaders.data() + i * kMaxHeader;
            mBuffers.emplace_back(header, binaryFrameHeader(mSending[i]->size(), header));
            mBuffers.emplace_back(mSending[i]->data(), mSending[i]->size());
        }
        // Every write has a deadline; one timer serves the writes that follow each other.
        mWriteStarted = mServer.now();
        if (!mWriteWatched) {
            watchWrite(mWriteStarted + mServer.settings.limits.writeTimeout);
        }
        mWs.next_layer().async_write_some(
            mBuffers, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                self->onWrite(ec);
            });
    }

    void watchWrite(double at) {
        mWriteWatched = true;
        mWriteTimer.at(at, whileAlive(this->shared_from_this(), [](Session& self) {
                           self.mWriteWatched = false;
                           if (self.mSending.empty()) {
                               return;  // no write in flight: the next one sets the timer
                           }
                           const double deadline =
                               self.mWriteStarted + self.mServer.settings.limits.writeTimeout;
                           if (self.mServer.now() < deadline) {
                               self.watchWrite(deadline);
                               return;
                           }
                           self.mDropping = true;
                           self.mServer.relay.fail(self.mId, "write_timeout",
                                                   "the connection stopped taking its messages");
                           self.drop();
                           self.mServer.publish();
                       }));
    }

    void onWrite(beast::error_code ec) {
        if (ec) {
            mServer.frames.discarded += mSending.size();
        }
        for (const Frame& frame : mSending) {
            mQueuedBytes -= frame->size();
        }
        mSending.clear();
        if (mSending.capacity() > kKeptFrames) {
            // A burst does not keep its memory.
            mSending = {};
            mHeaders = {};
            mBuffers = {};
        }
        if (ec) {
            mServer.frames.discarded += mQueue.size();
            mQueue.clear();
            mQueuedBytes = 0;
            mWriting = false;
            mServer.publish();
            abort();
            return;
        }
        write();
    }

    // Shuts the connection at the socket at once, without a close handshake: the kernel
    // drops what it still holds for the peer (a reset), and the queue is freed now. The
    // frames of a write in flight go when that write ends, which the close makes at once.
    void drop() {
        mDropping = true;
        mClosing = true;
        mSilenceTimer.cancel();
        mGreetingTimer.cancel();
        mWriteTimer.cancel();
        mCloseTimer.cancel();
        mServer.frames.discarded += mQueue.size();
        const std::size_t freed = mQueuedBytes;
        for (const Frame& frame : mQueue) {
            mQueuedBytes -= frame->size();
        }
        mQueue = {};
        auto& socket = beast::get_lowest_layer(mWs).socket();
        beast::error_code ignored;
        socket.set_option(net::socket_base::linger(true, 0), ignored);
        socket.close(ignored);
        if (freed >= kTrimBytes) {
            mServer.trimSoon();
        }
    }

    void sendClose() {
        if (mCloseSent) {
            return;
        }
        mCloseSent = true;
        mSilenceTimer.cancel();
        mGreetingTimer.cancel();
        // A peer that neither takes the close nor answers it is dropped.
        mCloseTimer.after(mServer.settings.limits.writeTimeout,
                          whileAlive(this->shared_from_this(), [](Session& self) { self.drop(); }));
        mWs.async_close(websocket::close_reason(websocket::close_code::policy_error, mCloseReason),
                        [self = this->shared_from_this()](beast::error_code) {});
    }

    void heard() { mLastHeard = mServer.now(); }

    // Pings a quiet peer at half its silence limit and lets it go at the limit.
    void watchSilence() {
        if (mClosing) {
            return;
        }
        const double quiet = mServer.now() - mLastHeard;
        if (quiet >= mSilenceLimit) {
            mServer.relay.dropped(mId, "no answer to pings in time", mServer.now(), true);
            mServer.watchResumes();
            mServer.publish();
            return;
        }
        double wake = mSilenceLimit;
        if (quiet >= mSilenceLimit / 2) {
            if (!mPinging) {
                mPinging = true;
                mWs.async_ping({}, [self = this->shared_from_this()](beast::error_code) {
                    self->mPinging = false;
                });
            }
        } else {
            wake = mSilenceLimit / 2;
        }
        mSilenceTimer.at(mLastHeard + wake, whileAlive(this->shared_from_this(),
                                                       [](Session& self) { self.watchSilence(); }));
    }

    void finish(bool dropped) {
        if (mFinished) {
            return;
        }
        mFinished = true;
        mHandshakeTimer.cancel();
        mSilenceTimer.cancel();
        mGreetingTimer.cancel();
        mWriteTimer.cancel();
        mCloseTimer.cancel();
        if (mId != 0) {
            if (dropped && !mClosing) {
                mServer.relay.dropped(mId, "the connection dropped", mServer.now(), false);
                mServer.watchResumes();
            } else {
                mServer.relay.closed(mId);
            }
            mServer.publish();
        }
    }

    Server::Impl& mServer;
    static constexpr std::size_t kMaxHeader = 10;
    static constexpr std::size_t kKeptFrames = 64;
    static constexpr std::size_t kTrimBytes = 256 * 1024;

    websocket::stream<WriteGate<Stream>> mWs;
    beast::flat_buffer mIn;
    std::vector<Frame> mQueue;
    std::vector<Frame> mSending;  // the frames of the write in flight
    std::vector<unsigned char> mHeaders;
    std::vector<net::const_buffer> mBuffers;
    std::size_t mQueuedBytes = 0;
    ClockTimer mHandshakeTimer;
    ClockTimer mSilenceTimer;
    ClockTimer mGreetingTimer;
    ClockTimer mWriteTimer;
    ClockTimer mCloseTimer;
    double mLastHeard = 0;
    double mWriteStarted = 0;
    double mSilenceLimit = 10.0;
    std::string mCloseReason;
    ConnectionId mId = 0;
    bool mOpened = false;
    bool mWriting = false;
    bool mClosing = false;
    bool mCloseSent = false;
    bool mDropping = false;
    bool mWriteWatched = false;  // the write timer is set
    bool mPinging = false;
    bool mFinished = false;
};

using PlainSession = Session<beast::tcp_stream>;
using TlsSession = Session<beast::ssl_stream<beast::tcp_stream>>;

// One request on the status port: read the request head (or give up after a moment),
// answer with the figures as plain text, close.
class AdminSession : public std::enable_shared_from_this<AdminSession> {
public:
    AdminSession(Server::Impl& server, tcp::socket socket)
        : mServer(server), mSocket(std::move(socket)), mTimer(mSocket.get_executor()), mIn(4096) {}

    void run() {
        mTimer.expires_after(std::chrono::seconds(2));
        mTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) {
                beast::error_code ignored;
                self->mSocket.cancel(ignored);
            }
        });
        net::async_read_until(mSocket, mIn, "\r\n\r\n",
                              [self = shared_from_this()](beast::error_code, std::size_t) {
                                  self->mTimer.cancel();
                                  self->answer();
                              });
    }

private:
    void answer() {
        const std::string body = mServer.statusText();
        mOut = std::string("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: ")
                   .append(std::to_string(body.size()))
                   .append("\r\nConnection: close\r\n\r\n")
                   .append(body);
        net::async_write(mSocket, net::buffer(mOut),
                         [self = shared_from_this()](beast::error_code, std::size_t) {
                             beast::error_code ignored;
                             self->mSocket.shutdown(tcp::socket::shutdown_both, ignored);
                             self->mSocket.close(ignored);
                         });
    }

    Server::Impl& mServer;
    tcp::socket mSocket;
    net::steady_timer mTimer;
    net::streambuf mIn;
    std::string mOut;
};

}  // namespace

void Server::Impl::bind(tcp::acceptor& target, const std::string& host, std::uint16_t port) {
    beast::error_code ec;
    const auto address = net::ip::make_address(host, ec);
    if (ec) {
        throw std::runtime_error(std::string("not an IP address: ").append(host));
    }
    const tcp::endpoint endpoint(address, port);
    target.open(endpoint.protocol(), ec);
    if (!ec) {
        target.set_option(net::socket_base::reuse_address(true), ec);
    }
    if (!ec) {
        target.bind(endpoint, ec);
    }
    if (!ec) {
        target.listen(net::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        throw std::runtime_error(std::string("cannot listen on ")
                                     .append(host)
                                     .append(":")
                                     .append(std::to_string(port))
                                     .append(": ")
                                     .append(ec.message()));
    }
}

void Server::Impl::accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (stopping || ec == net::error::operation_aborted) {
                return;
            }
            ++frames.acceptFailures;
            ++acceptFailing;
            const std::string line = std::string("accept failed: ").append(ec.message());
            logOften(line, line);
            publish();
            if (ec == net::error::connection_aborted) {
                accept();  // that one connection is gone; the next may be fine
            } else {
                // Out of files, say: wait a moment rather than spin, and try again by itself.
                acceptRetry.after(kAcceptBackoff, [this] { accept(); });
            }
            return;
        }
        if (acceptFailing > 0) {
            logLine(std::string("accepting again after ")
                        .append(std::to_string(acceptFailing))
                        .append(" failed accepts"));
            acceptFailing = 0;
        }
        socket.set_option(tcp::no_delay(true), ec);
        if (tls) {
            std::make_shared<TlsSession>(*this, std::move(socket), *tls)->run();
        } else {
            std::make_shared<PlainSession>(*this, std::move(socket))->run();
        }
        accept();
    });
}

void Server::Impl::acceptAdmin() {
    adminAcceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (!stopping && ec != net::error::operation_aborted) {
                acceptAdmin();
            }
            return;
        }
        std::make_shared<AdminSession>(*this, std::move(socket))->run();
        acceptAdmin();
    });
}

void Server::Impl::shutdown(const std::string& reason) {
    if (stopping) {
        return;
    }
    stopping = true;
    resumeTimer.cancel();
    logLine(std::string("stopping: ")
                .append(reason)
                .append("; closing ")
                .append(std::to_string(sessions.size()))
                .append(" connections"));
    beast::error_code ignored;
    acceptor.close(ignored);
    adminAcceptor.close(ignored);
    acceptRetry.cancel();
    relay.closeAll(reason);
    for (SessionBase* session : std::vector<SessionBase*>(sessions.begin(), sessions.end())) {
        if (!session->opened()) {
            session->abort();
        }
    }
    publish();
    if (sessions.empty()) {
        work.reset();
        tick.cancel();
        return;
    }
    // Peers that never answer the close do not hold the stop for long.
    stopDeadline.emplace(io, std::chrono::seconds(3));
    stopDeadline->async_wait([this](beast::error_code ec) {
        if (!ec) {
            for (SessionBase* session :
                 std::vector<SessionBase*>(sessions.begin(), sessions.end())) {
                session->abort();
            }
        }
    });
}

Server::Server(ServerSettings settings, LogSink log)
    : mImpl(std::make_unique<Impl>(std::move(settings), std::move(log))) {}

Server::~Server() = default;

void Server::start() {
    Impl& impl = *mImpl;
    const ServerSettings& settings = impl.settings;
    if (!settings.tlsCertificate.empty() || !settings.tlsKey.empty()) {
        impl.tls.emplace(ssl::context::tls_server);
        beast::error_code ec;
        impl.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                                  ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                                  ssl::context::no_tlsv1_1,
                              ec);
        impl.tls->use_certificate_chain_file(settings.tlsCertificate, ec);
        if (!ec) {
            impl.tls->use_private_key_file(settings.tlsKey, ssl::context::pem, ec);
        }
        if (ec) {
            throw std::runtime_error(
                std::string("cannot load the TLS certificate and key: ").append(ec.message()));
        }
    }
    impl.bind(impl.acceptor, settings.listenHost, settings.listenPort);
    if (settings.admin) {
        impl.bind(impl.adminAcceptor, settings.adminHost, settings.adminPort);
        impl.acceptAdmin();
    }
    impl.accept();
    impl.logLine(std::string("listening on ")
                     .append(settings.listenHost)
                     .append(":")
                     .append(std::to_string(port()))
                     .append(impl.tls ? " (TLS)" : ""));
    if (settings.admin) {
        impl.logLine(std::string("status on ")
                         .append(settings.adminHost)
                         .append(":")
                         .append(std::to_string(adminPort())));
    }
}

std::uint16_t Server::port() const {
    beast::error_code ec;
    const auto endpoint = mImpl->acceptor.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

std::uint16_t Server::adminPort() const {
    beast::error_code ec;
    const auto endpoint = mImpl->adminAcceptor.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

void Server::run() {
    mImpl->io.run();
    mImpl->logLine("stopped");
}

void Server::stop(std::string reason) {
    net::post(mImpl->io,
              [impl = mImpl.get(), reason = std::move(reason)] { impl->shutdown(reason); });
}

RelayStats Server::stats() const {
    const std::lock_guard lock(mImpl->statsMutex);
    return mImpl->published;
}

FrameCounts Server::frames() const {
    const std::lock_guard lock(mImpl->statsMutex);
    return mImpl->publishedFrames;
}

std::string Server::statusText() const {
    return mImpl->statusText();
}

std::string Server::Impl::statusText() const {
    RelayStats s;
    FrameCounts f;
    {
        const std::lock_guard lock(statsMutex);
        s = published;
        f = publishedFrames;
    }
    std::ostringstream out;
    out << "connections=" << s.connections << "\nrooms=" << s.rooms << "\nmembers=" << s.members
        << "\ncalls_relayed=" << s.callsRelayed << "\ncalls_refused=" << s.callsRefused
        << "\nrss_kb=" << residentKilobytes() << "\nnamed_refused=" << s.namedRefused
        << "\naccept_failures=" << f.acceptFailures << "\naway_members=" << s.awayMembers
        << "\nresumes=" << s.resumes << "\n";
    return out.str();
}

std::uint64_t raiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit.rlim_cur;
}

}  // namespace kaz::server
