// The browser build's files without a socket: the types, the choice of a precompressed
// body, the entity tags and their 304, the Origin check of an upgrade.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "net/WebFiles.h"

namespace kaz::server {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A header's value in a reply's head; empty when it has none.
std::string headerOf(const WebReply& reply, const std::string& name) {
    const std::string key = "\r\n" + name + ": ";
    const auto at = reply.head.find(key);
    if (at == std::string::npos) {
        return {};
    }
    const auto start = at + key.size();
    return reply.head.substr(start, reply.head.find("\r\n", start) - start);
}

std::string bodyOf(const WebReply& reply) {
    return reply.body ? *reply.body : std::string();
}

fs::path testRoot() {
    return fs::path(::testing::TempDir()) / ("kaz-web-" + std::to_string(::getpid()));
}

class WebFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(mRoot);
        writeFile(mRoot / "app.js", "plain script");
        writeFile(mRoot / "app.js.gz", "gzip script");
        writeFile(mRoot / "app.js.br", "brotli script");
        writeFile(mRoot / "game.wasm", "wasm");
        writeFile(mRoot / "only.css.gz", "a variant without its file");
    }
    void TearDown() override { fs::remove_all(mRoot); }

    WebReply get(const std::string& target, const std::string& acceptEncoding = {},
                 const std::string& ifNoneMatch = {}, const std::string& method = "GET") {
        WebRequest request;
        request.method = method;
        request.target = target;
        request.acceptEncoding = acceptEncoding;
        request.ifNoneMatch = ifNoneMatch;
        request.keepAlive = true;
        return mFiles.answer(request);
    }

    fs::path mRoot = testRoot();
    WebFiles mFiles{testRoot().string()};
};

TEST(WebFileTypes, ByExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"kaz.js", "text/javascript; charset=utf-8"},
        {"kaz.wasm", "application/wasm"},
        {"sheets.json", "application/json"},
        {"cards.png", "image/png"},
        {"logo.svg", "image/svg+xml"},
        {"page.css", "text/css; charset=utf-8"},
        {"favicon.ico", "image/x-icon"},
        {"DejaVuSans.ttf", "font/ttf"},
        {"NOTICE.txt", "text/plain; charset=utf-8"},
        {"INDEX.HTML", "text/html; charset=utf-8"},
        {"kaz.data", "application/octet-stream"},
        {"README", "application/octet-stream"},
        {"archive.tar.gz", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(contentTypeFor(name), type) << name;
    }
}

TEST(WebFileTypes, AcceptEncodingWeights) {
    struct Case {
        const char* header;
        const char* coding;
        double weight;
    };
    const Case cases[] = {
        {"gzip, deflate, br", "br", 1.0},
        {"gzip, deflate, br", "gzip", 1.0},
        {"gzip", "br", 0.0},
        {"", "gzip", 0.0},
        {"br;q=0, gzip", "br", 0.0},
        {"br;q=0.5, gzip;q=0.8", "br", 0.5},
        {"BR", "br", 1.0},
        {"x-gzip", "gzip", 1.0},
        {"*", "br", 1.0},
        {"*;q=0, gzip", "br", 0.0},
        {"br;q=0, *", "br", 0.0},
        {"br;q=2", "br", 0.0},
        {"br;q=abc", "br", 0.0},
        {"identity", "gzip", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(encodingWeight(c.header, c.coding), c.weight)
            << c.header << " / " << c.coding;
    }
}

TEST_F(WebFilesTest, APrecompressedBodyGoesToWhoAcceptsIt) {
    struct Case {
        const char* acceptEncoding;
        const char* encoding;  // empty: the plain file
        const char* body;
    };
    const Case cases[] = {
        {"gzip, deflate, br", "br", "brotli script"},
        {"gzip", "gzip", "gzip script"},
        {"br;q=0.5, gzip", "gzip", "gzip script"},
        {"br;q=0, gzip;q=0", "", "plain script"},
        {"", "", "plain script"},
        {"deflate", "", "plain script"},
    };
    for (const Case& c : cases) {
        const WebReply reply = get("/app.js", c.acceptEncoding);
        ASSERT_EQ(reply.status, 200) << c.acceptEncoding;
        EXPECT_EQ(headerOf(reply, "Content-Encoding"), c.encoding) << c.acceptEncoding;
        EXPECT_EQ(bodyOf(reply), c.body) << c.acceptEncoding;
        // Of the original's type, whatever the coding, for caches to keep apart.
        EXPECT_EQ(headerOf(reply, "Content-Type"), "text/javascript; charset=utf-8");
        EXPECT_EQ(headerOf(reply, "Vary"), "Accept-Encoding") << c.acceptEncoding;
        EXPECT_EQ(headerOf(reply, "Content-Length"), std::to_string(std::string(c.body).size()));
    }
    // With no variant beside it nothing varies; a variant without its file is no file.
    const WebReply wasm = get("/game.wasm", "gzip, br");
    EXPECT_EQ(headerOf(wasm, "Content-Encoding"), "");
    EXPECT_EQ(headerOf(wasm, "Vary"), "");
    EXPECT_EQ(headerOf(wasm, "Content-Type"), "application/wasm");
    EXPECT_EQ(get("/only.css", "gzip").status, 404);
}

TEST_F(WebFilesTest, AnUnchangedFileIsNotModifiedAndAChangedOneComesAtOnce) {
    const WebReply first = get("/game.wasm");
    const std::string tag = headerOf(first, "ETag");
    ASSERT_EQ(tag.size(), 34U) << tag;  // a strong tag: quoted, no W/
    EXPECT_EQ(tag.front(), '"');
    EXPECT_EQ(headerOf(first, "Cache-Control"), "no-cache");
    EXPECT_EQ(headerOf(first, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(headerOf(get("/game.wasm"), "ETag"), tag) << "the same bytes, the same tag";

    for (const std::string& asked : {tag, "\"other\", " + tag, "W/" + tag, std::string("*")}) {
        const WebReply again = get("/game.wasm", "", asked);
        EXPECT_EQ(again.status, 304) << asked;
        EXPECT_EQ(again.body, nullptr) << asked;
        EXPECT_EQ(headerOf(again, "ETag"), tag);
        EXPECT_EQ(again.head.find("Content-Length"), std::string::npos);
    }
    EXPECT_EQ(get("/game.wasm", "", "\"other\"").status, 200);
    // Each coding has its own tag: a cached brotli body never answers for the plain one.
    EXPECT_NE(headerOf(get("/app.js", "br"), "ETag"), headerOf(get("/app.js"), "ETag"));
    EXPECT_EQ(get("/app.js", "", headerOf(get("/app.js", "br"), "ETag")).status, 200);

    // A new version (other bytes of the same size, even within the same second) replaces
    // the kept one at the next request.
    writeFile(mRoot / "game.wasm", "WASM");
    const WebReply changed = get("/game.wasm", "", tag);
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(bodyOf(changed), "WASM");
    EXPECT_NE(headerOf(changed, "ETag"), tag);
}

TEST_F(WebFilesTest, HeadSaysWhatGetWouldSendWithoutTheBody) {
    const WebReply get_ = get("/app.js", "gzip");
    const WebReply head = get("/app.js", "gzip", "", "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, nullptr);
    EXPECT_EQ(head.head, get_.head);
    const WebReply missing = get("/none.js", "", "", "HEAD");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, nullptr);
}

TEST_F(WebFilesTest, OnlyGetAndHeadAndNoRequestBodies) {
    for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH", "get"}) {
        const WebReply reply = get("/app.js", "", "", method);
        EXPECT_EQ(reply.status, 405) << method;
        EXPECT_EQ(headerOf(reply, "Allow"), "GET, HEAD") << method;
        EXPECT_TRUE(reply.close) << method;
    }
    WebRequest withBody;
    withBody.method = "GET";
    withBody.target = "/app.js";
    withBody.keepAlive = true;
    withBody.hasBody = true;
    const WebReply reply = mFiles.answer(withBody);
    EXPECT_EQ(reply.status, 400);
    EXPECT_TRUE(reply.close);
}

TEST(WebFilesNoRoot, EverythingIsNotFound) {
    WebFiles none("");
    WebFiles missing("/nonexistent/kaz-web");
    WebRequest request;
    request.method = "GET";
    request.target = "/";
    EXPECT_EQ(none.answer(request).status, 404);
    EXPECT_EQ(missing.answer(request).status, 404);
}

TEST(WebOrigins, AnUpgradeComesFromThisServersPageOrAnAllowedOne) {
    const std::vector<std::string> allowed = {"https://Example.org", "http://10.0.0.5:8080/"};
    struct Case {
        const char* origin;
        const char* host;
        bool tls;
        bool opens;
    };
    const Case cases[] = {
        {"http://127.0.0.1:7350", "127.0.0.1:7350", false, true},
        {"http://KAZ.example:7350", "kaz.example:7350", false, true},
        {"http://kaz.example", "kaz.example:80", false, true},
        {"https://kaz.example:443", "kaz.example", true, true},
        {"https://kaz.example:7350", "kaz.example:7350", true, true},
        // The wrong scheme for the stream, another port, another host.
        {"https://127.0.0.1:7350", "127.0.0.1:7350", false, false},
        {"http://kaz.example:7350", "kaz.example:7350", true, false},
        {"http://127.0.0.1:7351", "127.0.0.1:7350", false, false},
        {"http://evil.example", "127.0.0.1:7350", false, false},
        {"http://127.0.0.1:7350.evil.example", "127.0.0.1:7350", false, false},
        {"http://127.0.0.1:7350", "", false, false},
        // Pages that have no origin of their own, and what is no origin at all.
        {"null", "127.0.0.1:7350", false, false},
        {"file://", "127.0.0.1:7350", false, false},
        {"", "127.0.0.1:7350", false, false},
        {"http://user@127.0.0.1:7350", "user@127.0.0.1:7350", false, false},
        // The listed ones, whatever the request's host.
        {"https://example.org", "127.0.0.1:7350", false, true},
        {"https://EXAMPLE.org:443", "127.0.0.1:7350", true, true},
        {"http://example.org", "127.0.0.1:7350", false, false},
        {"http://10.0.0.5:8080", "127.0.0.1:7350", false, true},
        {"http://10.0.0.5", "127.0.0.1:7350", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(originAllowed(c.origin, c.host, c.tls, allowed), c.opens)
            << c.origin << " at " << c.host << (c.tls ? " over TLS" : "");
    }
}

TEST(WebOrigins, ASettingsOriginIsSchemeHostAndPortOnly) {
    EXPECT_EQ(normalizeOrigin("HTTPS://Kaz.Example:443/"), "https://kaz.example");
    EXPECT_EQ(normalizeOrigin("http://[::1]:7350"), "http://[::1]:7350");
    for (const char* bad : {"kaz.example", "ws://kaz.example", "https://kaz.example/play",
                            "https://", "https://kaz.example:port", "https://kaz.example:70000",
                            "https://kaz.example?x", "https://a b"}) {
        EXPECT_FALSE(normalizeOrigin(bad)) << bad;
    }
    EXPECT_EQ(printable("http://x\r\nforged line\x01\xff"), "http://x??forged line??");
}

}  // namespace
}  // namespace kaz::server
