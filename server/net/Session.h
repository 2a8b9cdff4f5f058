// The server's side of one WebSocket connection, over a plain or a TLS stream. Each stream
// is built in its own file (PlainSession.cpp, TlsSession.cpp): the WebSocket library's
// templates are the heavy part of the server's build.
//
// A connection begins with an HTTP request. An upgrade whose Origin the server accepts
// becomes the WebSocket; any other request is answered from the browser build's files
// (WebFiles.h), and the connection may ask again while it keeps within the handshake's
// time for each request.
#pragma once

#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "net/ServerImpl.h"
#include "net/WebFiles.h"
#include "platform/mp/OneKindStream.h"

namespace kaz::server {

namespace websocket = beast::websocket;
namespace http = beast::http;

inline std::string_view textOf(beast::string_view text) {
    return {text.data(), text.size()};
}

// The longest request head a connection may send, upgrade or not.
inline constexpr std::size_t kMaxRequestHead = 16 * 1024;

// A close reason fits a control frame.
inline std::string closeText(std::string_view reason) {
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
    // A write is under way or waiting: nothing else may write to the socket now.
    [[nodiscard]] bool busy() const noexcept { return mBusy; }

    template <class Buffers, class Handler>
    auto async_read_some(const Buffers& buffers, Handler&& handler) {
        return mNext.async_read_some(buffers, std::forward<Handler>(handler));
    }

    // Writes all of the buffers (a short write would let another write into the frame).
    template <class Buffers, class Handler>
    auto async_write_some(const Buffers& buffers, Handler&& handler) {
        return net::async_initiate<Handler, void(beast::error_code, std::size_t)>(
            [this](auto&& ready, const Buffers& data) {
                Write write{bufferList<net::const_buffer>(data),
                            IoCompletion::wrap(std::forward<decltype(ready)>(ready))};
                if (mBusy) {
                    mWaiting.push_back(std::move(write));
                } else {
                    begin(std::move(write));
                }
            },
            handler, buffers);
    }

private:
    // A write asked for: the buffers (the caller's memory, which stays until the write
    // ends) and its completion.
    struct Write {
        std::vector<net::const_buffer> buffers;
        IoCompletion done;
    };

    void begin(Write write) {
        mBusy = true;
        net::async_write(mNext, write.buffers,
                         [this, done = std::move(write.done)](beast::error_code ec,
                                                              std::size_t written) mutable {
                             mBusy = false;
                             if (!mWaiting.empty()) {
                                 Write next = std::move(mWaiting.front());
                                 mWaiting.pop_front();
                                 begin(std::move(next));
                             }
                             done(ec, written);
                         });
    }

    Next mNext;
    bool mBusy = false;
    std::deque<Write> mWaiting;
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
inline std::size_t binaryFrameHeader(std::size_t payload, unsigned char* out) {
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
    // What fails here is logged, not thrown; the server forgets the session either way.
    ~Session() override {
        try {
            const std::size_t unsent = mQueue.size() + mSending.size();
            if (unsent > 0 && !mServer.destroying) {
                mServer.discarded(mQueue, mQueuedAt);
                mServer.discarded(mSending, mSendingAt);
                mServer.publish();
            }
        } catch (const std::exception& error) {
            mServer.logFailure("counting a closed connection's frames", error);
        }
        try {
            mServer.sessionEnded(this);
        } catch (const std::exception& error) {
            mServer.logFailure("forgetting a closed connection", error);
        }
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
                    self->readRequest();
                });
        } else {
            readRequest();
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
        mQueuedAt.push_back({mServer.eventStart(), mServer.callQueued(frame)});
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
            mServer.flushSoon(this->shared_from_this());
        }
    }

    void flush() override { write(); }

    void close(std::string_view reason) override {
        if (mClosing) {
            return;
        }
        mClosing = true;
        mCloseReason = closeText(reason);
        if (!mServer.stopping) {
            // A connection refused as it opens has no number yet.
            std::vector<LogField> fields;
            if (mId != 0) {
                fields.push_back({"connection", std::to_string(mId), true});
            }
            if (const std::string address = peerAddress(); !address.empty()) {
                fields.push_back({"address", address});
            }
            mServer.logOften(LogLevel::info,
                             std::string("closing connection: ").append(mCloseReason),
                             mId != 0 ? std::string("closing connection ")
                                            .append(std::to_string(mId))
                                            .append(": ")
                                            .append(mCloseReason)
                                      : std::string("closing connection: ").append(mCloseReason),
                             std::move(fields));
        }
        if (mDropping) {
            return;  // no close handshake for a peer that does not read
        }
        if (!mWriting) {
            sendClose();
        }
    }

    void closeGoingAway(std::string_view reason) override {
        mGoingAway = !mClosing;
        close(reason);
    }

    void setSilenceLimit(double seconds) override {
        mSilenceLimit = seconds;
        watchSilence();
    }

private:
    static constexpr bool kTls = std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>;

    // What the connection holds while it speaks HTTP, gone once it is a WebSocket.
    struct HttpState {
        beast::flat_buffer in;
        std::optional<http::request_parser<http::empty_body>> request;
        WebReply reply;
        std::vector<net::const_buffer> out;
        std::vector<char> drain;
    };

    void readRequest() {
        if (!mHttp) {
            mHttp = std::make_unique<HttpState>();
        }
        mHttp->request.emplace();
        mHttp->request->header_limit(kMaxRequestHead);
        http::async_read_header(mWs.next_layer(), mHttp->in, *mHttp->request,
                                [self = this->shared_from_this()](
                                    beast::error_code ec, std::size_t) { self->onRequest(ec); });
    }

    void onRequest(beast::error_code ec) {
        if (ec) {
            // A head that is not HTTP, or too long, is answered once and the connection
            // closed; one that ends or times out is just closed.
            if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
                ec != http::error::end_of_stream && ec != http::error::partial_message) {
                reply(errorReply(ec == http::error::header_limit ? 431 : 400, true));
            } else {
                abort();
            }
            return;
        }
        const auto& request = mHttp->request->get();
        if (websocket::is_upgrade(request)) {
            const auto origin = request.find(http::field::origin);
            if (origin != request.end() &&
                !originAllowed(textOf(origin->value()), textOf(request[http::field::host]), kTls,
                               mServer.settings.allowedOrigins)) {
                mServer.logOften("refused origin",
                                 std::string("refused a WebSocket upgrade from origin ")
                                     .append(printable(textOf(origin->value())))
                                     .append(" (not this server's page nor an allowed origin)"));
                reply(errorReply(403, true));
                return;
            }
            acceptWebSocket();
            return;
        }
        WebRequest asked;
        asked.method = textOf(request.method_string());
        asked.target = textOf(request.target());
        asked.acceptEncoding = textOf(request[http::field::accept_encoding]);
        asked.ifNoneMatch = textOf(request[http::field::if_none_match]);
        asked.keepAlive = request.keep_alive();
        asked.hasBody =
            mHttp->request->chunked() || mHttp->request->content_length().value_or(0) > 0;
        reply(mServer.web.answer(asked));
    }

    void reply(WebReply&& answer) {
        HttpState& http = *mHttp;
        http.reply = std::move(answer);
        http.out.clear();
        http.out.emplace_back(http.reply.head.data(), http.reply.head.size());
        if (http.reply.body) {
            http.out.emplace_back(http.reply.body->data(), http.reply.body->size());
        }
        mWs.next_layer().async_write_some(
            http.out, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) {
                    self->abort();
                    return;
                }
                if (self->mHttp->reply.close || self->mServer.stopping) {
                    self->closeAfterReply();
                    return;
                }
                self->mHttp->reply = {};
                // The next request has as long as the first had.
                self->mHandshakeTimer.after(
                    self->mServer.settings.limits.handshakeTimeout,
                    whileAlive(self, [](Session& session) { session.abort(); }));
                self->readRequest();
            });
    }

    // Ends the sending side and reads what the client still sends until it closes (or
    // the handshake's time runs out), so that the answer is not lost to a reset.
    void closeAfterReply() {
        beast::error_code ignored;
        beast::get_lowest_layer(mWs).socket().shutdown(tcp::socket::shutdown_send, ignored);
        mHandshakeTimer.after(
            mServer.settings.limits.handshakeTimeout,
            whileAlive(this->shared_from_this(), [](Session& self) { self.abort(); }));
        mHttp->drain.resize(1024);
        drain();
    }
    void drain() {
        beast::get_lowest_layer(mWs).socket().async_read_some(
            net::buffer(mHttp->drain),
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) {
                    self->abort();
                    return;
                }
                self->drain();
            });
    }

    void acceptWebSocket() {
        const Limits& limits = mServer.settings.limits;
        mWs.read_message_max(clientMessageBytes(limits));
        mWs.binary(true);
        mWs.auto_fragment(false);
        mWs.async_accept(mHttp->request->get(),
                         [self = this->shared_from_this()](beast::error_code ec) {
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
        mHttp.reset();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = toDuration(limits.handshakeTimeout);  // also the closing
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        mWs.set_option(timeouts);
        mWs.control_callback([this](websocket::frame_type, beast::string_view) { heard(); });
        mOpened = true;
        if (mServer.stopping) {
            mClosing = true;
            mGoingAway = true;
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
        const auto data = mIn.cdata();
        const std::string_view message(static_cast<const char*>(data.data()), data.size());
        mServer.beginEvent(mWs.got_binary() ? message : std::string_view());
        if (!mWs.got_binary()) {
            mServer.relay.fail(mId, "text_frame", "only binary frames are spoken here");
        } else {
            mServer.relay.receive(mId, message, mServer.now());
        }
        mIn.consume(mIn.size());
        mServer.endEvent();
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
        mSendingAt.swap(mQueuedAt);
        mHeaders.resize(mSending.size() * kMaxHeader);
        mBuffers.clear();
        for (std::size_t i = 0; i < mSending.size(); ++i) {
            unsigned char* header = mHeaders.data() + i * kMaxHeader;
            mBuffers.emplace_back(header, binaryFrameHeader(mSending[i]->size(), header));
            mBuffers.emplace_back(mSending[i]->data(), mSending[i]->size());
        }
        if constexpr (!kTls) {
            // Most writes go whole into the socket's buffer at once: written here, they
            // need no operation of the loop, no completion and no write timer. What does
            // not fit follows the usual way.
            if (!mWs.next_layer().busy()) {
                const std::optional<beast::error_code> failed = writeNow();
                if (failed) {
                    onWrite(*failed);
                    return;
                }
            }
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

    // Writes as much of mBuffers as the socket takes now, without waiting, and drops what
    // was written from them; gives the write's end (success or the error) once all went, or
    // nothing while some are left.
    std::optional<beast::error_code> writeNow() {
        // One list for every connection of the thread: a system call's worth of buffers.
        thread_local std::array<iovec, kMaxIov> iov{};
        const int fd = beast::get_lowest_layer(mWs).socket().native_handle();
        std::size_t next = 0;
        while (next < mBuffers.size()) {
            std::size_t count = std::min<std::size_t>(mBuffers.size() - next, kMaxIov);
            for (std::size_t i = 0; i < count; ++i) {
                iov[i].iov_base = const_cast<void*>(mBuffers[next + i].data());
                iov[i].iov_len = mBuffers[next + i].size();
            }
            msghdr message{};
            message.msg_iov = iov.data();
            message.msg_iovlen = count;
            const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0) {
                if (errno == EINTR) {
                    continue;
                }
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    break;
                }
                return beast::error_code(errno, boost::system::system_category());
            }
            // Past the buffers written whole, into the one written in part.
            auto left = static_cast<std::size_t>(sent);
            while (next < mBuffers.size() && left >= mBuffers[next].size()) {
                left -= mBuffers[next].size();
                ++next;
            }
            if (left > 0) {
                mBuffers[next] += left;
                break;  // the socket's buffer is full
            }
        }
        mBuffers.erase(mBuffers.begin(), mBuffers.begin() + static_cast<std::ptrdiff_t>(next));
        if (mBuffers.empty()) {
            return beast::error_code{};
        }
        return std::nullopt;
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
            mServer.discarded(mSending, mSendingAt);
        }
        for (const Frame& frame : mSending) {
            mQueuedBytes -= frame->size();
        }
        if (!ec) {
            mServer.delivered(mSending, mSendingAt);
        }
        mSending.clear();
        mSendingAt.clear();
        if (mSending.capacity() > kKeptFrames) {
            // A burst does not keep its memory.
            mSending = {};
            mSendingAt = {};
            mHeaders = {};
            mBuffers = {};
        }
        if (ec) {
            mServer.discarded(mQueue, mQueuedAt);
            mQueue.clear();
            mQueuedAt.clear();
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
        mServer.discarded(mQueue, mQueuedAt);
        const std::size_t freed = mQueuedBytes;
        for (const Frame& frame : mQueue) {
            mQueuedBytes -= frame->size();
        }
        mQueue = {};
        mQueuedAt = {};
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
        mWs.async_close(websocket::close_reason(mGoingAway ? websocket::close_code::going_away
                                                           : websocket::close_code::policy_error,
                                                mCloseReason),
                        [self = this->shared_from_this()](beast::error_code) {});
    }

    void heard() { mLastHeard = mServer.now(); }

    // Pings a quiet peer at half its silence limit and lets it go at the limit.
    void watchSilence() {
        if (mClosing) {
            return;
        }
        // The moments are compared as the timers compare them (due at or after): a quiet
        // time worked out as a difference can fall short of the limit by a rounding while
        // its moment is already due, and the timer would then run again at once, for ever
        // on a clock that is moved by hand.
        const double now = mServer.now();
        const double gone = mLastHeard + mSilenceLimit;
        if (now >= gone) {
            mServer.relay.dropped(mId, "no answer to pings in time", now, true);
            mServer.watchResumes();
            mServer.publish();
            return;
        }
        double wake = gone;
        if (const double ping = mLastHeard + mSilenceLimit / 2; now >= ping) {
            if (!mPinging) {
                mPinging = true;
                mWs.async_ping({}, [self = this->shared_from_this()](beast::error_code) {
                    self->mPinging = false;
                });
            }
        } else {
            wake = ping;
        }
        mSilenceTimer.at(
            wake, whileAlive(this->shared_from_this(), [](Session& self) { self.watchSilence(); }));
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
    static constexpr std::size_t kMaxIov = 256;  // buffers per system call of writeNow
    static constexpr std::size_t kKeptFrames = 64;
    static constexpr std::size_t kTrimBytes = 256 * 1024;

    websocket::stream<WriteGate<Stream>> mWs;
    std::unique_ptr<HttpState> mHttp;
    beast::flat_buffer mIn;
    std::vector<Frame> mQueue;
    std::vector<Frame> mSending;  // the frames of the write in flight
    // When each queued frame's cause was read (or the frame queued), for the delivery time.
    std::vector<QueuedAt> mQueuedAt;
    std::vector<QueuedAt> mSendingAt;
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
    bool mGoingAway = false;  // the close says the server is going away (1001)
    bool mCloseSent = false;
    bool mDropping = false;
    bool mWriteWatched = false;  // the write timer is set
    bool mPinging = false;
    bool mFinished = false;
};

}  // namespace kaz::server
