// kaz-server: reads its settings, raises its open-file limit and serves. SIGTERM drains
// (no new games, the rooms held finish for up to the drain timeout), then closes what is
// left as going away and exits; a second SIGTERM, or SIGINT, stops at once.
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "net/Config.h"
#include "net/Server.h"

namespace {

// Log lines with their UTC time, to stderr and to the log file when one is set.
class LogOutput {
public:
    explicit LogOutput(const std::string& path) {
        if (!path.empty()) {
            mFile.open(path, std::ios::app);
            if (!mFile) {
                throw kaz::server::ConfigError(std::string("cannot open log file ").append(path));
            }
        }
    }

    void line(std::string_view text) {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ ", &utc);
        const std::lock_guard lock(mMutex);
        std::cerr << stamp << text << '\n';
        if (mFile) {
            mFile << stamp << text << '\n';
            mFile.flush();
        }
    }

private:
    std::mutex mMutex;
    std::ofstream mFile;
};

}  // namespace

int main(int argc, char** argv) {
    std::optional<kaz::server::ServerOptions> options;
    try {
        options = kaz::server::parseCommandLine(argc, argv, std::cout);
    } catch (const kaz::server::ConfigError& error) {
        std::cerr << "kaz-server: " << error.what() << "\n";
        return 2;
    }
    if (!options) {
        return 0;
    }

    // Signals are taken by one waiting thread, never by a handler inside the server.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        LogOutput log(options->logFile);
        const auto files = kaz::server::raiseOpenFileLimit();
        kaz::server::Server server(options->server,
                                   [&log](std::string_view text) { log.line(text); });
        server.start();
        log.line(std::string("kaz-server ")
                     .append(KAZ_VERSION)
                     .append(", open-file limit ")
                     .append(std::to_string(files)));
        std::atomic<bool> finished{false};
        std::thread waiter([&] {
            bool drainAsked = false;
            while (true) {
                int signal = 0;
                sigwait(&stopSignals, &signal);
                if (finished) {
                    return;
                }
                if (signal == SIGTERM && !drainAsked) {
                    drainAsked = true;
                    server.drain("server stopped (SIGTERM)");
                    continue;
                }
                if (signal == SIGINT || signal == SIGTERM) {
                    server.stop(signal == SIGINT ? "server stopped (SIGINT)"
                                                 : "server stopped (SIGTERM)");
                    return;
                }
            }
        });
        server.run();
        finished = true;
        // Wakes the waiter when the server ended by itself.
        // The waiter sits in sigwait: the signal ends its wait, not the thread.
        pthread_kill(waiter.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
        waiter.join();
    } catch (const std::exception& error) {
        std::cerr << "kaz-server: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
