#include "EmbeddedServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "net/Server.h"

namespace kaz {

namespace {

// One socket, closed when it goes.
class Socket {
public:
    Socket() : mFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    [[nodiscard]] int fd() const { return mFd; }

private:
    int mFd;
};

// The game that lost a race to listen finds the winner's server a moment later: the
// winner listens right after it binds, so a few tries over a second are plenty.
constexpr int RACE_TRIES = 10;
constexpr auto RACE_PAUSE = std::chrono::milliseconds(100);
constexpr double PROBE_TIMEOUT = 0.2;

}  // namespace

std::string defaultWebRoot() {
    std::error_code ec;
    std::vector<std::filesystem::path> candidates;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        candidates.push_back(exe.parent_path().parent_path() / "web-dist");
        candidates.push_back(exe.parent_path().parent_path() / "share" / "kaz-server" / "web");
    }
    candidates.emplace_back("/usr/share/kaz-server/web");
    for (const auto& folder : candidates) {
        if (std::filesystem::is_directory(folder, ec)) {
            return folder.string();
        }
    }
    return {};
}

EmbeddedServer::EmbeddedServer(const std::string& host, std::uint16_t port, LogSink log,
                               const std::string& webRoot) {
    server::ServerSettings settings;
    settings.listenHost = host;
    settings.listenPort = port;
    settings.webRoot = webRoot.empty() ? defaultWebRoot() : webRoot;
    mServer = std::make_unique<server::Server>(settings, std::move(log));
    mServer->start();
    mThread = std::thread([server = mServer.get()] { server->run(); });
}

EmbeddedServer::~EmbeddedServer() {
    if (mThread.joinable()) {
        mServer->stop("the game that runs this server is closing");
        mThread.join();
    }
}

std::uint16_t EmbeddedServer::port() const {
    return mServer->port();
}

bool serverAnswers(std::uint16_t port, double timeoutSeconds) {
    const Socket socket;
    if (socket.fd() < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API's own cast
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return true;
    }
    // A non-blocking connect normally reports EINPROGRESS; any other error, such as an immediate
    // refusal, is final.
    if (errno != EINPROGRESS) {
        return false;
    }
    pollfd waiting{socket.fd(), POLLOUT, 0};
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(timeoutSeconds));
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        // A negative timeout would make poll wait without limit, so time already used up becomes
        // 0. After an interrupting signal the loop waits only for what is left: of 200 ms, 150 ms
        // after a signal at 50 ms.
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::max<long>(0, left.count())));
        if (ready > 0) {
            break;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
    // Writable means only that the connect has ended; SO_ERROR tells success (0) from a refusal.
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

LocalServer useLocalServer(const std::string& listenHost, std::uint16_t port,
                           const EmbeddedServer::LogSink& log, const std::string& webRoot) {
    LocalServer local;
    if (port != 0 && serverAnswers(port, PROBE_TIMEOUT)) {
        local.source = LocalServer::Source::Found;
        local.port = port;
        return local;
    }
    try {
        local.server = std::make_unique<EmbeddedServer>(listenHost, port, log, webRoot);
        local.source = LocalServer::Source::Started;
        local.port = local.server->port();
        return local;
    } catch (const std::exception& error) {
        local.error = error.what();
    }
    // Another game may have bound the port between the look and the bind.
    for (int i = 0; port != 0 && i < RACE_TRIES; ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(RACE_PAUSE);
        }
        if (serverAnswers(port, PROBE_TIMEOUT)) {
            local.source = LocalServer::Source::Found;
            local.port = port;
            local.error.clear();
            return local;
        }
    }
    local.source = LocalServer::Source::Failed;
    local.port = port;
    return local;
}

}  // namespace kaz
