// The server's connections over plain TCP.
#include "net/Session.h"

namespace kaz::server {

void startPlainSession(Server::Impl& server, tcp::socket socket) {
    std::make_shared<Session<beast::tcp_stream>>(server, std::move(socket))->run();
}

}  // namespace kaz::server
