// A protocol client without the game's client: sends frames as built by the test
// (broken ones too) and keeps what the server answers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "MpFixture.h"
#include "WireVersion.h"
#include "kaz/kaz.pb.h"
#include "platform/mp/WireLink.h"

namespace kaz::test {

struct RawPeer {
    IoLoop loop;
    std::vector<wire::ServerMessage> got;
    bool opened = false;
    bool closed = false;
    std::string closeCause;
    WireLink link;

    explicit RawPeer(const std::string& url)
        : link(loop, WireLink::Handlers{[this] { opened = true; },
                                        [this](std::string_view frame) {
                                            wire::ServerMessage message;
                                            EXPECT_TRUE(message.ParseFromArray(
                                                frame.data(), static_cast<int>(frame.size())));
                                            got.push_back(message);
                                        },
                                        [this](const std::string& cause, bool) {
                                            closed = true;
                                            closeCause = cause;
                                        }}) {
        LinkSettings settings;
        settings.connectTimeout = 5;
        link.open(url, settings);
    }

    void send(const wire::ClientMessage& message) { link.send(message.SerializeAsString()); }
    void sendBytes(std::string bytes) { link.send(std::move(bytes)); }

    // Polls this peer (and the others given) until `done` or a time-out.
    bool pumpUntil(const std::function<bool()>& done, const Peers& others = {},
                   double seconds = 5) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (!done()) {
            loop.poll();
            for (Peer* p : others) {
                p->client->poll();
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    [[nodiscard]] bool has(wire::ServerMessage::KindCase kind) const {
        return std::any_of(got.begin(), got.end(),
                           [kind](const auto& m) { return m.kind_case() == kind; });
    }
    [[nodiscard]] std::string fatalError() const {
        for (const auto& m : got) {
            if (m.has_error() && m.error().fatal()) {
                return m.error().code();
            }
        }
        return "";
    }

    void greet(const std::string& version = "v2.3") {
        wire::ClientMessage hello;
        hello.mutable_hello()->set_game_version(version);
        hello.mutable_hello()->set_wire_version(kaz::wire::kWireVersion);
        send(hello);
        ASSERT_TRUE(pumpUntil([&] { return has(wire::ServerMessage::kLobbyJoined); }));
    }
    void join(const std::string& room) {
        wire::ClientMessage join;
        join.mutable_join_room()->set_name(room);
        send(join);
        ASSERT_TRUE(pumpUntil([&] { return has(wire::ServerMessage::kRoomJoined); }));
    }
};

// A bare TCP connection to the server, for what no WebSocket client would send.
class TcpProbe {
public:
    // `receiveBuffer` (bytes), when given, is set before connecting: a reader that takes in
    // little and stops reading stalls the server's writes soon.
    explicit TcpProbe(std::uint16_t port, int receiveBuffer = 0, int waitSeconds = 10) {
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) {
            ::setsockopt(mFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        timeval wait{waitSeconds, 0};
        ::setsockopt(mFd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        mConnected = ::connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~TcpProbe() { ::close(mFd); }
    TcpProbe(const TcpProbe&) = delete;
    TcpProbe& operator=(const TcpProbe&) = delete;

    [[nodiscard]] bool connected() const { return mConnected; }
    // Reads up to the end of an HTTP head.
    std::string readHead() {
        std::string out;
        char c = 0;
        while (out.find("\r\n\r\n") == std::string::npos && ::recv(mFd, &c, 1, 0) == 1) {
            out.push_back(c);
        }
        return out;
    }
    // All of `bytes`, or as much as goes before the connection fails.
    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto n = ::send(mFd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // Exactly `count` bytes; empty when the connection ends or the wait runs out first.
    std::string readBytes(std::size_t count) {
        std::string out(count, '\0');
        std::size_t got = 0;
        while (got < count) {
            const auto n = ::recv(mFd, out.data() + got, count - got, 0);
            if (n <= 0) {
                return {};
            }
            got += static_cast<std::size_t>(n);
        }
        return out;
    }
    // Everything until the server closes (or the wait runs out).
    std::string readAll(bool* closedByServer = nullptr) {
        std::string out;
        char buffer[4096];
        while (true) {
            const auto n = ::recv(mFd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                if (closedByServer != nullptr) {
                    *closedByServer = n == 0;
                }
                return out;
            }
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    int mFd = -1;
    bool mConnected = false;
};

}  // namespace kaz::test
