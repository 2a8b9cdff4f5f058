#include "net/WebFiles.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <utility>

namespace kaz::server {

namespace {

// One open file, closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : mFd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            mFd = std::exchange(other.mFd, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    [[nodiscard]] int get() const { return mFd; }
    [[nodiscard]] bool valid() const { return mFd >= 0; }

private:
    void reset() {
        if (mFd >= 0) {
            ::close(mFd);
            mFd = -1;
        }
    }
    int mFd;
};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// One segment of the path, percent-decoded once; false when it is not a name a file of
// the root can have.
bool decodeSegment(std::string_view raw, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '%') {
            if (i + 2 >= raw.size()) {
                return false;
            }
            const int high = hexDigit(raw[i + 1]);
            const int low = hexDigit(raw[i + 2]);
            if (high < 0 || low < 0) {
                return false;
            }
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) {
            return false;
        }
        out.push_back(c);
    }
    return !out.empty() && out != "." && out != "..";
}

const char* reasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 431:
            return "Request Header Fields Too Large";
        default:
            return "Internal Server Error";
    }
}

std::string statusLine(int status) {
    return std::string("HTTP/1.1 ")
        .append(std::to_string(status))
        .append(" ")
        .append(reasonOf(status))
        .append("\r\n");
}

std::int64_t nanoseconds(const timespec& at) {
    return static_cast<std::int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec;
}

// A strong entity tag from the bytes themselves: the same bytes after a rebuild keep
// their tag, other bytes never share it.
std::string etagOf(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
        1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string tag = "\"";
    for (unsigned int i = 0; i < std::min(length, 16U); ++i) {
        tag.push_back(kHex[digest[i] >> 4]);
        tag.push_back(kHex[digest[i] & 15]);
    }
    tag.push_back('"');
    return tag;
}

// A regular file `name` in the folder `dir`, not followed through a symbolic link.
Fd openFile(int dir, const std::string& name) {
    Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return Fd();
    }
    return fd;
}

bool regularFileExists(int dir, const std::string& name) {
    struct stat info {};
    return ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

WebPath parseTarget(std::string_view target) {
    WebPath path;
    // Only a path (origin-form); the query and a fragment do not choose the file.
    if (target.empty() || target.front() != '/') {
        path.refused = 400;
        return path;
    }
    target = target.substr(0, target.find_first_of("?#"));
    if (target == "/") {
        path.segments.emplace_back("index.html");
        return path;
    }
    target.remove_prefix(1);
    std::string segment;
    while (true) {
        const auto slash = target.find('/');
        if (!decodeSegment(target.substr(0, slash), segment)) {
            path.segments.clear();
            path.refused = 400;
            return path;
        }
        path.segments.push_back(segment);
        if (slash == std::string_view::npos) {
            return path;
        }
        target.remove_prefix(slash + 1);
    }
}

std::string_view contentTypeFor(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".json", "application/json"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
        {".ogg", "audio/ogg"},
        {".wav", "audio/wav"},
    };
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos && name.find('/', dot) == std::string_view::npos) {
        const std::string_view extension = name.substr(dot);
        for (const auto& [known, type] : kTypes) {
            if (equalsIgnoringCase(extension, known)) {
                return type;
            }
        }
    }
    return "application/octet-stream";
}

double encodingWeight(std::string_view acceptEncoding, std::string_view coding) {
    std::optional<double> named;
    std::optional<double> wildcard;
    while (!acceptEncoding.empty()) {
        const auto comma = acceptEncoding.find(',');
        std::string_view item = acceptEncoding.substr(0, comma);
        acceptEncoding =
            comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
        const auto semicolon = item.find(';');
        const std::string_view token = trim(item.substr(0, semicolon));
        double weight = 1.0;
        for (std::string_view params = semicolon == std::string_view::npos
                                           ? std::string_view()
                                           : item.substr(semicolon + 1);
             !params.empty();) {
            const auto next = params.find(';');
            const std::string_view param = trim(params.substr(0, next));
            params = next == std::string_view::npos ? std::string_view() : params.substr(next + 1);
            if (param.size() >= 2 && lower(param[0]) == 'q' && param[1] == '=') {
                const std::string_view value = param.substr(2);
                // Weights are 0 to 1 with up to three decimals; anything else counts as 0.
                weight = 0;
                if (!value.empty() && (value[0] == '0' || value[0] == '1')) {
                    double whole = value[0] - '0';
                    double scale = 0.1;
                    bool fine = true;
                    if (value.size() > 1) {
                        fine = value[1] == '.' && value.size() <= 5;
                        for (std::size_t i = 2; fine && i < value.size(); ++i) {
                            fine = value[i] >= '0' && value[i] <= '9';
                            whole += (value[i] - '0') * scale;
                            scale /= 10;
                        }
                    }
                    weight = fine && whole <= 1.0 ? whole : 0;
                }
            }
        }
        const bool isCoding =
            equalsIgnoringCase(token, coding) ||
            (equalsIgnoringCase(coding, "gzip") && equalsIgnoringCase(token, "x-gzip"));
        if (isCoding) {
            named = std::max(named.value_or(0.0), weight);
        } else if (token == "*") {
            wildcard = weight;
        }
    }
    return named ? *named : wildcard.value_or(0.0);
}

bool etagMatches(std::string_view ifNoneMatch, std::string_view etag) {
    if (etag.empty()) {
        return false;
    }
    while (!ifNoneMatch.empty()) {
        const auto comma = ifNoneMatch.find(',');
        std::string_view tag = trim(ifNoneMatch.substr(0, comma));
        ifNoneMatch =
            comma == std::string_view::npos ? std::string_view() : ifNoneMatch.substr(comma + 1);
        if (tag == "*") {
            return true;
        }
        if (tag.starts_with("W/")) {
            tag.remove_prefix(2);
        }
        if (tag == etag) {
            return true;
        }
    }
    return false;
}

WebReply errorReply(int status, bool close) {
    WebReply reply;
    reply.status = status;
    reply.close = close;
    const std::string body = std::string(reasonOf(status)).append("\n");
    reply.head = statusLine(status);
    if (status == 405) {
        reply.head.append("Allow: GET, HEAD\r\n");
    }
    reply.head.append("Content-Type: text/plain; charset=utf-8\r\n")
        .append("X-Content-Type-Options: nosniff\r\n")
        .append("Content-Length: ")
        .append(std::to_string(body.size()))
        .append("\r\n");
    if (close) {
        reply.head.append("Connection: close\r\n");
    }
    reply.head.append("\r\n");
    reply.body = std::make_shared<const std::string>(body);
    return reply;
}

WebFiles::WebFiles(std::string root) : mRoot(std::move(root)) {}

std::optional<WebFiles::Body> WebFiles::bodyOf(int fd, const std::string& key) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return std::nullopt;
    }
    Body body;
    body.device = info.st_dev;
    body.inode = info.st_ino;
    body.size = static_cast<std::uint64_t>(info.st_size);
    body.modified = nanoseconds(info.st_mtim);
    body.changed = nanoseconds(info.st_ctim);
    if (const auto found = mCache.find(key); found != mCache.end()) {
        const Body& kept = found->second;
        if (kept.device == body.device && kept.inode == body.inode && kept.size == body.size &&
            kept.modified == body.modified && kept.changed == body.changed) {
            return kept;
        }
        mCachedBytes -= kept.bytes->size();
        mCache.erase(found);
    }
    // The files are a few megabytes at most: read whole, once per version.
    auto bytes = std::make_shared<std::string>();
    bytes->resize(static_cast<std::size_t>(body.size));
    std::size_t got = 0;
    while (got < bytes->size()) {
        const auto n =
            ::pread(fd, bytes->data() + got, bytes->size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;  // shorter than it was a moment ago: what is there is what it holds
        }
        got += static_cast<std::size_t>(n);
    }
    bytes->resize(got);
    body.etag = etagOf(*bytes);
    body.bytes = std::move(bytes);
    if (body.etag.empty()) {
        return std::nullopt;
    }
    if (body.bytes->size() <= kCacheBytes) {
        if (mCachedBytes + body.bytes->size() > kCacheBytes) {
            mCache.clear();
            mCachedBytes = 0;
        }
        mCachedBytes += body.bytes->size();
        mCache.emplace(key, body);
    }
    return body;
}

WebReply WebFiles::answer(const WebRequest& request) {
    WebReply reply = respond(request);
    if (request.method == "HEAD") {
        reply.body.reset();  // its head says what a GET would get
    }
    return reply;
}

WebReply WebFiles::respond(const WebRequest& request) {
    const bool head = request.method == "HEAD";
    if (!head && request.method != "GET") {
        return errorReply(405, true);
    }
    if (request.hasBody) {
        return errorReply(400, true);
    }
    const bool close = !request.keepAlive;
    const WebPath path = parseTarget(request.target);
    if (path.refused != 0) {
        return errorReply(path.refused, close);
    }
    const auto notFound = [&] { return errorReply(404, close); };
    if (mRoot.empty()) {
        return notFound();
    }
    // Down from the root a folder at a time, never through a link.
    Fd dir(::open(mRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string key;
    for (std::size_t i = 0; dir.valid() && i + 1 < path.segments.size(); ++i) {
        dir = Fd(::openat(dir.get(), path.segments[i].c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        key.append(path.segments[i]).append("/");
    }
    if (!dir.valid()) {
        return notFound();
    }
    const std::string& name = path.segments.back();
    key.append(name);
    const Fd plain = openFile(dir.get(), name);
    if (!plain.valid()) {
        return notFound();
    }

    // The coding the client weighs highest among those beside the file (br on a tie).
    struct Coding {
        const char* token;
        const char* suffix;
    };
    static constexpr Coding kCodings[] = {{"br", ".br"}, {"gzip", ".gz"}};
    bool varies = false;
    const Coding* chosen = nullptr;
    double best = 0;
    for (const Coding& coding : kCodings) {
        if (!regularFileExists(dir.get(), name + coding.suffix)) {
            continue;
        }
        varies = true;
        const double weight = encodingWeight(request.acceptEncoding, coding.token);
        if (weight > best) {
            best = weight;
            chosen = &coding;
        }
    }
    std::optional<Body> body;
    if (chosen != nullptr) {
        const Fd packed = openFile(dir.get(), name + chosen->suffix);
        if (packed.valid()) {
            body = bodyOf(packed.get(), key + chosen->suffix);
        }
        if (!body) {
            chosen = nullptr;
        }
    }
    if (!body) {
        body = bodyOf(plain.get(), key);
    }
    if (!body) {
        return notFound();
    }

    WebReply reply;
    std::string headers = std::string("ETag: ")
                              .append(body->etag)
                              .append("\r\nCache-Control: no-cache\r\n")
                              .append("X-Content-Type-Options: nosniff\r\n");
    if (varies) {
        headers.append("Vary: Accept-Encoding\r\n");
    }
    if (close) {
        headers.append("Connection: close\r\n");
    }
    reply.close = close;
    if (etagMatches(request.ifNoneMatch, body->etag)) {
        reply.status = 304;
        reply.head = statusLine(304).append(headers).append("\r\n");
        return reply;
    }
    reply.status = 200;
    reply.head = statusLine(200)
                     .append("Content-Type: ")
                     .append(contentTypeFor(name))
                     .append("\r\nContent-Length: ")
                     .append(std::to_string(body->bytes->size()))
                     .append("\r\n");
    if (chosen != nullptr) {
        reply.head.append("Content-Encoding: ").append(chosen->token).append("\r\n");
    }
    reply.head.append(headers).append("\r\n");
    reply.body = body->bytes;
    return reply;
}

std::optional<std::string> normalizeOrigin(std::string_view origin) {
    std::string text;
    text.reserve(origin.size());
    for (const char c : trim(origin)) {
        text.push_back(lower(c));
    }
    std::string_view defaultPort;
    std::size_t schemeLength = 0;
    if (text.starts_with("http://")) {
        schemeLength = 7;
        defaultPort = ":80";
    } else if (text.starts_with("https://")) {
        schemeLength = 8;
        defaultPort = ":443";
    } else {
        return std::nullopt;
    }
    std::string_view authority = std::string_view(text).substr(schemeLength);
    if (authority.ends_with('/')) {
        authority.remove_suffix(1);
    }
    if (authority.empty() || authority.front() == ':' ||
        authority.find_first_of("/?#@\\ \t") != std::string_view::npos) {
        return std::nullopt;
    }
    for (const char c : authority) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte > 0x7e) {
            return std::nullopt;
        }
    }
    // A port, when given, is digits only (after an IPv6 address's bracket).
    const auto bracket = authority.rfind(']');
    const auto colon = authority.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        const std::string_view port = authority.substr(colon + 1);
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (port.empty() || ec != std::errc() || end != port.data() + port.size() ||
            value > 65535) {
            return std::nullopt;
        }
    }
    if (authority.ends_with(defaultPort)) {
        authority.remove_suffix(defaultPort.size());
    }
    return std::string(text.substr(0, schemeLength)).append(authority);
}

bool originAllowed(std::string_view origin, std::string_view host, bool tls,
                   const std::vector<std::string>& allowed) {
    const auto asked = normalizeOrigin(origin);
    if (!asked) {
        return false;
    }
    if (!host.empty()) {
        const auto own = normalizeOrigin(std::string(tls ? "https://" : "http://").append(host));
        if (own && *own == *asked) {
            return true;
        }
    }
    return std::any_of(allowed.begin(), allowed.end(), [&](const std::string& listed) {
        const auto other = normalizeOrigin(listed);
        return other && *other == *asked;
    });
}

std::string printable(std::string_view text, std::size_t limit) {
    std::string out;
    for (const char c : text.substr(0, limit)) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(byte < 0x20 || byte > 0x7e ? '?' : c);
    }
    if (text.size() > limit) {
        out.append("...");
    }
    return out;
}

}  // namespace kaz::server
