// Accepting on a busy server: connections that wait in the listen queue while the loop has
// long turns to run are taken together, not one per turn, so that a burst of devices
// connecting to a server whose every room is playing gets its answers within a few turns.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/Server.h"

namespace kaz::server {
namespace {

int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API's cast
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A loop that is never idle: a handler that takes a while and posts itself again, as the
// reads of thousands of playing devices keep a server's loop busy. Counts its turns until
// told to stop.
struct BusyLoop {
    Server& server;
    std::atomic<bool> stop{false};
    std::atomic<int> turns{0};

    void turn() {
        if (stop) {
            return;
        }
        ++turns;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        server.post([this] { turn(); });
    }
};

TEST(Accept, ConnectionsWaitingWhileTheLoopIsBusyAreAnsweredWithinAFewOfItsTurns) {
    constexpr int kConnections = 40;
    const ServerSettings settings;
    Server server(settings);
    server.start();
    std::thread io([&server] { server.run(); });

    // The loop is held while every connection lands in the listen queue and sends its
    // request (a plain GET, which a server with no web root answers "not found").
    std::mutex mutex;
    std::condition_variable released;
    bool held = true;
    server.post([&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return !held; });
    });
    std::vector<int> fds;
    const std::string request = "GET /none HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (int i = 0; i < kConnections; ++i) {
        const int fd = connectTo(server.port());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        fds.push_back(fd);
    }
    BusyLoop busy{server};
    server.post([&busy] { busy.turn(); });
    {
        const std::lock_guard lock(mutex);
        held = false;
    }
    released.notify_all();

    // Each answer, and the loop's turns by the time the last one came.
    int answered = 0;
    for (const int fd : fds) {
        char head[16] = {};
        if (::recv(fd, head, sizeof head - 1, 0) > 0 &&
            std::string(head).rfind("HTTP/1.1 ", 0) == 0) {
            ++answered;
        }
    }
    const int turns = busy.turns;
    busy.stop = true;
    for (const int fd : fds) {
        ::close(fd);
    }
    server.stop("test over");
    io.join();

    EXPECT_EQ(answered, kConnections);
    // Taken one per turn, the last would wait for about as many turns as there are
    // connections; taken together, the handshakes all run side by side.
    EXPECT_LT(turns, kConnections / 4) << "busy turns before the last answer";
}

}  // namespace
}  // namespace kaz::server
