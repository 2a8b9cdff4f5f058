// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <utility>
//
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>

#include "platform/mp/WireLink.h"

namespace kaz {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

struct IoLoop::Impl {
    net::io_context io{1};
};

IoLoop::IoLoop() : mImpl(std::make_unique<Impl>()) {}
IoLoop::~IoLoop() = default;

std::size_t IoLoop::poll() {
    if (mImpl->io.stopped()) {
        mImpl->io.restart();
    }
    return mImpl->io.poll();
}

std::size_t IoLoop::runFor(double seconds) {
    if (mImpl->io.stopped()) {
        mImpl->io.restart();
    }
    return mImpl->io.run_for(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(seconds)));
}

namespace {

std::chrono::steady_clock::duration toDuration(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

struct Url {
    std::string host;
    std::string port;
    std::string path;
};

bool parseUrl(std::string_view url, Url& out) {
    constexpr std::string_view scheme = "ws://";
    if (url.substr(0, scheme.size()) != scheme) {
        return false;
    }
    url.remove_prefix(scheme.size());
    const auto slash = url.find('/');
    const std::string_view authority = url.substr(0, slash);
    out.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == authority.size()) {
        return false;
    }
    std::string_view host = authority.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    out.host = std::string(host);
    out.port = std::string(authority.substr(colon + 1));
    return true;
}

}  // namespace

struct WireLink::State : std::enable_shared_from_this<WireLink::State> {
    Handlers handlers;
    tcp::resolver resolver;
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer in;
    std::deque<std::string> out;
    std::size_t queued = 0;
    LinkSettings settings;
    std::string hostHeader;
    std::string path;
    std::string closeReason;
    bool opened = false;
    bool writing = false;
    bool closing = false;
    bool closeSent = false;
    bool ended = false;

    State(IoLoop& loop, Handlers h)
        : handlers(std::move(h)), resolver(loop.impl().io), ws(loop.impl().io) {}

    void end(const std::string& cause) {
        if (ended) {
            return;
        }
        ended = true;
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
        const bool wasOpen = opened;
        opened = false;
        if (handlers.closed) {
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

    void start(const std::string& url) {
        Url parsed;
        if (!parseUrl(url, parsed)) {
            net::post(ws.get_executor(), [self = shared_from_this(), url] {
                self->end(std::string("not a ws:// URL: ").append(url));
            });
            return;
        }
        hostHeader = parsed.host + ":" + parsed.port;
        path = parsed.path;
        beast::get_lowest_layer(ws).expires_after(toDuration(settings.connectTimeout));
        resolver.async_resolve(
            parsed.host, parsed.port,
            [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type found) {
                if (ec) {
                    self->end(std::string("cannot resolve the server: ").append(ec.message()));
                    return;
                }
                beast::get_lowest_layer(self->ws).async_connect(
                    found, [self](beast::error_code connectError, const tcp::endpoint&) {
                        self->connected(connectError);
                    });
            });
    }

    void connected(beast::error_code ec) {
        if (ended) {
            return;
        }
        if (ec) {
            end(std::string("cannot reach the server: ").append(describe(ec)));
            return;
        }
        beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), ec);
        ws.read_message_max(settings.maxMessageBytes);
        ws.binary(true);
        ws.auto_fragment(false);
        ws.async_handshake(hostHeader, path, [self = shared_from_this()](beast::error_code err) {
            self->handshaken(err);
        });
    }

    void handshaken(beast::error_code ec) {
        if (ended) {
            return;
        }
        if (ec) {
            end(std::string("WebSocket handshake failed: ").append(describe(ec)));
            return;
        }
        beast::get_lowest_layer(ws).expires_never();
        applyTimeouts();
        opened = true;
        read();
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
        timeouts.idle_timeout = settings.silenceTimeout > 0 ? toDuration(settings.silenceTimeout)
                                                            : websocket::stream_base::none();
        timeouts.keep_alive_pings = settings.silenceTimeout > 0;
        ws.set_option(timeouts);
    }

    void read() {
        ws.async_read(in, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (self->ended) {
                return;
            }
            if (ec) {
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
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                           self->writing = false;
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
            [self = shared_from_this()](beast::error_code) { self->end(self->closeReason); });
    }
};

WireLink::WireLink(IoLoop& loop, Handlers handlers)
    : mState(std::make_shared<State>(loop, std::move(handlers))) {}

WireLink::~WireLink() {
    mState->handlers = {};
    mState->ended = true;
    beast::error_code ignored;
    mState->resolver.cancel();
    beast::get_lowest_layer(mState->ws).socket().close(ignored);
}

void WireLink::open(const std::string& url, const LinkSettings& settings) {
    mState->settings = settings;
    mState->start(url);
}

void WireLink::send(std::string frame) {
    State& state = *mState;
    if (state.ended || state.closing) {
        return;
    }
    state.queued += frame.size();
    state.out.push_back(std::move(frame));
    if (state.opened && !state.writing) {
        state.write();
    }
}

void WireLink::close(const std::string& reason) {
    State& state = *mState;
    if (state.ended || state.closing) {
        return;
    }
    state.closing = true;
    state.closeReason = reason.substr(0, 120);
    if (!state.opened) {
        net::post(state.ws.get_executor(), [self = mState] { self->end(self->closeReason); });
        return;
    }
    if (!state.writing) {
        state.sendClose();
    }
}

void WireLink::setSilenceTimeout(double seconds) {
    mState->settings.silenceTimeout = seconds;
    if (mState->opened) {
        mState->applyTimeouts();
    }
}

bool WireLink::isOpen() const {
    return mState->opened && !mState->closing;
}

std::size_t WireLink::queuedBytes() const {
    return mState->queued;
}

}  // namespace kaz
