#include "net/Reload.h"

namespace kaz::server {

namespace {

void reopenLog(Logger& logger, const ServerOptions& options) {
    try {
        logger.open(options.logFormat, options.logFile);
        if (!options.logFile.empty()) {
            logger.write(LogLevel::info, "reopened the log file " + options.logFile);
        }
    } catch (const LogFileError& error) {
        logger.write(LogLevel::error,
                     std::string(error.what()).append("; log lines go on to the file in use"));
    }
}

}  // namespace

void reloadSettings(Server& server, Logger& logger, ServerOptions& running,
                    const std::function<ServerOptions()>& read) {
    ServerOptions next;
    ServerOptions taken;
    try {
        next = read();
        taken = takeLiveSettings(running, next);
    } catch (const std::exception& error) {
        reopenLog(logger, running);
        logger.write(LogLevel::error, std::string("reload refused: ")
                                          .append(error.what())
                                          .append("; the running settings are kept"));
        return;
    }
    reopenLog(logger, taken);
    server.setLimits(taken.server.limits);

    std::string kept;
    std::size_t changed = 0;
    for (const SettingChange& change : compareSettings(running, next)) {
        if (change.live) {
            ++changed;
            logger.write(
                LogLevel::info,
                "reload: " + change.name + " " + change.before + " -> " + change.after,
                {{"setting", change.name}, {"before", change.before}, {"after", change.after}});
        } else {
            kept.append(kept.empty() ? "" : ", ").append(change.name);
        }
    }
    if (!kept.empty()) {
        logger.write(LogLevel::warning,
                     "reload: kept until a restart (a running server cannot change them): " + kept);
    }
    if (changed == 0 && kept.empty()) {
        logger.write(LogLevel::info, "reload: no setting changed");
    }
    taken.checkConfig = running.checkConfig;
    running = std::move(taken);
}

}  // namespace kaz::server
