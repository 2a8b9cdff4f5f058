// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <utility>
//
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

#include "net/Server.h"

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

double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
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
                        std::make_unique<Waiting<Buffers, Ready>>(*this, data, std::move(ready)));
                } else {
                    begin(data, std::move(ready));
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
    net::io_context io{1};
    tcp::acceptor acceptor{io};
    tcp::acceptor adminAcceptor{io};
    std::optional<ssl::context> tls;
    LocalRoomDirectory directory;
    Relay relay;
    SteadyClock::time_point epoch = SteadyClock::now();
    std::unordered_set<SessionBase*> sessions;
    bool stopping = false;
    bool destroying = false;
    std::optional<net::steady_timer> stopDeadline;
    net::steady_timer resumeTimer{io};  // away members past the resume window leave
    net::executor_work_guard<net::io_context::executor_type> work{io.get_executor()};

    mutable std::mutex statsMutex;
    RelayStats published;
    FrameCounts frames;  // counted on the I/O thread
    FrameCounts publishedFrames;

    Impl(ServerSettings s, LogSink l)
        : settings(std::move(s)),
          log(std::move(l)),
          relay(settings.limits, directory, KAZ_VERSION) {}

    // Ends what is left (a server that never ran, or was not stopped) while the relay
    // and the session list still exist.
    ~Impl() {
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
    [[nodiscard]] double now() const { return secondsSince(epoch); }
    void publish() {
        const RelayStats current = relay.stats();
        const std::lock_guard lock(statsMutex);
        published = current;
        publishedFrames = frames;
    }

    void watchResumes() {
        const double every = std::clamp(settings.limits.resumeWindow / 4.0, 0.01, 0.25);
        resumeTimer.expires_after(toDuration(every));
        resumeTimer.async_wait([this](beast::error_code ec) {
            if (ec || stopping) {
                return;
            }
            relay.tick(now());
            publish();
            watchResumes();
        });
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
        if (stopping && sessions.empty()) {
            work.reset();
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
          mSilenceTimer(mWs.get_executor()),
          mGreetingTimer(mWs.get_executor()) {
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
        beast::get_lowest_layer(mWs).expires_after(toDuration(limits.handshakeTimeout));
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
        if (mClosing) {
            return;
        }
        mQueuedBytes += frame->size();
        mQueue.push_back(std::move(frame));
        ++mServer.frames.queued;
        if (mQueuedBytes > mServer.settings.limits.maxSendQueueBytes) {
            // Never back into the relay from inside one of its calls.
            net::post(mWs.get_executor(), [self = this->shared_from_this()] {
                self->mServer.relay.fail(self->mId, "too_slow",
                                         "the connection does not keep up with its messages");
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
        if (mServer.stopping == false) {
            mServer.logLine(std::string("closing connection ")
                                .append(std::to_string(mId))
                                .append(": ")
                                .append(mCloseReason));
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
        mWs.read_message_max(limits.maxMessageBytes);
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

    void onAccepted() {
        const Limits& limits = mServer.settings.limits;
        beast::get_lowest_layer(mWs).expires_never();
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
        mId = mServer.relay.open(*this);
        mServer.publish();
        heard();
        mSilenceLimit = limits.pingTimeout;
        watchSilence();
        mGreetingTimer.expires_after(toDuration(limits.greetingTimeout));
        mGreetingTimer.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (!ec && !self->mServer.relay.greeted(self->mId)) {
                self->mServer.relay.fail(self->mId, "greeting_timeout",
                                         "no version greeting in time");
                self->mServer.publish();
            }
        });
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
        if (mQueue.empty() || mCloseSent) {
            mWriting = false;
            if (mClosing) {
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
        mWs.next_layer().async_write_some(
            mBuffers, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                self->onWrite(ec);
            });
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

    void sendClose() {
        if (mCloseSent) {
            return;
        }
        mCloseSent = true;
        mSilenceTimer.cancel();
        mGreetingTimer.cancel();
        mWs.async_close(websocket::close_reason(websocket::close_code::policy_error, mCloseReason),
                        [self = this->shared_from_this()](beast::error_code) {});
    }

    void heard() { mLastHeard = SteadyClock::now(); }

    // Pings a quiet peer at half its silence limit and lets it go at the limit.
    void watchSilence() {
        if (mClosing) {
            return;
        }
        const double quiet = secondsSince(mLastHeard);
        if (quiet >= mSilenceLimit) {
            mServer.relay.dropped(mId, "no answer to pings in time", mServer.now(), true);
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
        mSilenceTimer.expires_at(mLastHeard + toDuration(wake));
        mSilenceTimer.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (!ec) {
                self->watchSilence();
            }
        });
    }

    void finish(bool dropped) {
        if (mFinished) {
            return;
        }
        mFinished = true;
        mSilenceTimer.cancel();
        mGreetingTimer.cancel();
        if (mId != 0) {
            if (dropped && !mClosing) {
                mServer.relay.dropped(mId, "the connection dropped", mServer.now(), false);
            } else {
                mServer.relay.closed(mId);
            }
            mServer.publish();
        }
    }

    Server::Impl& mServer;
    static constexpr std::size_t kMaxHeader = 10;
    static constexpr std::size_t kKeptFrames = 64;

    websocket::stream<WriteGate<Stream>> mWs;
    beast::flat_buffer mIn;
    std::vector<Frame> mQueue;
    std::vector<Frame> mSending;  // the frames of the write in flight
    std::vector<unsigned char> mHeaders;
    std::vector<net::const_buffer> mBuffers;
    std::size_t mQueuedBytes = 0;
    net::steady_timer mSilenceTimer;
    net::steady_timer mGreetingTimer;
    SteadyClock::time_point mLastHeard = SteadyClock::now();
    double mSilenceLimit = 10.0;
    std::string mCloseReason;
    ConnectionId mId = 0;
    bool mOpened = false;
    bool mWriting = false;
    bool mClosing = false;
    bool mCloseSent = false;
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
            if (!stopping && ec != net::error::operation_aborted) {
                logLine(std::string("accept failed: ").append(ec.message()));
                accept();  // e.g. out of files for a moment: keep serving the others
            }
            return;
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
    relay.closeAll(reason);
    for (SessionBase* session : std::vector<SessionBase*>(sessions.begin(), sessions.end())) {
        if (!session->opened()) {
            session->abort();
        }
    }
    publish();
    if (sessions.empty()) {
        work.reset();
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
    impl.watchResumes();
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
    {
        const std::lock_guard lock(statsMutex);
        s = published;
    }
    std::ostringstream out;
    out << "connections=" << s.connections << "\nrooms=" << s.rooms << "\nmembers=" << s.members
        << "\ncalls_relayed=" << s.callsRelayed << "\ncalls_refused=" << s.callsRefused
        << "\nrss_kb=" << residentKilobytes() << "\naway_members=" << s.awayMembers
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
