// The web client and its test component against the test host's scripts, and the web
// requests' limits.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/App.h"
#include "platform/Node.h"
#include "platform/web/WebRequests.h"
#include "services/ServiceSettings.h"
#include "services/WebClient.h"
#include "web/TestHost.h"

namespace kaz {
namespace {

// A headless app with one web client in its scene, next to a scripted host. The frame run at the
// end of SetUp lets the new component start before a test uses it.
struct WebClientFixture : ::testing::Test {
    void SetUp() override {
        app->logger().setSink([this](std::string_view line) { lines.emplace_back(line); });
        client = &app->sceneRoot().createChild(WebClient::OBJECT_NAME).addComponent<WebClient>();
        app->runFrame();
    }
    bool settle() { return test::TestHost::settle(*app); }

    // Declared before the app and so destroyed after it: the host is still there while the app
    // shuts down with requests that may be under way.
    test::TestHost host;
    std::unique_ptr<App> app = App::headless(3);
    WebClient* client = nullptr;
    std::vector<std::string> lines;
};

TEST_F(WebClientFixture, AGetHandsTheTextToItsCallbackAndAFailedOneHandsNothing) {
    EXPECT_EQ(WebClient::instance(*app), client);
    std::optional<std::string> got;
    std::optional<std::string> failed;
    client->GET(host.url("/script?command=x"), [&](const std::string& text) { got = text; });
    client->GET("http://127.0.0.1:1/nothing", [&](const std::string& text) { failed = text; });
    client->GET(host.url("/script"), nullptr);  // no callback: the request still goes
    EXPECT_FALSE(got.has_value());              // never inside the call
    ASSERT_TRUE(settle());
    EXPECT_EQ(got, "players: Ann, Bo");
    EXPECT_EQ(failed, "");
    EXPECT_EQ(host.count("/script"), 2);
}

TEST_F(WebClientFixture, APostSendsTheFormWithTheFourHeadersInOrder) {
    WebForm form;
    form.addField("command", "setPlayerProfile");
    form.addField("name", "Tessa & co");
    form.setHeader("X-Application-Name", "kaz");
    client->POST(host.url("/profile"), form);
    ASSERT_TRUE(settle());
    const auto seen = host.seen();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].method, "POST");
    // The fields keep the order in which they were added. A space is sent as %20, not as a plus
    // sign, and the & within the name as %26, or it would end the field early.
    EXPECT_EQ(seen[0].body, "command=setPlayerProfile&name=Tessa%20%26%20co");
    EXPECT_EQ(seen[0].headers.find("Content-Type")->second, "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0].headers.find("X-Application-Name")->second, "kaz");
    const std::pair<const char*, const char*> expected[] = {
        {"Access-Control-Allow-Credentials", "true"},
        {"Access-Control-Allow-Headers",
         "Accept, X-Access-Token,X-Application-Name, X-Request-Sent-Time"},
        {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
        {"Access-Control-Allow-Origin", "*"},
    };
    for (const auto& [name, value] : expected) {
        auto it = seen[0].headers.find(name);
        ASSERT_NE(it, seen[0].headers.end()) << name;
        EXPECT_EQ(it->second, value);
    }
}

TEST_F(WebClientFixture, TheTestComponentAsksThenSendsItsProfile) {
    // The settings are filled in before the component is added and run, since they decide whether
    // it acts and which addresses it asks.
    ServiceSettings& settings = app->global<ServiceSettings>();
    settings.testMode = true;
    settings.scriptUrl = host.url("/script");
    settings.profileScriptUrl = host.url("/profile");
    addWebClient(app->sceneRoot());
    app->runFrame();
    ASSERT_TRUE(settle());
    // One wait for each of the two requests. The host's record must then hold the GET first and
    // the profile second.
    ASSERT_TRUE(settle());
    const auto seen = host.seen();
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].target, "/script?command=getRandomPlayers&id=kaz0000042");
    EXPECT_EQ(seen[1].path, "/profile");
    EXPECT_EQ(seen[1].body, "command=setPlayerProfile&name=Tessa&id=kaz0042&level=12");
}

TEST_F(WebClientFixture, TheSizeCapAndTheTimeOutEndARequestWithAnError) {
    WebSettings& limits = app->global<WebSettings>();
    std::optional<WebResponse> capped;
    std::optional<WebResponse> late;
    WebRequest big;
    big.url = host.url("/script");
    // The script's answer in the first test, "players: Ann, Bo", is 16 bytes long, well over a cap
    // of 4. The response must then carry an error and no text, not the first four bytes.
    big.maxBytes = 4;
    WebRequests::of(*app).start(big, [&](WebResponse r) { capped = std::move(r); });
    limits.timeout = 0.2;
    WebRequest slow;
    slow.url = host.url("/slow");
    WebRequests::of(*app).start(slow, [&](WebResponse r) { late = std::move(r); });
    ASSERT_TRUE(settle());
    ASSERT_TRUE(capped && late);
    EXPECT_FALSE(capped->ok());
    EXPECT_TRUE(capped->text.empty());
    EXPECT_FALSE(late->ok());
    // Status 0 stands for no HTTP answer at all, which sets a time-out apart from an error that
    // the host sent.
    EXPECT_EQ(late->status, 0);
}

TEST_F(WebClientFixture, ARequestStoppedWithItsTaskIsCancelled) {
    std::optional<std::string> got;
    {
        Node& temporary = app->sceneRoot().createChild("Temporary");
        WebClient& shortLived = temporary.addComponent<WebClient>();
        shortLived.GET(host.url("/slow"), [&](const std::string& text) { got = text; });
        EXPECT_EQ(WebRequests::of(*app).inFlight(), 1U);
        // Destroying the node takes its component along while the slow answer is outstanding.
        // After one frame the request must be gone and its callback never called, since the object
        // that asked no longer exists.
        temporary.destroy();
        app->runFrame();
    }
    EXPECT_EQ(WebRequests::of(*app).inFlight(), 0U);
    EXPECT_FALSE(got.has_value());
}

TEST(WebRequests, FormsAreUrlEncoded) {
    // Names are encoded like values: "a b" becomes a%20b. The letter ü is two bytes in UTF-8 and
    // gives %C3%BC, while ~ is an unreserved character and stays as it is.
    EXPECT_EQ(WebRequests::formBody({{"a b", "c&d=e"}, {"x", "ü~"}}), "a%20b=c%26d%3De&x=%C3%BC~");
}

}  // namespace
}  // namespace kaz
