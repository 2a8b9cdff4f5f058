// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <utility>
//
#include <fcntl.h>
#include <openssl/err.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>

#include "net/Server.h"
#include "net/ServerImpl.h"
#include "platform/os/Memory.h"

namespace kaz::server {

namespace {

// The process's resident memory, from the kernel's own account.
std::uint64_t residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtoull(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

// One request on the status port: read the request head (or give up after a moment),
// answer with the figures as plain text, close.
class AdminSession : public std::enable_shared_from_this<AdminSession> {
public:
    AdminSession(Server::Impl& server, tcp::socket socket)
        : mServer(server), mSocket(std::move(socket)), mTimer(mSocket.get_executor()), mIn(4096) {}

    void run() {
        mTimer.expires_after(std::chrono::seconds(2));
        mTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) {
                beast::error_code ignored;
                self->mSocket.cancel(ignored);
            }
        });
        net::async_read_until(mSocket, mIn, "\r\n\r\n",
                              [self = shared_from_this()](beast::error_code, std::size_t) {
                                  self->mTimer.cancel();
                                  self->answer();
                              });
    }

private:
    void answer() {
        const std::string body = mServer.statusText();
        mOut = std::string("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: ")
                   .append(std::to_string(body.size()))
                   .append("\r\nConnection: close\r\n\r\n")
                   .append(body);
        net::async_write(mSocket, net::buffer(mOut),
                         [self = shared_from_this()](beast::error_code, std::size_t) {
                             beast::error_code ignored;
                             self->mSocket.shutdown(tcp::socket::shutdown_both, ignored);
                             self->mSocket.close(ignored);
                         });
    }

    Server::Impl& mServer;
    tcp::socket mSocket;
    net::steady_timer mTimer;
    net::streambuf mIn;
    std::string mOut;
};

// Why a PEM file of the TLS settings could not be used: the file cannot be read (the
// system's cause), or what TLS found wrong in it.
[[noreturn]] void tlsFileFailed(std::string_view what, const std::string& path,
                                const beast::error_code& ec) {
    std::string cause;
    if (const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); fd < 0) {
        cause = std::strerror(errno);
    } else {
        ::close(fd);
        char text[256];
        ERR_error_string_n(static_cast<unsigned long>(ec.value()), text, sizeof text);
        cause = ec.category() == net::error::get_ssl_category() ? std::string(text) : ec.message();
    }
    throw std::runtime_error(std::string("cannot load the TLS ")
                                 .append(what)
                                 .append(" ")
                                 .append(path)
                                 .append(": ")
                                 .append(cause));
}

}  // namespace

void loadTls(ssl::context& tls, const ServerSettings& settings) {
    beast::error_code ec;
    tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                        ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1,
                    ec);
    tls.use_certificate_chain_file(settings.tlsCertificate, ec);
    if (ec) {
        tlsFileFailed("certificate", settings.tlsCertificate, ec);
    }
    tls.use_private_key_file(settings.tlsKey, ssl::context::pem, ec);
    if (ec) {
        tlsFileFailed("key", settings.tlsKey, ec);
    }
}

void checkTlsFiles(const ServerSettings& settings) {
    if (settings.tlsCertificate.empty() && settings.tlsKey.empty()) {
        return;
    }
    ssl::context tls(ssl::context::tls_server);
    loadTls(tls, settings);
}

void Server::Impl::bind(tcp::acceptor& target, const std::string& host, std::uint16_t port) {
    beast::error_code ec;
    const auto address = net::ip::make_address(host, ec);
    if (ec) {
        throw std::runtime_error(std::string("not an IP address: ").append(host));
    }
    const tcp::endpoint endpoint(address, port);
    target.open(endpoint.protocol(), ec);
    if (!ec) {
        target.set_option(net::socket_base::reuse_address(true), ec);
    }
    if (!ec) {
        target.bind(endpoint, ec);
    }
    if (!ec) {
        target.listen(net::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        throw std::runtime_error(std::string("cannot listen on ")
                                     .append(host)
                                     .append(":")
                                     .append(std::to_string(port))
                                     .append(": ")
                                     .append(ec.message()));
    }
}

void Server::Impl::accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (stopping || ec == net::error::operation_aborted) {
                return;
            }
            ++frames.acceptFailures;
            ++acceptFailing;
            const std::string line = std::string("accept failed: ").append(ec.message());
            logOften(LogLevel::warning, line, line);
            publish();
            if (ec == net::error::connection_aborted) {
                accept();  // that one connection is gone; the next may be fine
            } else {
                // Out of files, say: wait a moment rather than spin, and try again by itself.
                acceptRetry.after(kAcceptBackoff, [this] { accept(); });
            }
            return;
        }
        if (acceptFailing > 0) {
            logLine(std::string("accepting again after ")
                        .append(std::to_string(acceptFailing))
                        .append(" failed accepts"));
            acceptFailing = 0;
        }
        socket.set_option(tcp::no_delay(true), ec);
        if (tls) {
            startTlsSession(*this, std::move(socket), *tls);
        } else {
            startPlainSession(*this, std::move(socket));
        }
        accept();
    });
}

void Server::Impl::acceptAdmin() {
    adminAcceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (!stopping && ec != net::error::operation_aborted) {
                acceptAdmin();
            }
            return;
        }
        std::make_shared<AdminSession>(*this, std::move(socket))->run();
        acceptAdmin();
    });
}

void Server::Impl::shutdown(const std::string& reason) {
    if (stopping) {
        return;
    }
    stopping = true;
    resumeTimer.cancel();
    logLine(std::string("stopping: ")
                .append(reason)
                .append("; closing ")
                .append(std::to_string(sessions.size()))
                .append(" connections"));
    beast::error_code ignored;
    acceptor.close(ignored);
    adminAcceptor.close(ignored);
    acceptRetry.cancel();
    relay.closeAll(reason);
    for (SessionBase* session : std::vector<SessionBase*>(sessions.begin(), sessions.end())) {
        if (!session->opened()) {
            session->abort();
        }
    }
    publish();
    if (sessions.empty()) {
        lastSessionGone();
        return;
    }
    // Peers that never answer the close do not hold the stop for long.
    stopDeadline.emplace(io, std::chrono::seconds(3));
    stopDeadline->async_wait([this](beast::error_code ec) {
        if (!ec) {
            for (SessionBase* session :
                 std::vector<SessionBase*>(sessions.begin(), sessions.end())) {
                session->abort();
            }
        }
    });
}

Server::Server(ServerSettings settings, LogSink log)
    : mImpl(std::make_unique<Impl>(std::move(settings), std::move(log))) {}

Server::~Server() = default;

void Server::start() {
    Impl& impl = *mImpl;
    const ServerSettings& settings = impl.settings;
    if (!settings.tlsCertificate.empty() || !settings.tlsKey.empty()) {
        impl.tls.emplace(ssl::context::tls_server);
        loadTls(*impl.tls, settings);
    }
    impl.bind(impl.acceptor, settings.listenHost, settings.listenPort);
    if (settings.admin) {
        impl.bind(impl.adminAcceptor, settings.adminHost, settings.adminPort);
        impl.acceptAdmin();
    }
    impl.accept();
    impl.directory.start(settings.listenHost, port(), impl.tls.has_value());
    impl.logLine(std::string("listening on ")
                     .append(settings.listenHost)
                     .append(":")
                     .append(std::to_string(port()))
                     .append(impl.tls ? " (TLS)" : ""));
    if (!settings.webRoot.empty()) {
        struct stat root {};
        const bool folder = ::stat(settings.webRoot.c_str(), &root) == 0 && S_ISDIR(root.st_mode);
        impl.logLine(std::string("browser build from ")
                         .append(settings.webRoot)
                         .append(folder ? "" : " (not a folder: nothing is served)"));
    }
    if (settings.admin) {
        impl.logLine(std::string("status on ")
                         .append(settings.adminHost)
                         .append(":")
                         .append(std::to_string(adminPort())));
    }
}

std::uint16_t Server::port() const {
    beast::error_code ec;
    const auto endpoint = mImpl->acceptor.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

std::uint16_t Server::adminPort() const {
    beast::error_code ec;
    const auto endpoint = mImpl->adminAcceptor.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

void Server::run() {
    mImpl->io.run();
    mImpl->logLine("stopped");
}

void Server::stop(std::string reason) {
    net::post(mImpl->io,
              [impl = mImpl.get(), reason = std::move(reason)] { impl->shutdown(reason); });
}

void Server::post(std::function<void()> work) {
    net::post(mImpl->io, std::move(work));
}

void Server::setLimits(const Limits& limits) {
    mImpl->settings.limits = limits;
    mImpl->relay.setLimits(limits);
}

const Limits& Server::limits() const {
    return mImpl->settings.limits;
}

RelayStats Server::stats() const {
    const std::lock_guard lock(mImpl->statsMutex);
    return mImpl->published;
}

FrameCounts Server::frames() const {
    const std::lock_guard lock(mImpl->statsMutex);
    return mImpl->publishedFrames;
}

std::string Server::statusText() const {
    return mImpl->statusText();
}

bool Server::catchUp(double seconds) {
    // The one I/O thread runs posted handlers in the order they were posted.
    auto reached = std::make_shared<std::promise<void>>();
    std::future<void> done = reached->get_future();
    net::post(mImpl->io, [reached] { reached->set_value(); });
    return done.wait_for(toDuration(seconds)) == std::future_status::ready;
}

std::string Server::Impl::statusText() const {
    RelayStats s;
    FrameCounts f;
    {
        const std::lock_guard lock(statsMutex);
        s = published;
        f = publishedFrames;
    }
    std::ostringstream out;
    out << "connections=" << s.connections << "\nrooms=" << s.rooms << "\nmembers=" << s.members
        << "\ncalls_relayed=" << s.callsRelayed << "\ncalls_refused=" << s.callsRefused
        << "\nrss_kb=" << residentKilobytes() << "\nnamed_refused=" << s.namedRefused
        << "\naccept_failures=" << f.acceptFailures << "\naway_members=" << s.awayMembers
        << "\nresumes=" << s.resumes << "\nheap_kb=" << heapInUseBytes() / 1024 << "\n"
        << directory.statusLines();
    return out.str();
}

std::uint64_t raiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit.rlim_cur;
}

}  // namespace kaz::server
