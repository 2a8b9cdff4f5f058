#include "FaultProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kaz {

namespace {

// One piece of a stream: the HTTP upgrade or one WebSocket frame.
struct Segment {
    std::string bytes;
    bool data = false;   // a data frame (text, binary or continuation)
    bool close = false;  // a close frame
};

// One direction's state at one end of a proxied connection.
struct Side {
    int fd = -1;
    std::string in;            // read, not yet cut into segments
    bool upgraded = false;     // the HTTP upgrade has passed
    std::deque<Segment> out;   // to write to this side
    std::size_t written = 0;   // of out.front()
    std::deque<Segment> held;  // for this side, held by a stall
};

struct Pipe {
    int gate = 0;
    Side client;  // the device's end; `out` goes to the device
    Side server;
    bool dead = false;          // blackholed: reset when the fault clears
    bool stale = false;         // counted in Counts::stale
    bool closeWhenOut = false;  // the other end has gone: close once `out` is written
};

void resetSocket(int& fd) {
    if (fd < 0) {
        return;
    }
    // With a zero linger time, close discards unsent bytes and sends RST. The fd is then set to
    // -1, so a second call does nothing.
    linger hard{1, 0};  // a reset, not an orderly close
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(fd);
    fd = -1;
}

void nonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    const int one = 1;
    // Turns off Nagle's algorithm, so small frames are not delayed to be merged and the proxy adds
    // little latency of its own.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Cuts the next segment off `in`; false when it is not whole yet.
bool nextSegment(Side& side, Segment& out) {
    // Until a segment is complete `in` is left untouched, so the same bytes are tried again after
    // the next read. Frames are passed on byte for byte, with masked payloads still masked.
    std::string& in = side.in;
    if (!side.upgraded) {
        const auto end = in.find("\r\n\r\n");
        if (end == std::string::npos) {
            return false;
        }
        out.bytes = in.substr(0, end + 4);
        out.data = false;
        in.erase(0, end + 4);
        side.upgraded = true;
        return true;
    }
    if (in.size() < 2) {
        return false;
    }
    const auto byte = [&in](std::size_t i) { return static_cast<unsigned char>(in[i]); };
    const unsigned opcode = byte(0) & 0x0FU;
    const bool masked = (byte(1) & 0x80U) != 0;
    // Lengths up to 125 stand in the second byte itself; 126 means a 16-bit length follows and 127
    // a 64-bit one, both high byte first. Bytes 0x81 0x85 are a masked text frame of 5 bytes:
    // header 2 + 4 for the mask key, 11 bytes in total.
    std::uint64_t length = byte(1) & 0x7FU;
    std::size_t header = 2;
    if (length == 126) {
        if (in.size() < 4) {
            return false;
        }
        length = (static_cast<std::uint64_t>(byte(2)) << 8U) | byte(3);
        header = 4;
    } else if (length == 127) {
        if (in.size() < 10) {
            return false;
        }
        length = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            length = (length << 8U) | byte(2 + i);
        }
        header = 10;
    }
    header += masked ? 4 : 0;
    if (in.size() < header + length) {
        return false;
    }
    const std::size_t total = header + static_cast<std::size_t>(length);
    out.bytes = in.substr(0, total);
    // Opcodes 0, 1 and 2 carry data. Pings and pongs (9 and 10) are forwarded like the rest but
    // set neither flag, so they stay out of the figures.
    out.data = opcode <= 2;
    out.close = opcode == 8;
    in.erase(0, total);
    return true;
}

}  // namespace

struct FaultProxy::Impl {
    struct Gate {
        int listener = -1;
        std::uint16_t port = 0;
        Fault fault = Fault::None;
        std::uint64_t made = 0;
        std::uint64_t toDevice = 0;    // data frames written whole to the device
        std::uint64_t fromDevice = 0;  // and read whole (or cut short by a reset) from it
    };

    std::string upstreamHost;
    std::uint16_t upstreamPort = 0;
    // Guards gates, pipes and counts. The helpers below that touch these expect it to be held
    // already and must not lock it, as std::mutex is not recursive.
    mutable std::mutex mutex;
    std::vector<Gate> gates;
    std::list<Pipe> pipes;
    Counts counts;
    // A byte written to the second end makes poll return at once, so a change made by another
    // thread does not wait for the timeout.
    int wake[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::thread thread;

    void wakeUp() const {
        const char one = 1;
        (void)!write(wake[1], &one, 1);
    }

    static std::uint64_t dataFrames(const std::deque<Segment>& segments) {
        std::uint64_t n = 0;
        for (const Segment& s : segments) {
            n += s.data ? 1U : 0U;
        }
        return n;
    }

    // The server has given up the connection too (or the proxy has closed it).
    void unstale(Pipe& pipe) {
        if (pipe.stale) {
            pipe.stale = false;
            --counts.stale;
        }
    }

    // What a far end has written to the proxy and the proxy has not read yet: a reset
    // throws it away unread, so it is read and counted as lost first (on this host a
    // write lands in the reader's buffer at once). A frame cut short by the reset counts
    // too: its sender counted it whole.
    void drainLost(Pipe& pipe, Side& side, bool up) {
        if (side.fd < 0) {
            return;
        }
        char buffer[16384];
        while (true) {
            const ssize_t n = read(side.fd, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            side.in.append(buffer, static_cast<std::size_t>(n));
        }
        std::uint64_t lost = 0;
        Segment segment;
        while (nextSegment(side, segment)) {
            lost += segment.data ? 1U : 0U;
        }
        if (side.upgraded && !side.in.empty() &&
            (static_cast<unsigned char>(side.in[0]) & 0x0FU) <= 2) {
            ++lost;
        }
        side.in.clear();
        (up ? counts.upLost : counts.downLost) += lost;
        if (up) {
            gates[static_cast<std::size_t>(pipe.gate)].fromDevice += lost;
        }
    }

    // Frames still to be written at each end are lost with the connection. The device's
    // end is reset; the server's is only shut for writing, and what the server still
    // writes to it until it closes it (it takes the end of the stream for a dropped link,
    // as it would a reset) is read and counted as lost: a frame the server wrote in the
    // moment of a reset would vanish without a count.
    void closePipe(Pipe& pipe) {
        drainLost(pipe, pipe.client, true);
        counts.downLost += dataFrames(pipe.client.out) + dataFrames(pipe.client.held);
        counts.upLost += dataFrames(pipe.server.out) + dataFrames(pipe.server.held);
        counts.downHeld -= dataFrames(pipe.client.held);
        counts.upHeld -= dataFrames(pipe.server.held);
        unstale(pipe);
        pipe.client.out.clear();
        pipe.server.out.clear();
        pipe.client.held.clear();
        pipe.server.held.clear();
        resetSocket(pipe.client.fd);
        if (pipe.server.fd >= 0) {
            shutdown(pipe.server.fd, SHUT_WR);
        }
    }

    // Acts on the connections that exist now; new ones are judged by accept from gate.fault. An
    // unknown index throws from at() before anything changes.
    void setFault(int index, Fault fault) {
        Gate& gate = gates.at(static_cast<std::size_t>(index));
        const Fault before = gate.fault;
        gate.fault = fault;
        for (Pipe& pipe : pipes) {
            if (pipe.gate != index) {
                continue;
            }
            if (fault == Fault::Cut) {  // NOLINT(bugprone-branch-clone): two faults, one close
                closePipe(pipe);
            } else if (fault == Fault::Blackhole) {
                // Frames vanish from the stream from here on, so the connection cannot be carried
                // on later: `dead` outlasts the fault itself, and the pipe is reset when the
                // blackhole clears.
                pipe.dead = true;
                counts.downLost += dataFrames(pipe.client.out);
                counts.upLost += dataFrames(pipe.server.out);
                pipe.client.out.clear();
                pipe.server.out.clear();
            } else if (fault == Fault::None && before == Fault::Blackhole && pipe.dead) {
                closePipe(pipe);
            } else if (fault == Fault::None && before == Fault::Stall) {
                // The held frames join the end of `out` in their old order, ahead of anything read
                // later, so a stall delays the stream without reordering it. Frames for an end
                // that has closed meanwhile count as lost instead.
                for (Side* side : {&pipe.client, &pipe.server}) {
                    const std::uint64_t held = dataFrames(side->held);
                    (side == &pipe.client ? counts.downHeld : counts.upHeld) -= held;
                    if (side->fd < 0) {
                        (side == &pipe.client ? counts.downLost : counts.upLost) += held;
                    } else {
                        for (Segment& s : side->held) {
                            side->out.push_back(std::move(s));
                        }
                    }
                    side->held.clear();
                }
                // One end went during the stall. The survivor still gets its released frames
                // before it is closed.
                if (pipe.client.fd < 0 || pipe.server.fd < 0) {
                    pipe.closeWhenOut = true;
                }
            }
        }
        // Pipes are erased under the lock, which the polling thread also holds whenever it walks
        // the list.
        pipes.remove_if([](const Pipe& p) { return p.client.fd < 0 && p.server.fd < 0; });
    }

    void accept(int index) {
        Gate& gate = gates[static_cast<std::size_t>(index)];
        // Takes one connection per pass; poll reports the listener again while others wait. The
        // listener is non-blocking, so a caller that has already gone cannot hang the thread here
        // with the mutex held.
        const int fd = ::accept(gate.listener, nullptr, nullptr);
        if (fd < 0) {
            return;
        }
        // Stalls and blackholes refuse new connections too, so a device cannot get round its fault
        // by reconnecting.
        if (gate.fault != Fault::None) {
            int refused = fd;
            resetSocket(refused);  // a cut-off device reaches nothing
            return;
        }
        const int up = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(upstreamPort);
        // The upstream host has to be a numeric IPv4 address: inet_pton looks up no names.
        inet_pton(AF_INET, upstreamHost.c_str(), &address.sin_addr);
        if (connect(up, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(up);
            int refused = fd;
            resetSocket(refused);
            return;
        }
        // Set after connect, which therefore blocks until it succeeds or fails and needs no
        // handling of a connection in progress.
        nonBlocking(fd);
        nonBlocking(up);
        Pipe& pipe = pipes.emplace_back();
        pipe.gate = index;
        pipe.client.fd = fd;
        pipe.server.fd = up;
        ++gate.made;
    }

    // Reads what `from` has and passes it on to `to` as the gate's fault says.
    void carry(Pipe& pipe, Side& from, Side& to, bool up) {
        char buffer[16384];
        bool ended = false;
        while (true) {
            const ssize_t n = read(from.fd, buffer, sizeof buffer);
            if (n > 0) {
                from.in.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            break;
        }
        const Fault fault = gates[static_cast<std::size_t>(pipe.gate)].fault;
        Segment segment;
        while (nextSegment(from, segment)) {
            if (up && segment.data) {
                ++gates[static_cast<std::size_t>(pipe.gate)].fromDevice;
            }
            if (!up && segment.close) {
                // The server closes only a connection it no longer counts (its silence
                // limit, say), whether or not the close gets through.
                unstale(pipe);
            }
            if (pipe.dead || fault == Fault::Blackhole || to.fd < 0) {
                (up ? counts.upLost : counts.downLost) += segment.data ? 1U : 0U;
            } else if (fault == Fault::Stall) {
                (up ? counts.upHeld : counts.downHeld) += segment.data ? 1U : 0U;
                to.held.push_back(std::move(segment));
            } else {
                to.out.push_back(std::move(segment));
            }
        }
        if (ended) {
            // After what came with the end: a device's last frames (its leave, its close)
            // often arrive in the same read as its going.
            endSide(pipe, from);
        }
    }

    // Closes one end and decides what the other learns of it. Without a fault the other end is
    // closed once its queue is written. Under a fault it is told nothing: a server left behind is
    // counted as stale, and a device left behind stays connected until setFault clears the fault.
    void endSide(Pipe& pipe, Side& side) {
        const bool client = &side == &pipe.client;
        const Fault fault = gates[static_cast<std::size_t>(pipe.gate)].fault;
        if (!client) {
            unstale(pipe);
        }
        resetSocket(side.fd);
        // An unfinished frame can never be completed now, and what was queued for this end has
        // nowhere to go.
        side.in.clear();
        (client ? counts.downLost : counts.upLost) += dataFrames(side.out);
        side.out.clear();
        Side& other = client ? pipe.server : pipe.client;
        if (other.fd < 0) {
            return;
        }
        if (fault == Fault::None && !pipe.dead) {
            pipe.closeWhenOut = true;  // pass the end on once the rest is through
        } else if (client && !pipe.stale) {
            pipe.stale = true;  // the server keeps a connection its device has given up
            ++counts.stale;
        }
    }

    void flush(Pipe& pipe, Side& side) {
        while (side.fd >= 0 && !side.out.empty()) {
            Segment& front = side.out.front();
            // A peer that has gone gives an error here, never a SIGPIPE that ends the process.
            const ssize_t n = send(side.fd, front.bytes.data() + side.written,
                                   front.bytes.size() - side.written, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    endSide(pipe, side);
                }
                return;
            }
            side.written += static_cast<std::size_t>(n);
            if (side.written == front.bytes.size()) {
                if (&side == &pipe.client && front.data) {
                    ++gates[static_cast<std::size_t>(pipe.gate)].toDevice;
                }
                side.out.pop_front();
                side.written = 0;
            }
        }
    }

    void run() {
        std::vector<pollfd> fds;
        while (!stopping) {
            std::size_t polledGates = 0;  // gates may be added while the lock is let go
            {
                const std::lock_guard lock(mutex);
                polledGates = gates.size();
                fds.clear();
                fds.push_back({wake[0], POLLIN, 0});
                for (const Gate& gate : gates) {
                    fds.push_back({gate.listener, POLLIN, 0});
                }
                for (const Pipe& pipe : pipes) {
                    for (const Side* side : {&pipe.client, &pipe.server}) {
                        if (side->fd >= 0) {
                            const short events =
                                static_cast<short>(POLLIN | (side->out.empty() ? 0 : POLLOUT));
                            fds.push_back({side->fd, events, 0});
                        }
                    }
                }
            }
            poll(fds.data(), fds.size(), 20);
            if ((fds[0].revents & POLLIN) != 0) {
                char drain[64];
                (void)!read(wake[0], drain, sizeof drain);
            }
            const std::lock_guard lock(mutex);
            for (std::size_t g = 0; g < polledGates; ++g) {
                if ((fds[1 + g].revents & POLLIN) != 0) {
                    accept(static_cast<int>(g));
                }
            }
            for (Pipe& pipe : pipes) {
                if (pipe.client.fd >= 0) {
                    carry(pipe, pipe.client, pipe.server, true);
                }
                if (pipe.server.fd >= 0) {
                    carry(pipe, pipe.server, pipe.client, false);
                }
                flush(pipe, pipe.server);
                flush(pipe, pipe.client);
                if (pipe.closeWhenOut && pipe.client.out.empty() && pipe.server.out.empty()) {
                    closePipe(pipe);
                }
            }
            pipes.remove_if([](const Pipe& p) { return p.client.fd < 0 && p.server.fd < 0; });
        }
    }
};

FaultProxy::FaultProxy(std::string upstreamHost, std::uint16_t upstreamPort)
    : mImpl(std::make_unique<Impl>()) {
    mImpl->upstreamHost = std::move(upstreamHost);
    mImpl->upstreamPort = upstreamPort;
    // The wake pipe must exist before the thread starts, as its first poll uses it. A throw here
    // leaves no thread to join.
    if (pipe(mImpl->wake) != 0) {
        throw std::runtime_error("fault proxy: no pipe");
    }
    fcntl(mImpl->wake[0], F_SETFL, O_NONBLOCK);
    // The thread keeps a plain pointer to Impl, which stays valid because the destructor joins
    // before mImpl is released.
    mImpl->thread = std::thread([impl = mImpl.get()] { impl->run(); });
}

FaultProxy::~FaultProxy() {
    // The flag is set before the wake-up so that the woken thread sees it. After the join nothing
    // else uses the sockets, so they are closed without the lock.
    mImpl->stopping = true;
    mImpl->wakeUp();
    mImpl->thread.join();
    for (Pipe& pipe : mImpl->pipes) {
        resetSocket(pipe.client.fd);
        resetSocket(pipe.server.fd);
    }
    for (Impl::Gate& gate : mImpl->gates) {
        close(gate.listener);
    }
    close(mImpl->wake[0]);
    close(mImpl->wake[1]);
}

int FaultProxy::addGate() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free port; getsockname below reads back which one it was.
    address.sin_port = 0;
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 64) != 0) {
        close(fd);
        throw std::runtime_error("fault proxy: cannot listen");
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    // The socket already listens, so early connections wait in its backlog until the wake-up makes
    // the thread poll it. Gates are never removed, so the index returned stays valid for the
    // proxy's life.
    const std::lock_guard lock(mImpl->mutex);
    Impl::Gate& gate = mImpl->gates.emplace_back();
    gate.listener = fd;
    gate.port = ntohs(address.sin_port);
    mImpl->wakeUp();
    return static_cast<int>(mImpl->gates.size()) - 1;
}

std::uint16_t FaultProxy::port(int gate) const {
    const std::lock_guard lock(mImpl->mutex);
    return mImpl->gates.at(static_cast<std::size_t>(gate)).port;
}

std::string FaultProxy::url(int gate) const {
    return std::string("ws://127.0.0.1:").append(std::to_string(port(gate))).append("/");
}

void FaultProxy::setFault(int gate, Fault fault) {
    const std::lock_guard lock(mImpl->mutex);
    mImpl->setFault(gate, fault);
    mImpl->wakeUp();
}

FaultProxy::Fault FaultProxy::fault(int gate) const {
    const std::lock_guard lock(mImpl->mutex);
    return mImpl->gates.at(static_cast<std::size_t>(gate)).fault;
}

FaultProxy::Counts FaultProxy::counts() const {
    const std::lock_guard lock(mImpl->mutex);
    return mImpl->counts;
}

// Counts device ends still open: a connection that only the server still holds is left out. An
// unknown gate gives 0, where the other getters throw.
std::uint64_t FaultProxy::openConnections(int gate) const {
    const std::lock_guard lock(mImpl->mutex);
    std::uint64_t open = 0;
    for (const Pipe& pipe : mImpl->pipes) {
        open += pipe.gate == gate && pipe.client.fd >= 0 ? 1U : 0U;
    }
    return open;
}

std::uint64_t FaultProxy::framesToDevice(int gate) const {
    const std::lock_guard lock(mImpl->mutex);
    return mImpl->gates.at(static_cast<std::size_t>(gate)).toDevice;
}

std::uint64_t FaultProxy::framesFromDevice(int gate) const {
    const std::lock_guard lock(mImpl->mutex);
    return mImpl->gates.at(static_cast<std::size_t>(gate)).fromDevice;
}

std::uint64_t FaultProxy::connectionsMade(int gate) const {
    const std::lock_guard lock(mImpl->mutex);
    return mImpl->gates.at(static_cast<std::size_t>(gate)).made;
}

}  // namespace kaz
