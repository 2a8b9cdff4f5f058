// kaz-server's network side: a WebSocket listener (binary frames, optionally over TLS)
// that feeds each connection's frames to the relay, the status port (the key=value page,
// metrics, health, readiness and the drain), the timeouts (handshake, greeting, silent
// peers, writes that do not end) on the server's clock, a drain and a clean stop. All of
// it runs on one I/O thread; the network library stays inside the .cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/LogRecord.h"
#include "relay/Limits.h"
#include "relay/Relay.h"

namespace kaz::server {

class ServerClock;

// Sharing the rooms with other nodes through Redis; without `redis` the node keeps its own
// directory and none of the rest is used.
struct ScaleSettings {
    std::string redis;        // redis://HOST[:PORT][/DB]; empty: the local directory
    std::string nodeId;       // unique among the nodes; empty: the host name and listen port
    std::string nodeAddress;  // the URL clients are sent to; empty: ws(s):// of the listen address
    double heartbeatExpiry = 3.0;  // seconds a node stays listed without a heartbeat
    double claimExpiry = 10.0;     // seconds a claimed seat waits for its client
    std::string redisPrefix = "kaz:";
};

struct ServerSettings {
    std::string listenHost = "127.0.0.1";
    std::uint16_t listenPort = 0;  // 0: any free port
    bool admin = false;            // serve the status port
    std::string adminHost = "127.0.0.1";
    std::uint16_t adminPort = 0;
    std::string tlsCertificate;  // PEM files; both set: TLS
    std::string tlsKey;
    // Seconds a drain waits for the rooms held to finish before it closes what is left.
    double drainTimeout = 25.0;
    Limits limits;
    ScaleSettings scale;
    // The folder of the browser build, served on the WebSocket port to requests that are
    // not an upgrade; empty: none (every such request is not found).
    std::string webRoot;
    // Origins besides the server's own page ("https://example.org") whose pages may open
    // a WebSocket; an upgrade with any other Origin is refused, one with none is not.
    std::vector<std::string> allowedOrigins;
    // The clock of the server's timers, not owned; none: the steady clock.
    ServerClock* clock = nullptr;
    // The message number of the master's call that begins a turn: every other device of
    // the room waits on it.
    static constexpr std::uint32_t kTurnCallNumber = 4;
    // Message numbers of the calls whose copies leave at the loop's next turn, without the
    // flush's wait for more frames to share the writes.
    std::vector<std::uint32_t> callsWrittenAtOnce = {kTurnCallNumber};
};

// Message frames on the server's side of its connections, since start. Every frame a
// client wrote is read here once it arrives; every frame queued for a connection is read
// by that client or discarded when the connection closes first. When the totals of both
// sides balance, no frame is on its way.
struct FrameCounts {
    std::uint64_t read = 0;          // data frames read from clients
    std::uint64_t queued = 0;        // data frames queued for clients
    std::uint64_t discarded = 0;     // queued frames never written: their connection closed
    std::uint64_t bytesRead = 0;     // payload bytes of the frames read
    std::uint64_t bytesQueued = 0;   // payload bytes of the frames queued
    std::uint64_t bytesWritten = 0;  // payload bytes of the frames written to their sockets
    std::uint64_t acceptFailures = 0;
};

class Server {
public:
    // Log records; a sink of plain text takes their messages.
    using LogSink = ::kaz::server::LogSink;

    explicit Server(ServerSettings settings, LogSink log = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the ports; throws std::runtime_error when one cannot be bound or TLS files
    // cannot be read.
    void start();
    [[nodiscard]] std::uint16_t port() const;
    [[nodiscard]] std::uint16_t adminPort() const;

    // Serves on the calling thread until stopped and every connection is closed.
    void run();
    // Closes every connection with this reason, as going away (close code 1001), and ends
    // `run`; safe from any thread and from a signal handler's thread.
    void stop(std::string reason);
    // Drains: takes no new rooms or joins, leaves the shared directory, lets the rooms held
    // finish (each until it empties) for up to the drain timeout, then stops as `stop` does
    // with this reason. Nothing when draining or stopping already. Safe from any thread.
    void drain(std::string reason);
    [[nodiscard]] bool draining() const;
    // Runs `work` on the I/O thread, after what was posted before; safe from any thread.
    void post(std::function<void()> work);
    // New limits from now on (a reload of the settings); on the I/O thread only. Limits
    // that a running server cannot change (what clients were told at their greeting, what
    // sizes a room's state) must be those it runs with.
    void setLimits(const Limits& limits);
    [[nodiscard]] const Limits& limits() const;
    // The relay's figures, as of the last event; safe from any thread.
    [[nodiscard]] RelayStats stats() const;
    // The frame counts, as of the last event; safe from any thread.
    [[nodiscard]] FrameCounts frames() const;
    // The status page the admin port serves.
    [[nodiscard]] std::string statusText() const;
    // Waits until the I/O thread has run what was posted to it before the call (among it
    // the timers that a jump of a manual clock made due), so that a test that moves the
    // clock sees what they did; false when that takes more than `seconds`. From any thread
    // but the I/O thread.
    bool catchUp(double seconds);

    // The network side's state, defined next to the code that uses it.
    struct Impl;

private:
    std::unique_ptr<Impl> mImpl;
};

// Reads the TLS certificate chain and key the settings name, as the server would at start;
// throws std::runtime_error naming the file and the cause when one cannot be used.
void checkTlsFiles(const ServerSettings& settings);

// Raises the soft open-file limit to the hard one; returns the limit now in force.
std::uint64_t raiseOpenFileLimit();

}  // namespace kaz::server
