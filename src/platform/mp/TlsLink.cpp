// WireLink's connections over TLS: the trusted certificates, then the connection.
#include <boost/beast/websocket/ssl.hpp>

#include "platform/mp/LinkStream.h"

namespace kaz::link {

std::shared_ptr<WireLink::State> makeTlsLink(IoLoop& loop, const WireLink::Handlers& handlers,
                                             const LinkSettings& settings, std::string& error) {
    ssl::context context(ssl::context::tls_client);
    beast::error_code ec;
    // With SSL 2, SSL 3, TLS 1.0 and TLS 1.1 ruled out, a handshake can settle on nothing older
    // than TLS 1.2.
    context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                            ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                            ssl::context::no_tlsv1_1,
                        ec);
    // A given file is loaded instead of the system's certificates, not in addition to them.
    if (settings.tlsCaFile.empty()) {
        context.set_default_verify_paths(ec);
    } else {
        context.load_verify_file(settings.tlsCaFile, ec);
    }
    // The null return together with the filled error is what makes WireLink::open report the cause
    // through `closed`.
    if (ec) {
        error = std::string("TLS: cannot load the trusted certificates: ").append(ec.message());
        return nullptr;
    }
    return std::make_shared<Link<TlsStream>>(loop, handlers, settings, std::move(context));
}

}  // namespace kaz::link
