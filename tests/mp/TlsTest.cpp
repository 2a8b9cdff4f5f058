// The server over TLS with a certificate made for the test; the client checks it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "MpFixture.h"

namespace kaz::test {
namespace {

// Runs servers on a self-signed certificate that the openssl command writes into a temporary
// directory before each test, and that TearDown removes. tlsSettings() gives the server both
// paths, and a peer meant to connect gets the same certificate file to check the server against.
// The other tests each take something away: the peer's certificate, TLS on the peer's side, or the
// key file.
class MpTls : public ::testing::Test {
protected:
    void SetUp() override {
        mDir =
            std::filesystem::path(::testing::TempDir()) / ("kaz-tls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(mDir);
        const std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout " +
            key() + " -out " + certificate() + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            // A skip in SetUp() keeps the test body from running; TearDown() still removes the
            // directory.
            GTEST_SKIP() << "openssl cannot make a test certificate here";
        }
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }

    [[nodiscard]] std::string certificate() const { return (mDir / "cert.pem").string(); }
    [[nodiscard]] std::string key() const { return (mDir / "key.pem").string(); }
    server::ServerSettings tlsSettings() const {
        server::ServerSettings settings;
        settings.tlsCertificate = certificate();
        settings.tlsKey = key();
        return settings;
    }

    std::filesystem::path mDir;
};

TEST_F(MpTls, ClientsMeetOverTls) {
    TestServer server(tlsSettings());
    const std::string url = "wss://127.0.0.1:" + std::to_string(server.port()) + "/";
    Peer a(url, nullptr, certificate()), b(url, nullptr, certificate());
    connectAll({&a, &b});
    seat({&a, &b}, "secure");
    a->call("hello", {std::string("over TLS")}, CallTarget::Others);
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return b.sawPrefix("call:hello:1"); }));
}

TEST_F(MpTls, AnUntrustedOrPlainConnectionFails) {
    TestServer server(tlsSettings());
    Peer untrusted("wss://127.0.0.1:" + std::to_string(server.port()) + "/");
    Peer plain(server.url());
    // A true result only means the attempt has begun; the failure arrives later as an event, which
    // needs pumping.
    ASSERT_TRUE(untrusted->connect("v2.3"));
    ASSERT_TRUE(plain->connect("v2.3"));
    ASSERT_TRUE(pumpUntil({&untrusted, &plain}, [&] {
        return untrusted.sawPrefix("connectFailed:") && plain.sawPrefix("connectFailed:");
    }));
    EXPECT_FALSE(untrusted.saw("connected"));
    EXPECT_FALSE(plain.saw("connected"));
}

TEST_F(MpTls, MissingCertificateFilesStopTheStart) {
    server::ServerSettings settings = tlsSettings();
    settings.tlsKey = (mDir / "none.pem").string();
    // The constructor stands outside EXPECT_THROW: the bad key path has to surface in start().
    server::Server server(settings);
    EXPECT_THROW(server.start(), std::runtime_error);
}

}  // namespace
}  // namespace kaz::test
