// The relay server inside the game: the same server library as kaz-server, serving on a
// thread of its own while the game runs, so that two copies of the game on one machine (or
// friends on one network, with --host) meet with no set-up. `useLocalServer` first looks
// whether a server already answers on this computer's port; only when none does, it starts
// one. Two games started at once both find the port silent and both try to listen: the
// one that loses the race finds the winner's server answering and uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace kaz {

namespace server {
class Server;
}

class EmbeddedServer {
public:
    using LogSink = std::function<void(std::string_view)>;

    // Listens on host:port (port 0: any free port) and serves on its own thread, with the
    // browser build's files from `webRoot` (empty: `defaultWebRoot()`); throws
    // std::runtime_error when the port cannot be bound.
    EmbeddedServer(const std::string& host, std::uint16_t port, LogSink log,
                   const std::string& webRoot = {});
    // Closes every connection with a reason and waits for the thread.
    ~EmbeddedServer();
    EmbeddedServer(const EmbeddedServer&) = delete;
    EmbeddedServer& operator=(const EmbeddedServer&) = delete;

    [[nodiscard]] std::uint16_t port() const;

private:
    std::unique_ptr<server::Server> mServer;
    std::thread mThread;
};

// The browser build's folder for the built-in server: the build tree's output folder
// beside this program (build/bin/kaz: build/web-dist), else the one installed with it
// (PREFIX/bin/kaz: PREFIX/share/kaz-server/web), else the server package's
// (/usr/share/kaz-server/web); empty when none is a folder.
[[nodiscard]] std::string defaultWebRoot();

// Whether something accepts TCP connections on 127.0.0.1:port within `timeoutSeconds`.
[[nodiscard]] bool serverAnswers(std::uint16_t port, double timeoutSeconds);

struct LocalServer {
    enum class Source : unsigned char {
        Started,  // run inside this game
        Found,    // another program on this computer already serves the port
        Failed,   // neither: nothing answers and the port cannot be bound
    };
    Source source = Source::Failed;
    std::uint16_t port = 0;                  // where the game connects (on 127.0.0.1)
    std::unique_ptr<EmbeddedServer> server;  // when started
    std::string error;                       // when failed
};

// The server on this computer: the one that answers on 127.0.0.1:port, else one started
// here listening on listenHost:port. Port 0 looks for no other server and takes any free
// port. A server started here serves the browser build from `webRoot` (empty: the
// default folder).
[[nodiscard]] LocalServer useLocalServer(const std::string& listenHost, std::uint16_t port,
                                         const EmbeddedServer::LogSink& log,
                                         const std::string& webRoot = {});

}  // namespace kaz
