#include "net/Logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <ostream>

namespace kaz::server {

namespace {

// The length of the UTF-8 sequence that starts `text` at `at`; 0 when it is not one.
std::size_t utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned min = 0;
    unsigned code = 0;
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xe0) == 0xc0) {
        length = 2;
        min = 0x80;
        code = lead & 0x1fU;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        min = 0x800;
        code = lead & 0x0fU;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        min = 0x10000;
        code = lead & 0x07U;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(at + i) & 0x3fU);
    }
    if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
        return 0;
    }
    return length;
}

// A JSON string's body: quotes, backslashes and control characters escaped, and bytes
// that are not UTF-8 (a peer's text, say) replaced, so that every line parses.
void appendJsonText(std::string& out, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out.append("\\n");
        } else if (c == '\t') {
            out.append("\\t");
        } else if (u < 0x20 || u == 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            out.append("\\u00");
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 0xf]);
        } else if (u >= 0x80) {
            const std::size_t length = utf8Length(text, at);
            if (length == 0) {
                out.append("\\ufffd");
                ++at;
                continue;
            }
            out.append(text.substr(at, length));
            at += length;
            continue;
        } else {
            out.push_back(c);
        }
        ++at;
    }
}

// A field's value in a plain line: as it is, or quoted when it holds a space or a quote.
void appendPlainValue(std::string& out, std::string_view value) {
    if (!value.empty() && value.find_first_of(" \"=") == std::string_view::npos) {
        out.append(value);
        return;
    }
    out.push_back('"');
    for (const char c : value) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

std::string errnoText() {
    return std::strerror(errno);
}

}  // namespace

std::optional<LogFormat> parseLogFormat(std::string_view text) {
    if (text == "plain") {
        return LogFormat::plain;
    }
    if (text == "json") {
        return LogFormat::json;
    }
    return std::nullopt;
}

std::string_view formatName(LogFormat format) {
    return format == LogFormat::json ? "json" : "plain";
}

Logger::Logger(std::ostream& err) : mErr(err) {}

Logger::~Logger() {
    if (mFile >= 0) {
        ::close(mFile);
    }
}

void Logger::open(LogFormat format, const std::string& path) {
    int file = -1;
    if (!path.empty()) {
        file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
        if (file < 0) {
            const std::string cause = errnoText();
            const std::lock_guard lock(mMutex);
            mFormat = format;
            throw LogFileError(
                std::string("cannot open the log file ").append(path).append(": ").append(cause));
        }
    }
    const std::lock_guard lock(mMutex);
    if (mFile >= 0) {
        ::close(mFile);
    }
    mFile = file;
    mPath = path;
    mFormat = format;
}

std::string Logger::path() const {
    const std::lock_guard lock(mMutex);
    return mPath;
}

std::string Logger::line(LogFormat format, const LogRecord& record,
                         std::chrono::system_clock::time_point time) {
    const auto since = time.time_since_epoch();
    const std::time_t seconds =
        static_cast<std::time_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[40];
    std::string out;
    if (format == LogFormat::plain) {
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
        out.append(stamp).append(" ").append(levelName(record.level)).append(" ");
        out.append(record.message);
        for (const LogField& field : record.fields) {
            out.append(" ").append(field.name).append("=");
            appendPlainValue(out, field.value);
        }
        return out;
    }
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000;
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03dZ", static_cast<int>(millis));
    out.append(R"({"time":")").append(stamp).append(fraction);
    out.append(R"(","level":")").append(levelName(record.level));
    out.append(R"(","message":")");
    appendJsonText(out, record.message);
    out.push_back('"');
    for (const LogField& field : record.fields) {
        out.append(",\"");
        appendJsonText(out, field.name);
        out.append("\":");
        if (field.number) {
            out.append(field.value);
        } else {
            out.push_back('"');
            appendJsonText(out, field.value);
            out.push_back('"');
        }
    }
    out.push_back('}');
    return out;
}

void Logger::write(const LogRecord& record) {
    const auto now = std::chrono::system_clock::now();
    const std::lock_guard lock(mMutex);
    std::string text = line(mFormat, record, now);
    text.push_back('\n');
    mErr << text << std::flush;
    if (mFile >= 0) {
        std::string_view rest = text;
        while (!rest.empty()) {
            const ssize_t n = ::write(mFile, rest.data(), rest.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;  // a full disk: standard error still has the line
            }
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
    }
}

void Logger::write(LogLevel level, std::string_view message, std::vector<LogField> fields) {
    write(LogRecord{level, message, std::move(fields)});
}

LogSink Logger::sink() {
    return [this](const LogRecord& record) { write(record); };
}

}  // namespace kaz::server
