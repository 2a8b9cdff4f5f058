// The multiplayer client's link in the browser's tab: the browser's own WebSocket. The
// browser calls back between frames; each callback is queued on the IoLoop and runs at its
// next poll, so the client sees the same order of events as on the desktop, all inside the
// network step of a frame. The browser answers the server's pings by itself and offers no
// way to send one: a server that falls silent is found by the client's own keep-alives, so
// the link's silence limit has nothing to do here. A connection that does not open within
// the connect limit fails as "timed out".
#include <emscripten/emscripten.h>
#include <emscripten/websocket.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/mp/WireLink.h"

namespace kaz {

struct IoLoop::Impl {
    std::deque<std::function<void()>> ready;
    // Connections waiting to open, checked against their deadline at each poll.
    std::deque<std::weak_ptr<WireLink::State>> opening;
};

IoLoop::IoLoop() : mImpl(std::make_unique<Impl>()) {}
IoLoop::~IoLoop() = default;

struct WireLink::State : std::enable_shared_from_this<WireLink::State> {
    IoLoop::Impl& loop;
    Handlers handlers;
    EMSCRIPTEN_WEBSOCKET_T socket = 0;
    bool opened = false;
    bool ended = false;
    std::uint16_t closeCode = 0;  // of the server's close frame; 0 when none came
    double deadline = 0.0;        // ms on the browser's clock, until the connection opens

    State(IoLoop::Impl& l, Handlers h) : loop(l), handlers(std::move(h)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { release(); }

    void release() {
        if (socket > 0) {
            emscripten_websocket_set_onopen_callback(socket, nullptr, nullptr);
            emscripten_websocket_set_onmessage_callback(socket, nullptr, nullptr);
            emscripten_websocket_set_onerror_callback(socket, nullptr, nullptr);
            emscripten_websocket_set_onclose_callback(socket, nullptr, nullptr);
            emscripten_websocket_close(socket, 1000, "");
            emscripten_websocket_delete(socket);
            socket = 0;
        }
    }

    // Runs `work` at the loop's next poll, unless the link is gone by then.
    void later(std::function<void(State&)> work) {
        loop.ready.emplace_back([alive = weak_from_this(), work = std::move(work)] {
            if (const auto self = alive.lock()) {
                work(*self);
            }
        });
    }

    void end(const std::string& cause) {
        if (ended) {
            return;
        }
        ended = true;
        const bool wasOpen = opened;
        opened = false;
        release();
        if (handlers.closed) {
            auto closed = handlers.closed;
            closed(cause, wasOpen);
        }
    }

    static EM_BOOL onOpen(int /*type*/, const EmscriptenWebSocketOpenEvent* /*event*/, void* user) {
        static_cast<State*>(user)->later([](State& self) {
            if (self.ended) {
                return;
            }
            self.opened = true;
            if (self.handlers.opened) {
                self.handlers.opened();
            }
        });
        return EM_TRUE;
    }

    static EM_BOOL onMessage(int /*type*/, const EmscriptenWebSocketMessageEvent* event,
                             void* user) {
        std::string frame(reinterpret_cast<const char*>(event->data), event->numBytes);
        const bool text = event->isText != 0;
        static_cast<State*>(user)->later([frame = std::move(frame), text](State& self) {
            if (self.ended) {
                return;
            }
            if (text) {
                self.end("the server sent a text frame");
                return;
            }
            if (self.handlers.message) {
                self.handlers.message(frame);
            }
        });
        return EM_TRUE;
    }

    static EM_BOOL onError(int /*type*/, const EmscriptenWebSocketErrorEvent* /*event*/,
                           void* user) {
        // The browser says no more than that: the close event that follows has the code.
        static_cast<State*>(user)->later([](State& self) {
            if (!self.opened) {
                self.end("cannot reach the server");
            }
        });
        return EM_TRUE;
    }

    static EM_BOOL onClose(int /*type*/, const EmscriptenWebSocketCloseEvent* event, void* user) {
        std::string cause = event->reason[0] != '\0' ? std::string(event->reason)
                                                     : std::string("closed by the server");
        if (event->code == 1006) {
            cause = "the connection to the server was lost";
        }
        static_cast<State*>(user)->later(
            [cause = std::move(cause)](State& self) { self.end(cause); });
        return EM_TRUE;
    }
};

std::size_t IoLoop::poll() {
    const double now = emscripten_get_now();
    for (auto it = mImpl->opening.begin(); it != mImpl->opening.end();) {
        const auto link = it->lock();
        if (!link || link->opened || link->ended) {
            it = mImpl->opening.erase(it);
        } else if (now >= link->deadline) {
            it = mImpl->opening.erase(it);
            link->later([](WireLink::State& self) { self.end("timed out"); });
        } else {
            ++it;
        }
    }
    // Handlers that queue more work see it run in this same poll, as on the desktop's loop.
    std::size_t ran = 0;
    while (!mImpl->ready.empty()) {
        auto work = std::move(mImpl->ready.front());
        mImpl->ready.pop_front();
        work();
        ++ran;
    }
    return ran;
}

std::size_t IoLoop::runFor(double /*seconds*/) {
    // A tab cannot wait inside a frame: the browser delivers between frames.
    return poll();
}

std::size_t IoLoop::waitFor(double /*seconds*/) {
    return poll();
}

WireLink::WireLink(IoLoop& loop, Handlers handlers) : mLoop(loop), mHandlers(std::move(handlers)) {}

WireLink::~WireLink() {
    if (mState) {
        mState->ended = true;
        mState->release();
    }
}

void WireLink::open(const std::string& url, const LinkSettings& settings) {
    mState = std::make_shared<State>(mLoop.impl(), mHandlers);
    const bool speaksWebSocket = url.rfind("ws://", 0) == 0 || url.rfind("wss://", 0) == 0;
    if (!speaksWebSocket || emscripten_websocket_is_supported() == EM_FALSE) {
        const std::string cause = speaksWebSocket
                                      ? std::string("this browser has no WebSocket")
                                      : std::string("not a ws:// or wss:// URL: ").append(url);
        mState->later([cause](State& self) { self.end(cause); });
        return;
    }
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    attributes.createOnMainThread = EM_TRUE;
    const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
    if (socket <= 0) {
        mState->later([](State& self) { self.end("the browser refused the connection"); });
        return;
    }
    mState->socket = socket;
    mState->deadline = emscripten_get_now() + settings.connectTimeout * 1000.0;
    mLoop.impl().opening.push_back(mState);
    void* user = mState.get();
    emscripten_websocket_set_onopen_callback(socket, user, &State::onOpen);
    emscripten_websocket_set_onmessage_callback(socket, user, &State::onMessage);
    emscripten_websocket_set_onerror_callback(socket, user, &State::onError);
    emscripten_websocket_set_onclose_callback(socket, user, &State::onClose);
}

void WireLink::send(std::string frame) {
    if (mState && mState->opened && !mState->ended) {
        emscripten_websocket_send_binary(mState->socket, frame.data(),
                                         static_cast<std::uint32_t>(frame.size()));
    }
}

void WireLink::close(const std::string& reason) {
    if (!mState || mState->ended || mState->socket <= 0) {
        return;
    }
    // The close's reason travels in a control frame: at most 123 bytes.
    emscripten_websocket_close(mState->socket, 1000, reason.substr(0, 120).c_str());
}

void WireLink::setSilenceTimeout(double /*seconds*/) {}

std::uint16_t WireLink::closeCode() const {
    return mState ? mState->closeCode : 0;
}

bool WireLink::isOpen() const {
    return mState && mState->opened && !mState->ended;
}

std::size_t WireLink::queuedBytes() const {
    unsigned long long buffered = 0;  // NOLINT(google-runtime-int): the browser's own type
    if (mState && mState->socket > 0) {
        emscripten_websocket_get_buffered_amount(mState->socket, &buffered);
    }
    return static_cast<std::size_t>(buffered);
}

}  // namespace kaz
