// The server's connections over TLS.
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "net/Session.h"

namespace kaz::server {

void startTlsSession(Server::Impl& server, tcp::socket socket, ssl::context& tls) {
    std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(server, std::move(socket), tls)
        ->run();
}

}  // namespace kaz::server
