// WireLink's connections over plain TCP.
#include "platform/mp/LinkStream.h"

namespace kaz::link {

// The last argument is where makeTlsLink passes its TLS context; a plain connection has none,
// hence std::nullopt.
std::shared_ptr<WireLink::State> makePlainLink(IoLoop& loop, const WireLink::Handlers& handlers,
                                               const LinkSettings& settings) {
    return std::make_shared<Link<beast::tcp_stream>>(loop, handlers, settings, std::nullopt);
}

}  // namespace kaz::link
