// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <utility>
//
#include <fcntl.h>
#include <openssl/err.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <cctype>
#include <cerrno>
#include <charconv>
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
        // The line looks like "VmRSS:     5120 kB". Skipping the six characters of the label
        // leaves strtoull to pass over the blanks and stop at the unit, giving 5120. Without such
        // a line the result is 0.
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtoull(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

// Text in a label value of the metrics page, escaped as the format asks.
std::string labelValue(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// A number as the shortest text that reads back as the same double.
std::string number(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The metrics page in the Prometheus text format (0.0.4): each family's help and type, then
// its samples.
class MetricsPage {
public:
    void family(std::string_view name, std::string_view type, std::string_view help) {
        mOut << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
    }
    void sample(std::string_view name, std::uint64_t value, std::string_view labels = {}) {
        mOut << name;
        if (!labels.empty()) {
            mOut << '{' << labels << '}';
        }
        mOut << ' ' << value << '\n';
    }
    void decimal(std::string_view name, double value, std::string_view labels) {
        mOut << name << '{' << labels << "} " << number(value) << '\n';
    }
    void one(std::string_view name, std::string_view type, std::string_view help,
             std::uint64_t value) {
        family(name, type, help);
        sample(name, value);
    }
    void histogram(std::string_view name, std::string_view help, const Histogram& histogram) {
        family(name, "histogram", help);
        const std::vector<std::uint64_t> counts = histogram.cumulative();
        const std::vector<double>& bounds = histogram.bounds();
        for (std::size_t i = 0; i < counts.size(); ++i) {
            mOut << name << "_bucket{le=\"" << (i < bounds.size() ? number(bounds[i]) : "+Inf")
                 << "\"} " << counts[i] << '\n';
        }
        mOut << name << "_sum " << number(histogram.sum()) << '\n';
        mOut << name << "_count " << histogram.count() << '\n';
    }
    [[nodiscard]] std::string text() const { return mOut.str(); }

private:
    std::ostringstream mOut;
};

// One request on the status port: read the request head (or give up after a moment),
// answer it, close. GET (or HEAD) of `/` is the key=value page, `/metrics` the Prometheus
// page, `/healthz` and `/readyz` the node's health and readiness; POST `/drain` drains the
// node. Anything else is 404 (or 405 for a known path asked the wrong way).
class AdminSession : public std::enable_shared_from_this<AdminSession> {
public:
    // The 4096 caps the request head: a longer one ends the read with an error, and the figures
    // are sent all the same.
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
                              [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                  self->mTimer.cancel();
                                  self->answer(!ec);
                              });
    }

private:
    struct Reply {
        std::string_view status;
        std::string_view type = "text/plain";
        std::string body;
        std::string_view allow;  // with 405
    };
    static Reply reply(std::string_view status, std::string_view type, std::string body,
                       std::string_view allow = {}) {
        Reply out;
        out.status = status;
        out.type = type;
        out.body = std::move(body);
        out.allow = allow;
        return out;
    }

    [[nodiscard]] Reply route(std::string_view head) const {
        const std::string_view line = head.substr(0, head.find("\r\n"));
        const auto firstSpace = line.find(' ');
        const auto secondSpace = line.find(
            ' ', firstSpace == std::string_view::npos ? std::string_view::npos : firstSpace + 1);
        if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) {
            return reply("400 Bad Request", "text/plain", "bad request\n");
        }
        const std::string_view method = line.substr(0, firstSpace);
        std::string_view path = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        path = path.substr(0, path.find('?'));
        if (!path.starts_with('/')) {
            return reply("400 Bad Request", "text/plain", "bad request\n");
        }
        const bool get = method == "GET" || method == "HEAD";
        if (path == "/drain") {
            if (method != "POST") {
                return reply("405 Method Not Allowed", "text/plain", "use POST\n", "POST");
            }
            // A page in a browser on this machine could post here too: browsers name the
            // page's origin, tools such as curl do not.
            if (hasHeader(head, "origin")) {
                return reply("403 Forbidden", "text/plain", "not from a web page\n");
            }
            mServer.drain("drain asked on the status port");
            return reply("202 Accepted", "text/plain", "draining\n");
        }
        const bool known =
            path == "/" || path == "/metrics" || path == "/healthz" || path == "/readyz";
        if (!known) {
            return reply("404 Not Found", "text/plain", "not found\n");
        }
        if (!get) {
            return reply("405 Method Not Allowed", "text/plain", "use GET\n", "GET, HEAD");
        }
        if (path == "/metrics") {
            return reply("200 OK", "text/plain; version=0.0.4; charset=utf-8",
                         mServer.metricsText());
        }
        if (path == "/healthz") {
            // Answered on the I/O thread: an answer is the thread answering.
            return reply("200 OK", "text/plain", "ok\n");
        }
        if (path == "/readyz") {
            const std::string why = mServer.notReady();
            if (why.empty()) {
                return reply("200 OK", "text/plain", "ready\n");
            }
            return reply("503 Service Unavailable", "text/plain", "not ready: " + why + "\n");
        }
        return reply("200 OK", "text/plain", mServer.statusText());
    }

    // Whether the request head has a header of that name (lower case).
    static bool hasHeader(std::string_view head, std::string_view name) {
        std::size_t at = head.find("\r\n");
        while (at != std::string_view::npos && at + 2 < head.size()) {
            const std::size_t next = head.find("\r\n", at + 2);
            const std::string_view field = head.substr(at + 2, next - at - 2);
            const std::size_t colon = field.find(':');
            if (colon == name.size() &&
                std::equal(name.begin(), name.end(), field.begin(), [](char a, char b) {
                    return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
                })) {
                return true;
            }
            at = next;
        }
        return false;
    }

    void answer(bool complete) {
        const auto data = mIn.data();
        const std::string head(net::buffers_begin(data), net::buffers_end(data));
        const Reply answered =
            complete ? route(head) : reply("400 Bad Request", "text/plain", "bad request\n");
        const bool headOnly = head.rfind("HEAD ", 0) == 0;
        mOut = std::string("HTTP/1.0 ")
                   .append(answered.status)
                   .append("\r\nContent-Type: ")
                   .append(answered.type)
                   .append("\r\nContent-Length: ")
                   .append(std::to_string(answered.body.size()))
                   .append(answered.allow.empty() ? "" : "\r\nAllow: ")
                   .append(answered.allow)
                   .append("\r\nConnection: close\r\n\r\n")
                   .append(headOnly ? "" : answered.body);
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
    if (!ec) {
        target.non_blocking(true, ec);  // an accept with none waiting returns at once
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
        startSession(std::move(socket));
        // The others already waiting in the listen queue are taken in the same turn: one
        // accept per turn of a busy loop falls behind a burst of connections (a few hundred
        // a second while every room is playing), and each waits there past its handshake's
        // deadline. A sleeping listener does not block: it says none is waiting.
        for (int more = 0; more < kAcceptBatch && !stopping; ++more) {
            tcp::socket next(io);
            acceptor.accept(next, ec);
            if (ec) {
                break;  // none waiting, or a failure the next accept reports
            }
            startSession(std::move(next));
        }
        accept();
    });
}

void Server::Impl::startSession(tcp::socket socket) {
    beast::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    if (tls) {
        startTlsSession(*this, std::move(socket), *tls);
    } else {
        startPlainSession(*this, std::move(socket));
    }
}

// Status connections are not SessionBase objects, so shutdown neither counts nor aborts them; it
// closes only their acceptor.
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
    drainTimer.cancel();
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
        if (ec) {
            return;
        }
        for (SessionBase* session : std::vector<SessionBase*>(sessions.begin(), sessions.end())) {
            session->abort();
        }
        // A stop always ends: a connection that still has not gone a second after its
        // abort does not hold the loop (what it holds is freed with the server).
        stopDeadline.emplace(io, std::chrono::seconds(1));
        stopDeadline->async_wait([this](beast::error_code late) {
            if (late || sessions.empty()) {
                return;
            }
            logLine(
                std::string("stopping: ")
                    .append(std::to_string(sessions.size()))
                    .append(" connections did not end after their abort; stopping without them"));
            lastSessionGone();
            io.stop();
        });
    });
}

void Server::Impl::drain(const std::string& reason) {
    if (stopping || draining) {
        return;
    }
    draining = true;
    drainReason = reason;
    relay.setDraining(true);
    directory.leave();
    const RelayStats now = relay.stats();
    std::ostringstream line;
    line << "draining: " << reason << "; no new rooms or joins, out of the shared directory; "
         << now.rooms << " rooms (" << now.members << " members) have up to "
         << number(settings.drainTimeout) << " s to finish";
    logLine(line.str());
    drainTimer.after(settings.drainTimeout, [this] {
        const RelayStats left = relay.stats();
        logLine(std::string("drain timeout over: ")
                    .append(std::to_string(left.rooms))
                    .append(" rooms still open"));
        shutdown(drainReason);
    });
    publish();  // with no room held, the stop follows at once
}

std::string Server::Impl::notReady() const {
    if (stopping) {
        return "stopping";
    }
    if (draining) {
        return "draining";
    }
    if (directory.redisState() == NodeDirectory::RedisState::Down) {
        return "redis is down";
    }
    if (relay.stats().connections >=
        static_cast<std::uint64_t>(std::max(0, settings.limits.maxConnections))) {
        return "at the connection limit";
    }
    return {};
}

namespace {

// The status page's lines of the wire's counts: every frame, the keep-alives and their
// answers, the calls, and the calls by message number.
std::string wireLines(const WireCounts& counts) {
    using Way = WireCounts::Way;
    std::ostringstream out;
    const auto line = [&out](const std::string& key, const WireTally& tally) {
        out << key << "_frames=" << tally.frames << "\n" << key << "_bytes=" << tally.bytes << "\n";
    };
    const WireCounts& wire = counts;
    line("wire_in", wire.total(Way::In));
    line("wire_out", wire.total(Way::Out));
    line("keep_alive_in", wire.ofKind(Way::In, WireCounts::kKeepAliveKind));
    line("keep_alive_out", wire.ofKind(Way::Out, WireCounts::kKeepAliveAckKind));
    line("call_in", wire.ofKind(Way::In, WireCounts::kCallKind));
    line("call_out", wire.ofKind(Way::Out, WireCounts::kCallKind));
    for (const Way way : {Way::In, Way::Out}) {
        const std::string lead = way == Way::In ? "call_in_" : "call_out_";
        for (std::uint32_t method = 0; method < WireCounts::kMethods; ++method) {
            const WireTally tally = wire.ofCall(way, method);
            if (tally.frames > 0) {
                line(lead + std::to_string(method), tally);
            }
        }
        for (const auto& [name, tally] : wire.namedCalls(way)) {
            line(lead + name, tally);
        }
    }
    return out.str();
}

// The status page's lines of the calls' relay times, for each message number that had a
// call: how many, their sum and the calls of each bucket that holds any (not cumulative:
// a bucket's calls took more than the bound before it and at most its own), in
// microseconds; "inf" is the bucket past the last bound.
std::string callTimeLines(const CallTimes& times) {
    std::ostringstream out;
    for (const std::uint32_t method : times.methods()) {
        const CallTimes::Reading reading = times.of(method);
        const std::string lead = "call_relay_" + std::to_string(method) + "_";
        out << lead << "count=" << reading.count << "\n"
            << lead << "us_sum=" << reading.sumMicros << "\n";
        for (std::size_t b = 0; b < reading.buckets.size(); ++b) {
            if (reading.buckets[b] == 0) {
                continue;
            }
            out << lead << "us_le_"
                << (b < CallTimes::kBoundsMicros.size()
                        ? std::to_string(CallTimes::kBoundsMicros[b])
                        : std::string("inf"))
                << "=" << reading.buckets[b] << "\n";
        }
    }
    return out.str();
}

}  // namespace

std::string Server::Impl::metricsText() const {
    const RelayStats s = relay.stats();
    const RelayMetrics& m = relay.metrics();
    MetricsPage page;
    page.family("kaz_build_info", "gauge", "The server's version (always 1).");
    page.sample("kaz_build_info", 1, "version=\"" + labelValue(KAZ_VERSION) + "\"");
    page.one("kaz_connections", "gauge", "Open client connections, greeted or not.", s.connections);
    page.one("kaz_connection_limit", "gauge", "Connections the node takes (max_connections).",
             static_cast<std::uint64_t>(std::max(0, settings.limits.maxConnections)));
    page.one("kaz_rooms", "gauge", "Rooms on this node.", s.rooms);
    page.one("kaz_room_limit", "gauge", "Rooms the node takes (max_rooms).",
             static_cast<std::uint64_t>(std::max(0, settings.limits.maxRooms)));
    page.one("kaz_members", "gauge", "Members seated in the rooms, away members included.",
             s.members);
    page.one("kaz_away_members", "gauge",
             "Members whose connection dropped, waiting to resume within resume_window.",
             s.awayMembers);
    page.one("kaz_replay_bytes", "gauge",
             "Bytes of recent room messages kept for members who resume, over every room.",
             relay.replayBytesHeld());
    page.one("kaz_heap_bytes", "gauge", "Heap in use (the allocator's free pages left out).",
             heapInUseBytes());
    page.one("kaz_resident_memory_bytes", "gauge", "The process's resident memory.",
             residentKilobytes() * 1024);
    page.one("kaz_calls_relayed_total", "counter",
             "Remote calls accepted and relayed (one per call, however many receive it).",
             s.callsRelayed);
    page.one("kaz_calls_refused_total", "counter",
             "Remote calls refused (kaz_refusals_total says why).", s.callsRefused);
    page.one("kaz_named_refused_total", "counter",
             "Named-room joins and creates refused (wrong code, name taken, over budget).",
             s.namedRefused);
    page.one("kaz_resumes_total", "counter", "Resumes accepted.", s.resumes);
    page.one("kaz_accept_failures_total", "counter",
             "Connections the listener failed to accept (out of files, say).",
             frames.acceptFailures);
    page.family("kaz_refusals_total", "counter",
                "Refusals by reason: connections closed for their behaviour or a limit, calls "
                "refused, joins and creates answered with a failure.");
    for (std::size_t i = 0; i < kRefusalReasons.size(); ++i) {
        page.sample("kaz_refusals_total", m.refusals.of(i),
                    std::string("reason=\"").append(kRefusalReasons[i]).append("\""));
    }
    page.one("kaz_received_frames_total", "counter", "Data frames read from clients.", frames.read);
    page.one("kaz_queued_frames_total", "counter", "Data frames queued for clients.",
             frames.queued);
    page.one("kaz_discarded_frames_total", "counter",
             "Queued frames never written: their connection closed first.", frames.discarded);
    page.one("kaz_received_bytes_total", "counter", "Payload bytes of the frames read.",
             frames.bytesRead);
    page.one("kaz_sent_bytes_total", "counter",
             "Payload bytes of the frames written to clients' sockets.", frames.bytesWritten);
    page.family("kaz_wire_bytes_total", "counter",
                "Bytes of the WebSocket frames read from clients (in) and queued for them "
                "(out), framing included, by message kind (its field number).");
    page.family("kaz_wire_frames_total", "counter", "The frames of kaz_wire_bytes_total.");
    for (const auto way : {WireCounts::Way::In, WireCounts::Way::Out}) {
        const std::string side = way == WireCounts::Way::In ? "in" : "out";
        for (std::uint32_t kind = 1; kind < WireCounts::kKinds; ++kind) {
            const WireTally tally = relay.wire().ofKind(way, kind);
            if (tally.frames > 0) {
                const std::string labels =
                    "way=\"" + side + "\",kind=\"" + std::to_string(kind) + "\"";
                page.sample("kaz_wire_bytes_total", tally.bytes, labels);
                page.sample("kaz_wire_frames_total", tally.frames, labels);
            }
        }
    }
    page.histogram("kaz_delivery_seconds",
                   "From reading a client's message to writing what it caused to each "
                   "receiver's socket.",
                   delivery);
    page.family("kaz_call_relay_seconds", "histogram",
                "From reading a client's call to writing its last receiver's copy to that "
                "socket, by the call's message number.");
    for (const std::uint32_t method : callTimes.methods()) {
        const CallTimes::Reading reading = callTimes.of(method);
        const std::string label = "method=\"" + std::to_string(method) + "\"";
        std::uint64_t running = 0;
        for (std::size_t b = 0; b < reading.buckets.size(); ++b) {
            running += reading.buckets[b];
            const std::string le = b < CallTimes::kBoundsMicros.size()
                                       ? number(CallTimes::kBoundsMicros[b] / 1e6)
                                       : std::string("+Inf");
            page.sample("kaz_call_relay_seconds_bucket", running,
                        std::string(label).append(",le=\"").append(le).append("\""));
        }
        page.sample("kaz_call_relay_seconds_count", reading.count, label);
        page.decimal("kaz_call_relay_seconds_sum", static_cast<double>(reading.sumMicros) / 1e6,
                     label);
    }
    page.histogram("kaz_seat_seconds",
                   "From a join or create request to the seat in a room of this node.",
                   m.seatSeconds);
    const NodeDirectory::RedisState redis = directory.redisState();
    page.family("kaz_redis_state", "gauge",
                "The shared Redis: up, down (the node reconnects by itself) or off (not set).");
    page.sample("kaz_redis_state", redis == NodeDirectory::RedisState::Up ? 1 : 0, "state=\"up\"");
    page.sample("kaz_redis_state", redis == NodeDirectory::RedisState::Down ? 1 : 0,
                "state=\"down\"");
    page.sample("kaz_redis_state", redis == NodeDirectory::RedisState::Off ? 1 : 0,
                "state=\"off\"");
    if (redis != NodeDirectory::RedisState::Off) {
        page.family("kaz_node_info", "gauge", "This node's id among the nodes (always 1).");
        page.sample("kaz_node_info", 1, "node=\"" + labelValue(directory.nodeId()) + "\"");
    }
    page.family("kaz_claims_total", "counter",
                "Seats claimed through the shared directory: seated here, sent to another "
                "node, given back.");
    page.sample("kaz_claims_total", directory.claimsSeatedHere(), "result=\"seated_here\"");
    page.sample("kaz_claims_total", directory.claimsSentElsewhere(), "result=\"sent_elsewhere\"");
    page.sample("kaz_claims_total", directory.claimsReleased(), "result=\"released\"");
    page.one("kaz_draining", "gauge", "1 while the node drains.", draining ? 1 : 0);
    page.one("kaz_ready", "gauge", "1 while the node takes new games (what /readyz answers).",
             notReady().empty() ? 1 : 0);
    return page.text();
}

Server::Server(ServerSettings settings, LogSink log)
    : mImpl(std::make_unique<Impl>(std::move(settings), std::move(log))) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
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
    // Blocks the calling thread, which becomes the I/O thread, until the context is stopped or has
    // no work left.
    mImpl->io.run();
    mImpl->logLine("stopped");
}

void Server::drain(std::string reason) {
    net::post(mImpl->io, [impl = mImpl.get(), reason = std::move(reason)] { impl->drain(reason); });
}

bool Server::draining() const {
    return mImpl->draining.load();
}

void Server::stop(std::string reason) {
    // Posting makes this callable from another thread, such as main's signal waiter. If run has
    // already returned, the handler just stays queued, which is what happens when main wakes the
    // waiter. The raw pointer requires the Server to outlive the call.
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
    // Hands out a copy of the last published figures, so callers on other threads never touch the
    // relay's live state.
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
    // The promise is shared with the handler because the wait can time out first, leaving the
    // handler to set it later. Called on the I/O thread, this would block the very handler it
    // waits for.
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
        << directory.statusLines() << wireLines(relay.wire()) << callTimeLines(callTimes);
    return out.str();
}

// Raises the soft limit to the hard one, which needs no privilege: 1024 with a hard limit of 4096
// becomes 4096. If raising fails the old soft limit is returned, and 0 means the limit could not
// be read.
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
