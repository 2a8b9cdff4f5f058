// kaz-server as a process of its own (the built program), its log read until it listens.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"

namespace kaz::test {

class ServerProcess {
public:
    explicit ServerProcess(const std::vector<std::string>& args) {
        const int err = testing::spawnReading(KAZ_SERVER_BINARY, args, STDERR_FILENO, mPid);
        EXPECT_GE(err, 0) << "kaz-server did not start";
        mErr = err < 0 ? nullptr : fdopen(err, "r");
    }
    ~ServerProcess() {
        if (mPid > 0 && !mExited) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        if (mErr != nullptr) {
            fclose(mErr);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The port from the server's "listening on HOST:PORT" line; 0 if it never came.
    std::uint16_t port() {
        char line[512];
        while (mErr != nullptr && fgets(line, sizeof line, mErr) != nullptr) {
            const std::string text(line);
            const auto at = text.find("listening on ");
            if (at != std::string::npos) {
                return static_cast<std::uint16_t>(std::stoi(text.substr(text.rfind(':') + 1)));
            }
        }
        return 0;
    }
    void signal(int number) { kill(mPid, number); }
    [[nodiscard]] pid_t pid() const { return mPid; }
    // The exit status once it has exited by itself within `seconds`; -1 otherwise.
    int waitExit(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(mPid, &status, WNOHANG) == mPid) {
                mExited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

private:
    pid_t mPid = -1;
    bool mExited = false;
    FILE* mErr = nullptr;
};

}  // namespace kaz::test
