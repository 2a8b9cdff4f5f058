// kaz-server's log: each line with its UTC time and level, in plain text or as one JSON
// object a line, to standard error and to a log file when one is set. The file can be
// opened again by its path at any time, so that a log rotation that moved it away gets a
// new file; the lines go on to the old one if the new one cannot be opened.
#pragma once

#include <chrono>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "net/LogRecord.h"

namespace kaz::server {

enum class LogFormat { plain, json };

// "plain" or "json"; none for anything else.
[[nodiscard]] std::optional<LogFormat> parseLogFormat(std::string_view text);
[[nodiscard]] std::string_view formatName(LogFormat format);

// The log file cannot be opened; the text names it and the cause.
class LogFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Logger {
public:
    // Lines always go to `err`.
    explicit Logger(std::ostream& err);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // From now on lines take this form and go to this file too (none when `path` is empty);
    // the file is opened again even when its path has not changed. Throws LogFileError
    // when it cannot be opened: the format is taken and the file in use, if any, kept.
    void open(LogFormat format, const std::string& path);
    void write(const LogRecord& record);
    void write(LogLevel level, std::string_view message, std::vector<LogField> fields = {});
    // Writes into this logger; valid while it lives.
    [[nodiscard]] LogSink sink();
    [[nodiscard]] std::string path() const;

    // One line (without its newline) as `format` writes it at `time`.
    [[nodiscard]] static std::string line(LogFormat format, const LogRecord& record,
                                          std::chrono::system_clock::time_point time);

private:
    mutable std::mutex mMutex;
    std::ostream& mErr;
    LogFormat mFormat = LogFormat::plain;
    std::string mPath;
    int mFile = -1;
};

}  // namespace kaz::server
