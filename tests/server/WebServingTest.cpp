// The browser build served by the real server on its WebSocket port (plain and TLS), over
// raw sockets: what is refused, what is sent, the Origin check of the upgrade, and the
// status port, which serves none of it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/Config.h"
#include "net/Server.h"

namespace kaz::server {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSecret = "the secret outside the root";
constexpr const char* kIndex = "<!doctype html><title>kaz</title>";

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// One TCP connection to 127.0.0.1, optionally under TLS (the certificate unchecked: the
// test made it).
class Connection {
public:
    explicit Connection(std::uint16_t port, bool tls = false) {
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval wait{5, 0};
        ::setsockopt(mFd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API's cast
        mConnected = ::connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (mConnected && tls) {
            mContext = SSL_CTX_new(TLS_client_method());
            mTls = SSL_new(mContext);
            SSL_set_fd(mTls, mFd);
            mConnected = SSL_connect(mTls) == 1;
        }
    }
    ~Connection() {
        if (mTls != nullptr) {
            SSL_free(mTls);
        }
        if (mContext != nullptr) {
            SSL_CTX_free(mContext);
        }
        ::close(mFd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    [[nodiscard]] bool connected() const { return mConnected; }
    void write(const std::string& bytes) {
        if (mTls != nullptr) {
            SSL_write(mTls, bytes.data(), static_cast<int>(bytes.size()));
        } else {
            ::send(mFd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
    }
    // Up to `count` bytes as they come; 0 at the end or the time-out.
    long readSome(char* into, std::size_t count) {
        if (mTls != nullptr) {
            return SSL_read(mTls, into, static_cast<int>(count));
        }
        return ::recv(mFd, into, count, 0);
    }
    // Everything until the server closes (or five seconds pass).
    std::string readAll() {
        std::string out;
        char buffer[4096];
        for (long n = 0; (n = readSome(buffer, sizeof buffer)) > 0;) {
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    // One answer of a connection kept open: its head and a body of its Content-Length
    // (none for the answer to a HEAD).
    std::string readReply(bool withBody = true) {
        std::string out;
        char c = 0;
        while (out.find("\r\n\r\n") == std::string::npos && readSome(&c, 1) == 1) {
            out.push_back(c);
        }
        const auto length = out.find("Content-Length: ");
        if (withBody && length != std::string::npos) {
            std::size_t left = std::stoul(out.substr(length + 16));
            while (left > 0 && readSome(&c, 1) == 1) {
                out.push_back(c);
                --left;
            }
        }
        return out;
    }

private:
    int mFd = -1;
    bool mConnected = false;
    SSL_CTX* mContext = nullptr;
    SSL* mTls = nullptr;
};

struct Reply {
    int status = 0;
    std::string head;
    std::string body;

    explicit Reply(const std::string& text) {
        if (text.rfind("HTTP/1.1 ", 0) == 0 && text.size() >= 12) {
            status = std::stoi(text.substr(9, 3));
        }
        const auto end = text.find("\r\n\r\n");
        head = text.substr(0, end);
        body = end == std::string::npos ? std::string() : text.substr(end + 4);
    }
    [[nodiscard]] std::string header(const std::string& name) const {
        const std::string key = "\r\n" + name + ": ";
        const auto at = head.find(key);
        if (at == std::string::npos) {
            return {};
        }
        const auto start = at + key.size();
        return head.substr(start, head.find("\r\n", start) - start);
    }
};

std::string upgradeRequest(const std::string& host, const std::string& origin) {
    std::string request = "GET / HTTP/1.1\r\nHost: " + host +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                          "Sec-WebSocket-Version: 13\r\n";
    if (!origin.empty()) {
        request.append("Origin: ").append(origin).append("\r\n");
    }
    return request.append("\r\n");
}

// A temporary web root beside a file and a folder outside it, each reachable by a link
// from inside; the server on port 0 on its own thread, its log kept.
class WebServing : public ::testing::Test {
protected:
    void SetUp() override {
        mDir = fs::path(::testing::TempDir()) / ("kaz-serving-" + std::to_string(::getpid()));
        fs::remove_all(mDir);
        const fs::path root = mDir / "web";
        writeFile(root / "index.html", kIndex);
        writeFile(root / "kaz.js", "console.log('kaz')");
        writeFile(root / "kaz.js.gz", "gzip bytes");
        writeFile(root / "kaz.wasm", std::string("\0asm", 4));
        writeFile(root / "sub" / "page.txt", "a page in a folder");
        writeFile(root / "%2e%2e" / "x", "a folder named as it is written");
        fs::create_directories(root / "folder");
        writeFile(mDir / "secret.txt", kSecret);
        writeFile(mDir / "outside" / "secret.txt", kSecret);
        fs::create_symlink(mDir / "secret.txt", root / "link.txt");
        fs::create_symlink(mDir / "outside", root / "linked");
        mSettings.webRoot = root.string();
        mSettings.allowedOrigins = {"https://friends.example"};
    }
    void TearDown() override {
        stop();
        fs::remove_all(mDir);
    }

    void start() {
        mServer = std::make_unique<Server>(mSettings, [this](std::string_view line) {
            const std::lock_guard lock(mLogMutex);
            mLog.emplace_back(line);
        });
        mServer->start();
        mThread = std::thread([this] { mServer->run(); });
    }
    void stop() {
        if (mThread.joinable()) {
            mServer->stop("test over");
            mThread.join();
        }
    }
    [[nodiscard]] std::uint16_t port() const { return mServer->port(); }
    [[nodiscard]] std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
    Reply fetch(const std::string& request, bool tls = false) {
        Connection connection(port(), tls);
        EXPECT_TRUE(connection.connected());
        connection.write(request);
        return Reply(connection.readAll());
    }
    Reply get(const std::string& target, const std::string& extra = {}) {
        return fetch("GET " + target + " HTTP/1.1\r\nHost: " + host() + "\r\n" + extra +
                     "Connection: close\r\n\r\n");
    }
    [[nodiscard]] bool logged(const std::string& part) {
        const std::lock_guard lock(mLogMutex);
        return std::any_of(mLog.begin(), mLog.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    }

    fs::path mDir;
    ServerSettings mSettings;
    std::unique_ptr<Server> mServer;
    std::thread mThread;
    std::mutex mLogMutex;
    std::vector<std::string> mLog;
};

TEST_F(WebServing, OnlyTheRootsOwnFilesAreServed) {
    start();
    struct Case {
        const char* target;
        int status;
        const char* body;  // for 200
    };
    const Case cases[] = {
        {"/", 200, kIndex},
        {"/index.html?../../secret.txt", 200, kIndex},
        {"/%69ndex.html", 200, kIndex},
        {"/sub/page.txt", 200, "a page in a folder"},
        // Decoded once: this names the folder "%2e%2e" literally.
        {"/%252e%252e/x", 200, "a folder named as it is written"},
        {"/../secret.txt", 400, nullptr},
        {"/%2e%2e/secret.txt", 400, nullptr},
        {"/%2E%2E/secret.txt", 400, nullptr},
        {"/sub/..%2F..%2Fsecret.txt", 400, nullptr},
        {"/sub/%2F..", 400, nullptr},
        {"/%2F..", 400, nullptr},
        {"/..%5Csecret.txt", 400, nullptr},
        {"/..\\secret.txt", 400, nullptr},
        {"/sub/./page.txt", 400, nullptr},
        {"//etc/passwd", 400, nullptr},
        {"/sub//page.txt", 400, nullptr},
        {"/index.html%00.txt", 400, nullptr},
        {"/%zz", 400, nullptr},
        {"/index.html%", 400, nullptr},
        {"http://127.0.0.1/index.html", 400, nullptr},
        {"*", 400, nullptr},
        {"/link.txt", 404, nullptr},
        {"/linked/secret.txt", 404, nullptr},
        {"/folder", 404, nullptr},
        {"/folder/", 400, nullptr},
        {"/missing.js", 404, nullptr},
        {"/etc/passwd", 404, nullptr},
    };
    for (const Case& c : cases) {
        const Reply reply = get(c.target);
        EXPECT_EQ(reply.status, c.status) << c.target;
        EXPECT_EQ(reply.body.find(kSecret), std::string::npos) << c.target;
        if (c.body != nullptr) {
            EXPECT_EQ(reply.body, c.body) << c.target;
        }
    }
}

TEST_F(WebServing, TypesCodingsAndTagsOverTheWire) {
    start();
    const Reply wasm = get("/kaz.wasm");
    EXPECT_EQ(wasm.status, 200);
    EXPECT_EQ(wasm.header("Content-Type"), "application/wasm");
    EXPECT_EQ(wasm.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(wasm.body, std::string("\0asm", 4));
    EXPECT_EQ(get("/").header("Content-Type"), "text/html; charset=utf-8");

    const Reply packed = get("/kaz.js", "Accept-Encoding: gzip, deflate, br\r\n");
    EXPECT_EQ(packed.header("Content-Encoding"), "gzip");
    EXPECT_EQ(packed.header("Vary"), "Accept-Encoding");
    EXPECT_EQ(packed.body, "gzip bytes");
    const Reply plain = get("/kaz.js");
    EXPECT_EQ(plain.header("Content-Encoding"), "");
    EXPECT_EQ(plain.body, "console.log('kaz')");

    // A second visit: the same tag answered with 304 and nothing else.
    const Reply again = get("/kaz.wasm", "If-None-Match: " + wasm.header("ETag") + "\r\n");
    EXPECT_EQ(again.status, 304);
    EXPECT_EQ(again.body, "");
    EXPECT_EQ(again.header("ETag"), wasm.header("ETag"));
}

TEST_F(WebServing, HeadAndGetOnOneConnectionThenOtherMethodsAreRefused) {
    start();
    Connection connection(port());
    ASSERT_TRUE(connection.connected());
    const std::string hostLine = "Host: " + host() + "\r\n";
    connection.write("HEAD /kaz.wasm HTTP/1.1\r\n" + hostLine + "\r\n");
    const Reply head(connection.readReply(false));
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), "4");
    EXPECT_EQ(head.body, "");
    // The connection stays for the next request, and no body of the HEAD came before it.
    connection.write("GET /kaz.wasm HTTP/1.1\r\n" + hostLine + "\r\n");
    const Reply got(connection.readReply());
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, std::string("\0asm", 4));

    for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS"}) {
        const Reply refused = fetch(std::string(method) + " /index.html HTTP/1.1\r\n" + hostLine +
                                    "Content-Length: 5\r\n\r\nhello");
        EXPECT_EQ(refused.status, 405) << method;
        EXPECT_EQ(refused.header("Allow"), "GET, HEAD") << method;
        EXPECT_EQ(refused.header("Connection"), "close") << method;
    }
}

TEST_F(WebServing, MalformedOrOversizedRequestsAreAnsweredAndClosed) {
    start();
    EXPECT_EQ(fetch("NOT HTTP AT ALL\r\n\r\n").status, 400);
    EXPECT_EQ(fetch("GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(20000, 'a') + "\r\n\r\n")
                  .status,
              431);
    EXPECT_EQ(fetch("GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc").status, 400);
}

TEST_F(WebServing, TheUpgradeOpensWithoutAnOriginOrFromAnAcceptedOne) {
    start();
    struct Case {
        std::string origin;
        int status;
    };
    const std::vector<Case> cases = {
        {"", 101},                         // the desktop game and the tools
        {"http://" + host(), 101},         // this server's own page
        {"https://friends.example", 101},  // allowed by the settings
        {"http://evil.example", 403},      // another site, from a player's browser
        {"https://" + host(), 403},        // not this stream's scheme
        {"null", 403},
    };
    for (const Case& c : cases) {
        Connection connection(port());
        ASSERT_TRUE(connection.connected());
        connection.write(upgradeRequest(host(), c.origin));
        const Reply reply(connection.readReply());
        EXPECT_EQ(reply.status, c.status) << c.origin;
    }
    EXPECT_TRUE(logged("refused a WebSocket upgrade from origin http://evil.example"));
}

TEST_F(WebServing, TheStatusPortServesNoFiles) {
    mSettings.admin = true;
    start();
    Connection connection(mServer->adminPort());
    ASSERT_TRUE(connection.connected());
    connection.write("GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string reply = connection.readAll();
    EXPECT_EQ(reply.find(kIndex), std::string::npos) << reply;
    EXPECT_NE(reply.find(" 404 "), std::string::npos) << reply;
}

TEST_F(WebServing, OverTlsTheFilesAndTheOwnHttpsOrigin) {
    const std::string key = (mDir / "key.pem").string();
    const std::string certificate = (mDir / "cert.pem").string();
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + key +
        " -out " + certificate + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        GTEST_SKIP() << "openssl cannot make a test certificate here";
    }
    mSettings.tlsCertificate = certificate;
    mSettings.tlsKey = key;
    start();
    const Reply page =
        fetch("GET / HTTP/1.1\r\nHost: " + host() + "\r\nConnection: close\r\n\r\n", true);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, kIndex);
    for (const auto& [origin, status] : std::vector<std::pair<std::string, int>>{
             {"https://" + host(), 101}, {"http://" + host(), 403}, {"", 101}}) {
        Connection connection(port(), true);
        ASSERT_TRUE(connection.connected());
        connection.write(upgradeRequest(host(), origin));
        EXPECT_EQ(Reply(connection.readReply()).status, status) << origin;
    }
}

TEST(WebSettings, ByFileAndByFlag) {
    const char* none[] = {"kaz-server"};
    std::ostringstream out;
    const auto defaults = parseCommandLine(1, none, out);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->server.webRoot, "/usr/share/kaz-server/web");
    EXPECT_TRUE(defaults->server.allowedOrigins.empty());

    ServerOptions options;
    applyToml(
        "web_root = \"/srv/kaz\"\nallowed_origins = [\"https://a.example\", "
        "\"http://b.example:8080\"]\n",
        "test.toml", options);
    EXPECT_EQ(options.server.webRoot, "/srv/kaz");
    EXPECT_EQ(options.server.allowedOrigins,
              (std::vector<std::string>{"https://a.example", "http://b.example:8080"}));

    const char* flags[] = {"kaz-server", "--web-root", "/opt/web", "--allowed-origins",
                           "https://c.example"};
    const auto flagged = parseCommandLine(5, flags, out);
    ASSERT_TRUE(flagged);
    EXPECT_EQ(flagged->server.webRoot, "/opt/web");
    EXPECT_EQ(flagged->server.allowedOrigins, std::vector<std::string>{"https://c.example"});

    for (const char* bad :
         {"allowed_origins = \"https://a.example\"\n",
          "allowed_origins = [\"https://a.example/path\"]\n", "allowed_origins = [\"a.example\"]\n",
          "allowed_origins = [1]\n", "web_root = 3\n"}) {
        ServerOptions refused;
        EXPECT_THROW(applyToml(bad, "test.toml", refused), ConfigError) << bad;
    }
}

}  // namespace
}  // namespace kaz::server
