// What the parts of WireLink share: the loop's I/O context, a parsed URL, the interface of
// a connection whichever stream it runs on, and the two that make one (PlainLink.cpp,
// TlsLink.cpp: the WebSocket library's templates are built once per stream, each in its own
// file). Only the files of the link include it.
#pragma once

// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <utility>
//
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/mp/WireLink.h"

namespace kaz {

struct IoLoop::Impl {
    boost::asio::io_context io{1};
};

namespace link {

inline std::chrono::steady_clock::duration toDuration(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

struct Url {
    bool tls = false;
    std::string host;
    std::string port;
    std::string path;
};

}  // namespace link

// What WireLink needs of a connection, whichever stream it runs on.
struct WireLink::State {
    virtual ~State() = default;
    // Resolves, connects and shakes hands with the server the URL names; once.
    virtual void start(const link::Url& url) = 0;
    virtual void send(std::string frame) = 0;
    virtual void close(const std::string& reason) = 0;
    virtual void drop() = 0;  // at once, no handler after
    virtual void setSilenceTimeout(double seconds) = 0;
    [[nodiscard]] virtual bool isOpen() const = 0;
    [[nodiscard]] virtual std::size_t queuedBytes() const = 0;
    // The code of the close frame the server sent; 0 when none came.
    [[nodiscard]] virtual std::uint16_t closeCode() const { return 0; }
};

namespace link {

// A connection over plain TCP, not started.
std::shared_ptr<WireLink::State> makePlainLink(IoLoop& loop, const WireLink::Handlers& handlers,
                                               const LinkSettings& settings);
// A connection over TLS, not started; none, with `error` set, when the trusted certificates
// cannot be loaded.
std::shared_ptr<WireLink::State> makeTlsLink(IoLoop& loop, const WireLink::Handlers& handlers,
                                             const LinkSettings& settings, std::string& error);

}  // namespace link
}  // namespace kaz
