// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <utility>
//
#include <boost/asio/post.hpp>
#include <chrono>
#include <string_view>

#include "platform/mp/LinkState.h"
#include "platform/mp/WireLink.h"

namespace kaz {

namespace net = boost::asio;

IoLoop::IoLoop() : mImpl(std::make_unique<Impl>()) {}
IoLoop::~IoLoop() = default;

std::size_t IoLoop::poll() {
    // An io_context that has run out of work counts as stopped, and would then return at once
    // without running handlers posted since; restart clears that state.
    if (mImpl->io.stopped()) {
        mImpl->io.restart();
    }
    return mImpl->io.poll();
}

std::size_t IoLoop::runFor(double seconds) {
    if (mImpl->io.stopped()) {
        mImpl->io.restart();
    }
    // run_for comes back before the time is up when no work is left to wait for.
    return mImpl->io.run_for(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(seconds)));
}

std::size_t IoLoop::waitFor(double seconds) {
    if (mImpl->io.stopped()) {
        mImpl->io.restart();
    }
    std::size_t ran = mImpl->io.run_one_for(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(seconds)));
    if (mImpl->io.stopped()) {
        mImpl->io.restart();
    }
    return ran + mImpl->io.poll();
}

namespace {

bool parseUrl(std::string_view url, link::Url& out) {
    constexpr std::string_view plain = "ws://";
    constexpr std::string_view secure = "wss://";
    if (url.substr(0, plain.size()) == plain) {
        url.remove_prefix(plain.size());
    } else if (url.substr(0, secure.size()) == secure) {
        out.tls = true;
        url.remove_prefix(secure.size());
    } else {
        return false;
    }
    const auto slash = url.find('/');
    const std::string_view authority = url.substr(0, slash);
    out.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    // The last colon is the port's, since an IPv6 host has colons of its own. A colon at either
    // end means an empty host or port, and is refused.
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

// A link that could not even start: it fails from the loop, as any link does.
struct FailedLink final : WireLink::State, std::enable_shared_from_this<FailedLink> {
    // The calls do nothing here: WireLink::open posts the `closed` handler itself, and this
    // object's lifetime tells that handler whether the link still exists.
    void start(const link::Url&) override {}
    void send(std::string) override {}
    void close(const std::string&) override {}
    void drop() override {}
    void setSilenceTimeout(double) override {}
    [[nodiscard]] bool isOpen() const override { return false; }
    [[nodiscard]] std::size_t queuedBytes() const override { return 0; }
};

}  // namespace

WireLink::WireLink(IoLoop& loop, Handlers handlers) : mLoop(loop), mHandlers(std::move(handlers)) {}

WireLink::~WireLink() {
    // A shared_ptr may have other holders, so releasing mState need not end the connection; drop
    // is called for that.
    if (mState) {
        mState->drop();
    }
}
void WireLink::open(const std::string& url, const LinkSettings& settings) {
    link::Url parsed;
    // Posting, rather than calling `closed` here, keeps the rule that handlers run inside the
    // loop, so open never calls back into its caller. The handler has its own copy of `closed` and
    // touches nothing of this WireLink. Destroying the WireLink releases the FailedLink, the
    // weak_ptr expires, and the handler does nothing.
    const auto fail = [this](std::string cause) {
        mState = std::make_shared<FailedLink>();
        net::post(mLoop.impl().io, [closed = mHandlers.closed, cause = std::move(cause),
                                    alive = std::weak_ptr<State>(mState)] {
            if (!alive.expired() && closed) {
                closed(cause, false);
            }
        });
    };
    if (!parseUrl(url, parsed)) {
        fail(std::string("not a ws:// or wss:// URL: ").append(url));
        return;
    }
    std::shared_ptr<State> made;
    if (!parsed.tls) {
        made = link::makePlainLink(mLoop, mHandlers, settings);
    } else {
        std::string error;
        made = link::makeTlsLink(mLoop, mHandlers, settings, error);
        if (!made) {
            fail(std::move(error));
            return;
        }
    }
    // mState is set before start, so that calls on this WireLink already reach the new state
    // whatever start sets off.
    mState = made;
    made->start(parsed);
}

void WireLink::send(std::string frame) {
    if (mState) {
        mState->send(std::move(frame));
    }
}

std::uint16_t WireLink::closeCode() const {
    return mState ? mState->closeCode() : 0;
}

void WireLink::close(const std::string& reason) {
    if (mState) {
        mState->close(reason);
    }
}

void WireLink::setSilenceTimeout(double seconds) {
    if (mState) {
        mState->setSilenceTimeout(seconds);
    }
}

bool WireLink::isOpen() const {
    return mState && mState->isOpen();
}

std::size_t WireLink::queuedBytes() const {
    return mState ? mState->queuedBytes() : 0;
}

}  // namespace kaz
