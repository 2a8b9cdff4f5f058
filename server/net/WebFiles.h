// The browser build's files, served on the WebSocket port to requests that are not an
// upgrade, and the check of a WebSocket upgrade's Origin. Plain C++ with no network
// library: the connection (Session.h) reads the request's head, asks `WebFiles::answer`
// and writes what it gets.
//
// Only regular files inside the root are served: a target whose decoded path has a `..`
// or `.` segment, an empty segment, an encoded slash, a backslash, a NUL or another
// control byte is refused (400) before the file system is asked; the path is then opened
// one folder at a time below the root with O_NOFOLLOW, so a symbolic link anywhere on
// the way, a folder, or anything but a regular file is not found (404). `/` is
// index.html; the query is not part of the file's name.
//
// A file's body is sent precompressed when `NAME.br` or `NAME.gz` lies beside it and the
// request's Accept-Encoding takes that coding. Every body carries a strong ETag (a hash of
// its bytes) and `Cache-Control: no-cache`: a browser asks again each time and gets a
// 304 with no body while the file is the same, the new bytes at once when it changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kaz::server {

// What a request asks of the files, from its head.
struct WebRequest {
    std::string_view method;
    std::string_view target;
    std::string_view acceptEncoding;
    std::string_view ifNoneMatch;
    bool keepAlive = false;  // the client keeps the connection for another request
    bool hasBody = false;    // a Content-Length above 0, or a chunked body
};

// An answer: its whole head (status line, headers, the blank line) and the body to write
// after it, shared with the cache (none for HEAD, 304 and the errors without one).
struct WebReply {
    int status = 500;
    std::string head;
    std::shared_ptr<const std::string> body;
    bool close = false;  // the connection ends once this is written
};

// A request target as a path below the root: its decoded segments, or the status that
// refuses it.
struct WebPath {
    std::vector<std::string> segments;
    int refused = 0;
};
[[nodiscard]] WebPath parseTarget(std::string_view target);

// The Content-Type of a file by its name's extension.
[[nodiscard]] std::string_view contentTypeFor(std::string_view name);
// The weight (q) that an Accept-Encoding value gives `coding` ("br", "gzip"); 0 when it
// is not acceptable.
[[nodiscard]] double encodingWeight(std::string_view acceptEncoding, std::string_view coding);
// Whether an If-None-Match value names `etag` (compared weakly, as that header is).
[[nodiscard]] bool etagMatches(std::string_view ifNoneMatch, std::string_view etag);
// A short plain-text answer with a status other than 200 (400, 403, 404, 405, 431).
[[nodiscard]] WebReply errorReply(int status, bool close);

class WebFiles {
public:
    // `root`: the folder of the browser build; empty, or not a folder: every file is
    // not found.
    explicit WebFiles(std::string root);

    [[nodiscard]] WebReply answer(const WebRequest& request);
    [[nodiscard]] const std::string& root() const { return mRoot; }

    // Bodies are kept in memory while their file stays the same, up to this many bytes
    // in all.
    static constexpr std::size_t kCacheBytes = 64U * 1024 * 1024;

private:
    struct Body {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t modified = 0;  // ns
        std::int64_t changed = 0;   // ns
        std::shared_ptr<const std::string> bytes;
        std::string etag;
    };
    // The body of an open file, from the cache when its file is the same as when it was
    // read; none when it cannot be read.
    std::optional<Body> bodyOf(int fd, const std::string& key);
    [[nodiscard]] WebReply respond(const WebRequest& request);

    std::string mRoot;
    std::map<std::string, Body> mCache;
    std::size_t mCachedBytes = 0;
};

// An origin as a browser writes it ("https://host[:port]", lower case, the scheme's
// default port left out); none for anything else ("null", a path, another scheme).
[[nodiscard]] std::optional<std::string> normalizeOrigin(std::string_view origin);
// Whether a WebSocket upgrade with this Origin may open: the server's own page (the
// request's Host, over https with TLS and http without) or one of `allowed`.
[[nodiscard]] bool originAllowed(std::string_view origin, std::string_view host, bool tls,
                                 const std::vector<std::string>& allowed);
// Text from a client fit for a log line: control bytes and non-ASCII as '?', at most
// `limit` bytes.
[[nodiscard]] std::string printable(std::string_view text, std::size_t limit = 100);

}  // namespace kaz::server
