// One connection of WireLink over a plain or a TLS stream (PlainLink.cpp, TlsLink.cpp).
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/mp/LinkState.h"
#include "platform/mp/OneKindStream.h"

namespace kaz::link {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

template <class Stream>
struct Link final : WireLink::State, std::enable_shared_from_this<Link<Stream>> {
    using Handlers = WireLink::Handlers;
    static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

    Handlers handlers;
    std::optional<ssl::context> tls;
    tcp::resolver resolver;
    websocket::stream<OneKindStream<Stream>> ws;
    beast::flat_buffer in;
    std::deque<std::string> out;
    std::size_t queued = 0;
    LinkSettings settings;
    std::string host;
    std::string hostHeader;
    std::string path;
    std::string closeReason;
    std::uint16_t peerCloseCode = 0;
    bool opened = false;
    bool writing = false;
    bool closing = false;
    bool closeSent = false;
    // Set by end() and drop(); connected(), handshaken() and the read and write completions check
    // it and stop.
    bool ended = false;

    Link(IoLoop& loop, Handlers h, LinkSettings s, std::optional<ssl::context> context)
        : handlers(std::move(h)),
          tls(std::move(context)),
          resolver(loop.impl().io),
          ws(makeStream(loop, tls)),
          settings(std::move(s)) {}

    // A TLS link needs a context here, since the optional is dereferenced unchecked. The stream is
    // returned as a temporary and so is built directly in `ws`, without a move.
    static websocket::stream<OneKindStream<Stream>> makeStream(IoLoop& loop,
                                                               std::optional<ssl::context>& tls) {
        if constexpr (kTls) {
            return websocket::stream<OneKindStream<Stream>>(loop.impl().io, *tls);
        } else {
            return websocket::stream<OneKindStream<Stream>>(loop.impl().io);
        }
    }

    void end(const std::string& cause) {
        if (ended) {
            return;
        }
        // Set before the handler runs, so a call back into the link from there finds it ended and
        // cannot report a second close.
        ended = true;
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
        const bool wasOpen = opened;
        opened = false;
        if (handlers.closed) {
            // Called through a copy: the handler may call drop(), which clears `handlers` and
            // would destroy the function while it runs.
            auto closed = handlers.closed;
            closed(cause, wasOpen);
        }
    }

    std::string describe(const beast::error_code& ec) {
        if (ec == websocket::error::closed) {
            const auto& reason = ws.reason();
            if (!reason.reason.empty()) {
                return std::string(reason.reason.c_str());
            }
            return "closed by the server";
        }
        if (ec == beast::error::timeout) {
            return "timed out";
        }
        if (ec == websocket::error::message_too_big) {
            return "message too big";
        }
        return ec.message();
    }

    void start(const Url& parsed) override {
        host = parsed.host;
        hostHeader = parsed.host + ":" + parsed.port;
        path = parsed.path;
        // One deadline covers the connect, the TLS handshake and the upgrade; handshaken() lifts
        // it. It starts here, so time spent resolving counts against it.
        beast::get_lowest_layer(ws).expires_after(toDuration(settings.connectTimeout));
        resolver.async_resolve(
            parsed.host, parsed.port,
            [self = this->shared_from_this()](beast::error_code ec,
                                              tcp::resolver::results_type found) {
                if (ec) {
                    self->end(std::string("cannot resolve the server: ").append(ec.message()));
                    return;
                }
                if (!self->settings.localAddress.empty()) {
                    // A socket bound to a local address gets the first endpoint only: connecting
                    // over a list closes the socket before each try, which would lose the binding.
                    self->connectFrom(*found.begin());
                    return;
                }
                beast::get_lowest_layer(self->ws).async_connect(
                    found, [self](beast::error_code connectError, const tcp::endpoint&) {
                        self->connected(connectError);
                    });
            });
    }

    // Connects from the local address the settings give.
    void connectFrom(const tcp::endpoint& to) {
        beast::error_code ec;
        const auto local = net::ip::make_address(settings.localAddress, ec);
        auto& socket = beast::get_lowest_layer(ws).socket();
        if (!ec) {
            // The socket must be open, in the address family of the target, before it can be
            // bound. Each step runs only if the one before it worked, so `ec` keeps the first
            // error.
            socket.open(to.protocol(), ec);
        }
        if (!ec) {
            // Port 0 lets the system choose a free local port.
            socket.bind(tcp::endpoint(local, 0), ec);
        }
        if (ec) {
            end(std::string("cannot leave from ")
                    .append(settings.localAddress)
                    .append(": ")
                    .append(ec.message()));
            return;
        }
        beast::get_lowest_layer(ws).async_connect(
            to, [self = this->shared_from_this()](beast::error_code err) { self->connected(err); });
    }

    void connected(beast::error_code ec) {
        if (ended) {
            return;
        }
        if (ec) {
            end(std::string("cannot reach the server: ").append(describe(ec)));
            return;
        }
        // Without this, small frames could wait for earlier data to be acknowledged before they
        // leave.
        beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), ec);
        if constexpr (kTls) {
            // The server's certificate must be valid for the name the URL gives.
            ws.next_layer().next_layer().set_verify_mode(ssl::verify_peer);
            ws.next_layer().next_layer().set_verify_callback(ssl::host_name_verification(host));
            // The name travels in the client's first handshake message, so it has to be set before
            // the handshake starts, as do the verify settings above.
            if (!SSL_set_tlsext_host_name(ws.next_layer().next_layer().native_handle(),
                                          host.c_str())) {
                end("TLS: cannot set the server name");
                return;
            }
            ws.next_layer().next_layer().async_handshake(
                ssl::stream_base::client, [self = this->shared_from_this()](beast::error_code err) {
                    if (err) {
                        self->end(std::string("TLS handshake failed: ").append(err.message()));
                        return;
                    }
                    self->upgrade();
                });
        } else {
            upgrade();
        }
    }

    void upgrade() {
        ws.read_message_max(settings.maxMessageBytes);
        ws.binary(true);
        // Each queued message goes out as a single WebSocket frame.
        ws.auto_fragment(false);
        ws.async_handshake(
            hostHeader, path,
            [self = this->shared_from_this()](beast::error_code err) { self->handshaken(err); });
    }

    void handshaken(beast::error_code ec) {
        if (ended) {
            return;
        }
        if (ec) {
            end(std::string("WebSocket handshake failed: ").append(describe(ec)));
            return;
        }
        // From here on the WebSocket's own timeouts watch the connection; the connect deadline
        // left running would cut a healthy link.
        beast::get_lowest_layer(ws).expires_never();
        applyTimeouts();
        opened = true;
        read();
        // Frames given to send() before the link was open go first, ahead of what the opened
        // handler sends.
        if (!out.empty() && !writing) {
            write();
        }
        if (handlers.opened) {
            auto openedHandler = handlers.opened;
            openedHandler();
        }
    }

    void applyTimeouts() {
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = toDuration(settings.connectTimeout);
        // Zero or less turns the idle timeout and the pings off. With 12 seconds, Beast pings
        // after about 6 seconds of silence and fails the connection at 12.
        timeouts.idle_timeout = settings.silenceTimeout > 0 ? toDuration(settings.silenceTimeout)
                                                            : websocket::stream_base::none();
        timeouts.keep_alive_pings = settings.silenceTimeout > 0;
        ws.set_option(timeouts);
    }

    void read() {
        ws.async_read(in, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (self->ended) {
                return;
            }
            if (ec) {
                if (ec == websocket::error::closed) {
                    self->peerCloseCode = static_cast<std::uint16_t>(self->ws.reason().code);
                }
                self->end(self->closing && ec == websocket::error::closed ? self->closeReason
                                                                          : self->describe(ec));
                return;
            }
            const auto data = self->in.cdata();
            if (self->handlers.message && !self->closing) {
                auto message = self->handlers.message;
                message(std::string_view(static_cast<const char*>(data.data()), data.size()));
            }
            self->in.consume(self->in.size());
            if (!self->ended) {
                self->read();
            }
        });
    }

    void write() {
        writing = true;
        ws.async_write(net::buffer(out.front()),
                       [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                           self->writing = false;
                           // Done before the checks below, so the count stays right on an ended
                           // link too.
                           self->queued -= self->out.front().size();
                           self->out.pop_front();
                           if (self->ended) {
                               return;
                           }
                           if (ec) {
                               self->end(self->describe(ec));
                               return;
                           }
                           if (!self->out.empty()) {
                               self->write();
                           } else if (self->closing) {
                               // The queue has run dry after close(): frames accepted before it
                               // have gone out ahead of the close frame.
                               self->sendClose();
                           }
                       });
    }

    void sendClose() {
        if (closeSent) {
            return;
        }
        closeSent = true;
        ws.async_close(
            websocket::close_reason(websocket::close_code::normal, closeReason),
            [self = this->shared_from_this()](beast::error_code) { self->end(self->closeReason); });
    }

    // WireLink::State
    void send(std::string frame) override {
        if (ended || closing) {
            return;
        }
        queued += frame.size();
        out.push_back(std::move(frame));
        if (opened && !writing) {
            write();
        }
    }

    void close(const std::string& reason) override {
        if (ended || closing) {
            return;
        }
        closing = true;
        // A WebSocket close frame carries at most 125 bytes, 2 of them the code, so the reason
        // must fit in 123.
        closeReason = reason.substr(0, 120);
        if (!opened) {
            // Posted, so that the closed handler does not run inside the caller's close().
            net::post(ws.get_executor(),
                      [self = this->shared_from_this()] { self->end(self->closeReason); });
            return;
        }
        // With a write in progress, its completion sends the close once the queue is empty.
        if (!writing) {
            sendClose();
        }
    }

    [[nodiscard]] std::uint16_t closeCode() const override { return peerCloseCode; }

    void drop() override {
        // Cleared first, so that completions still to come find nothing to call.
        handlers = {};
        ended = true;
        resolver.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
    }

    void setSilenceTimeout(double seconds) override {
        // Before the link is open the value is only stored; handshaken() applies it.
        settings.silenceTimeout = seconds;
        if (opened) {
            applyTimeouts();
        }
    }

    [[nodiscard]] bool isOpen() const override { return opened && !closing; }
    [[nodiscard]] std::size_t queuedBytes() const override { return queued; }
};

}  // namespace kaz::link
