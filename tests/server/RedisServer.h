// A real redis-server for tests and tools: started on 127.0.0.1 at a free port with a
// folder of its own (no persistence), stopped and started again at will, killed at the end.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kaz::test {

class RedisServer {
public:
    // The program, or empty when it is not installed.
    static std::string program() {
        for (const char* path : {"/usr/bin/redis-server", "/usr/local/bin/redis-server"}) {
            if (::access(path, X_OK) == 0) {
                return path;
            }
        }
        return {};
    }

    RedisServer() {
        char folder[] = "/tmp/kaz-redis-XXXXXX";
        if (::mkdtemp(folder) != nullptr) {
            mFolder = folder;
        }
    }
    ~RedisServer() {
        stop();
        std::error_code ignored;
        if (!mFolder.empty()) {
            std::filesystem::remove_all(mFolder, ignored);
        }
    }
    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

    // Starts it at a free port (a port taken between our probe and its bind: another).
    bool start() {
        for (int attempt = 0; attempt < 10; ++attempt) {
            const std::uint16_t port = mPort != 0 && attempt == 0 ? mPort : freePort();
            if (port != 0 && launch(port)) {
                mPort = port;
                return true;
            }
        }
        return false;
    }
    // Stops it: its clients see their connections close.
    void stop() {
        if (mPid > 0) {
            ::kill(mPid, SIGCONT);
            ::kill(mPid, SIGTERM);
            int status = 0;
            ::waitpid(mPid, &status, 0);
            mPid = -1;
        }
    }
    // Stops it answering while its port stays open (new connections still complete).
    void pause() const { ::kill(mPid, SIGSTOP); }
    void resume() const { ::kill(mPid, SIGCONT); }
    [[nodiscard]] std::uint16_t port() const { return mPort; }
    [[nodiscard]] bool running() const { return mPid > 0; }

private:
    static std::uint16_t freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        std::uint16_t port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        ::close(fd);
        return port;
    }

    // Whether our own process answers there (not some other one that took the port).
    static bool answers(std::uint16_t port, pid_t pid) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        bool ours = false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            const std::string ask = "INFO server\r\n";
            const std::string mark = "process_id:" + std::to_string(pid) + "\r\n";
            timeval wait{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
            if (::write(fd, ask.data(), ask.size()) == static_cast<ssize_t>(ask.size())) {
                std::string reply;
                char buffer[4096];
                ssize_t got = 0;
                while (reply.find(mark) == std::string::npos && reply.size() < 65536 &&
                       (got = ::read(fd, buffer, sizeof(buffer))) > 0) {
                    reply.append(buffer, static_cast<std::size_t>(got));
                }
                ours = reply.find(mark) != std::string::npos;
            }
        }
        ::close(fd);
        return ours;
    }

    bool launch(std::uint16_t port) {
        const std::string portText = std::to_string(port);
        const std::string log = mFolder + "/redis.log";
        std::vector<std::string> args{program(),   "--port",       portText, "--bind",
                                      "127.0.0.1", "--dir",        mFolder,  "--save",
                                      "",          "--appendonly", "no",     "--logfile",
                                      log,         "--daemonize",  "no"};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that crashed
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (pid < 0) {
            return false;
        }
        mPid = pid;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                mPid = -1;  // it ended: most likely the port was taken meanwhile
                return false;
            }
            if (answers(port, pid)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stop();
        return false;
    }

    std::string mFolder;
    std::uint16_t mPort = 0;
    pid_t mPid = -1;
};

}  // namespace kaz::test
