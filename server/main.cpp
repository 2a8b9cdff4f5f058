// kaz-server: reads its settings, raises its open-file limit and serves. SIGTERM drains
// (no new games, the rooms held finish for up to the drain timeout), then closes what is
// left as going away and exits; a second SIGTERM, or SIGINT, stops at once. SIGHUP opens
// the log file again and reloads the settings a running server can change.
// --check-config reads the settings, prints what the server would run with and exits.
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <sstream>
#include <thread>

#include "net/Config.h"
#include "net/Logger.h"
#include "net/Reload.h"
#include "net/Server.h"

namespace {

using kaz::server::LogLevel;

// --check-config: the settings, the TLS files with them, and what the server would run
// with; 0 when all of it is valid.
int checkConfig(const kaz::server::ServerOptions& options, kaz::server::Logger& log) {
    try {
        kaz::server::checkTlsFiles(options.server);
    } catch (const std::exception& error) {
        log.write(LogLevel::error, error.what());
        return 2;
    }
    std::cout << "# kaz-server " << KAZ_VERSION << ": the settings"
              << (options.configFile.empty() ? "" : " of " + options.configFile)
              << " are valid; it would run with these\n"
              << kaz::server::describeSettings(options);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Every line, start-up errors too, goes through the log; until the settings are read
    // it is plain text on standard error.
    kaz::server::Logger log(std::cerr);
    std::optional<kaz::server::ServerOptions> options;
    try {
        options = kaz::server::parseCommandLine(argc, argv, std::cout);
    } catch (const kaz::server::ConfigError& error) {
        log.write(LogLevel::error, error.what());
        return 2;
    }
    if (!options) {
        return 0;
    }
    if (options->checkConfig) {
        return checkConfig(*options, log);
    }

    // Signals are taken by one waiting thread, never by a handler inside the server.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        log.open(options->logFormat, options->logFile);
    } catch (const kaz::server::LogFileError& error) {
        log.write(LogLevel::error, error.what());
        return 1;
    }
    try {
        const auto files = kaz::server::raiseOpenFileLimit();
        kaz::server::Server server(options->server, log.sink());
        server.start();
        log.write(LogLevel::info, std::string("kaz-server ")
                                      .append(KAZ_VERSION)
                                      .append(", open-file limit ")
                                      .append(std::to_string(files)));
        // What the server runs with; read and changed on the I/O thread only.
        kaz::server::ServerOptions running = *options;
        const auto readAgain = [argc, argv] {
            std::ostringstream ignored;
            auto again = kaz::server::parseCommandLine(argc, argv, ignored);
            if (!again) {
                throw kaz::server::ConfigError("the command line no longer gives settings");
            }
            return *again;
        };
        std::atomic<bool> finished{false};
        std::thread waiter([&] {
            bool drainAsked = false;
            while (true) {
                int signal = 0;
                sigwait(&stopSignals, &signal);
                if (finished) {
                    return;
                }
                if (signal == SIGHUP) {
                    server.post([&] {
                        log.write(LogLevel::info, "SIGHUP: reloading the settings");
                        kaz::server::reloadSettings(server, log, running, readAgain);
                    });
                    continue;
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
        // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread)
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
    } catch (const std::exception& error) {
        log.write(LogLevel::error, error.what());
        return 1;
    }
    return 0;
}
