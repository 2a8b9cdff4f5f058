// A reload of kaz-server's settings while it runs (SIGHUP): the log file is opened again
// by its path, the settings are read again, the limits a running server can change are
// taken and each change logged, and the settings that wait for a restart are named in one
// line and kept. Runs on the server's I/O thread.
#pragma once

#include <functional>

#include "net/Config.h"
#include "net/Logger.h"
#include "net/Server.h"

namespace kaz::server {

// `read` gives the settings as they are now (it throws ConfigError when they cannot be
// read); `running` is what the server runs with, and becomes what it runs with next.
// Logs through `logger`; a failure leaves the settings as they were.
void reloadSettings(Server& server, Logger& logger, ServerOptions& running,
                    const std::function<ServerOptions()>& read);

}  // namespace kaz::server
