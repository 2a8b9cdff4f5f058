// The server built into the game: started when nothing answers on its port, left alone when
// a server already answers there, one server for two games that start at once, and a port
// that cannot be had reported as such. Every port is a free one found by the test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "app/EmbeddedServer.h"
#include "net/Server.h"

namespace kaz {
namespace {

// A TCP socket bound to 127.0.0.1 (port 0: a free one), listening or not.
class BoundSocket {
public:
    BoundSocket(std::uint16_t port, bool listening) : mFd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        auto* raw = reinterpret_cast<sockaddr*>(&address);
        socklen_t size = sizeof address;
        mOk = mFd >= 0 && ::bind(mFd, raw, size) == 0 && ::getsockname(mFd, raw, &size) == 0 &&
              (!listening || ::listen(mFd, 4) == 0);
        mPort = ntohs(address.sin_port);
    }
    ~BoundSocket() {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    [[nodiscard]] bool ok() const { return mOk; }
    [[nodiscard]] std::uint16_t port() const { return mPort; }

private:
    int mFd;
    bool mOk = false;
    std::uint16_t mPort = 0;
};

// A port nothing listens on: bound for a moment by the system's choice, then let go.
std::uint16_t freePort() {
    const BoundSocket probe(0, false);
    EXPECT_TRUE(probe.ok());
    return probe.port();
}

const EmbeddedServer::LogSink quiet = [](std::string_view) {};

TEST(EmbeddedServer, StartsWhenNothingAnswersAndStopsWithTheGame) {
    const std::uint16_t port = freePort();
    ASSERT_FALSE(serverAnswers(port, 0.2));
    {
        LocalServer local = useLocalServer("127.0.0.1", port, quiet);
        ASSERT_EQ(local.source, LocalServer::Source::Started) << local.error;
        ASSERT_NE(local.server, nullptr);
        EXPECT_EQ(local.port, port);
        EXPECT_EQ(local.server->port(), port);
        EXPECT_TRUE(serverAnswers(port, 1.0));
    }
    // Gone with its owner, and the port free again.
    EXPECT_FALSE(serverAnswers(port, 0.2));
    const BoundSocket again(port, true);
    EXPECT_TRUE(again.ok());
}

TEST(EmbeddedServer, UsesTheServerThatAlreadyAnswers) {
    server::ServerSettings settings;  // 127.0.0.1, a free port
    server::Server running(settings);
    running.start();
    std::thread thread([&running] { running.run(); });

    LocalServer local = useLocalServer("127.0.0.1", running.port(), quiet);
    EXPECT_EQ(local.source, LocalServer::Source::Found);
    EXPECT_EQ(local.server, nullptr);
    EXPECT_EQ(local.port, running.port());

    running.stop("test over");
    thread.join();
}

TEST(EmbeddedServer, TwoGamesStartingAtOnceShareOneServer) {
    const std::uint16_t port = freePort();
    auto first =
        std::async(std::launch::async, [port] { return useLocalServer("127.0.0.1", port, quiet); });
    auto second =
        std::async(std::launch::async, [port] { return useLocalServer("127.0.0.1", port, quiet); });
    LocalServer a = first.get();
    LocalServer b = second.get();
    const int started = (a.source == LocalServer::Source::Started ? 1 : 0) +
                        (b.source == LocalServer::Source::Started ? 1 : 0);
    const int found = (a.source == LocalServer::Source::Found ? 1 : 0) +
                      (b.source == LocalServer::Source::Found ? 1 : 0);
    EXPECT_EQ(started, 1) << a.error << " / " << b.error;
    EXPECT_EQ(found, 1);
    EXPECT_EQ(a.port, port);
    EXPECT_EQ(b.port, port);
}

TEST(EmbeddedServer, PortZeroTakesAnyFreePort) {
    LocalServer local = useLocalServer("127.0.0.1", 0, quiet);
    ASSERT_EQ(local.source, LocalServer::Source::Started) << local.error;
    EXPECT_NE(local.port, 0);
    EXPECT_TRUE(serverAnswers(local.port, 1.0));
}

TEST(EmbeddedServer, APortHeldByWhatDoesNotAnswerIsAFailureWithItsReason) {
    // Bound but not listening: nothing answers, and the port cannot be had either.
    const BoundSocket holder(0, false);
    ASSERT_TRUE(holder.ok());
    LocalServer local = useLocalServer("127.0.0.1", holder.port(), quiet);
    EXPECT_EQ(local.source, LocalServer::Source::Failed);
    EXPECT_EQ(local.server, nullptr);
    EXPECT_NE(local.error.find("cannot listen"), std::string::npos) << local.error;
}

TEST(EmbeddedServer, ServesTheBrowserBuildOnItsPort) {
    const std::filesystem::path root = std::filesystem::path(::testing::TempDir()) /
                                       ("kaz-embedded-web-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    std::ofstream(root / "index.html") << "the tab's page";
    LocalServer local = useLocalServer("127.0.0.1", 0, quiet, root.string());
    ASSERT_EQ(local.source, LocalServer::Source::Started) << local.error;

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(local.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[1024];
    for (ssize_t n = 0; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::filesystem::remove_all(root);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0U) << reply;
    EXPECT_NE(reply.find("\r\n\r\nthe tab's page"), std::string::npos) << reply;
}

}  // namespace
}  // namespace kaz
