// One event of the server's log: how serious it is, its text and what it is about (the
// connection, the client's address, the room). Whoever writes the log decides how it
// looks; a sink that takes plain text gets the message alone.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kaz::server {

enum class LogLevel { info, warning, error };

[[nodiscard]] constexpr std::string_view levelName(LogLevel level) {
    switch (level) {
        case LogLevel::warning:
            return "warning";
        case LogLevel::error:
            return "error";
        case LogLevel::info:
            break;
    }
    return "info";
}

struct LogField {
    std::string name;
    std::string value;
    bool number = false;  // written as a JSON number, not a string
};

struct LogRecord {
    LogLevel level = LogLevel::info;
    std::string_view message;
    std::vector<LogField> fields;

    // A sink of plain text (the game's own server, a test) takes the message.
    // NOLINTNEXTLINE(google-explicit-constructor)
    operator std::string_view() const { return message; }
};

using LogSink = std::function<void(const LogRecord&)>;

}  // namespace kaz::server
