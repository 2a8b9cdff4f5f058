/*
 * GET and POST hand their arguments to coroutines, which send through the app's WebRequests and go
 * on when the transfer ends. The first client to start becomes the app's instance and gives up the
 * place when it is destroyed. In test mode a second component chains the two calls: its start
 * sends a GET, and the answer triggers a POST of a fixed profile.
 */
#include "services/WebClient.h"

#include "platform/App.h"
#include "platform/Node.h"
#include "platform/web/WebRequests.h"
#include "services/ServiceSettings.h"

namespace kaz {

namespace {

struct WebClientState {
    WebClient* myInstance = nullptr;
};

}  // namespace

void WebForm::setHeader(const std::string& name, std::string value) {
    // A replaced header keeps its place in the order. Names are compared exactly, upper and lower
    // case included.
    for (auto& header : headers) {
        if (header.first == name) {
            header.second = std::move(value);
            return;
        }
    }
    headers.emplace_back(name, std::move(value));
}

WebClient::WebClient(Node& node) : Component(node) {}

WebClient* WebClient::instance(App& app) {
    return app.global<WebClientState>().myInstance;
}

void WebClient::start() {
    WebClient*& single = app().global<WebClientState>().myInstance;
    // A later client does not take over; it can still send, but instance() goes on returning the
    // first.
    if (single == nullptr) {
        single = this;
    }
}

void WebClient::onDestroy() {
    WebClient*& single = app().global<WebClientState>().myInstance;
    // Only the registered client clears the pointer, so destroying another leaves it valid.
    if (single == this) {
        single = nullptr;
    }
}

const std::vector<std::pair<std::string, std::string>>& WebClient::postHeaders() {
    static const std::vector<std::pair<std::string, std::string>> headers = {
        {"Access-Control-Allow-Credentials", "true"},
        {"Access-Control-Allow-Headers",
         "Accept, X-Access-Token,X-Application-Name, X-Request-Sent-Time"},
        {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
        {"Access-Control-Allow-Origin", "*"},
    };
    return headers;
}

void WebClient::GET(const std::string& url, WebClientCallback callback) {
    startTask(runGet(url, std::move(callback)));
}

void WebClient::POST(const std::string& url, WebForm form) {
    startTask(runPost(url, std::move(form)));
}

// The parameters are taken by value because the coroutine runs on after GET has returned, when a
// reference to the caller's string could dangle.
Task WebClient::runGet(std::string url, WebClientCallback callback) {
    WebRequest request;
    request.url = std::move(url);
    WebTransfer transfer(WebRequests::of(app()), std::move(request));
    co_await transfer.wait();
    const WebResponse response = transfer.take();
    // An empty callback is allowed; calling one would throw.
    if (callback) {
        callback(response.text);
    }
}

Task WebClient::runPost(std::string url, WebForm form) {
    // Applied over the form's own headers, so on a clash of names these values win.
    for (const auto& [name, value] : postHeaders()) {
        form.setHeader(name, value);
    }
    WebRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = form.headers;
    // The form's own Content-Type is kept if it brought one. A form without headers goes out with
    // five: the four fixed ones and this default.
    bool typed = false;
    for (const auto& header : request.headers) {
        typed = typed || header.first == "Content-Type";
    }
    if (!typed) {
        request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    }
    request.body = WebRequests::formBody(form.fields);
    WebTransfer transfer(WebRequests::of(app()), std::move(request));
    co_await transfer.wait();
}

TestWC::TestWC(Node& node) : Component(node) {}

void TestWC::start() {
    // Found by object name rather than through instance(), which is null until the client's own
    // start has run.
    if (Node* found = app().findObject(WebClient::OBJECT_NAME)) {
        wc = found->getComponent<WebClient>();
    }
    const ServiceSettings& settings = app().global<ServiceSettings>();
    if (wc == nullptr || settings.scriptUrl.empty()) {
        return;
    }
    wc->GET(settings.scriptUrl + "?command=getRandomPlayers&id=" + TEST_QUERY_ID,
            [this](const std::string& res) { WcRespCallback(res); });
    app().log("query sent");
}

void TestWC::WcRespCallback(const std::string& res) {
    app().log(res);
    // Without a profile script the test ends here, with the first answer logged.
    const std::string& url = app().global<ServiceSettings>().profileScriptUrl;
    if (wc == nullptr || url.empty()) {
        return;
    }
    WebForm form;
    form.addField("command", "setPlayerProfile");
    form.addField("name", TEST_NAME);
    form.addField("id", TEST_PROFILE_ID);
    form.addField("level", TEST_LEVEL);
    wc->POST(url, std::move(form));
}

void addWebClient(Node& root) {
    root.createChild(WebClient::OBJECT_NAME).addComponent<WebClient>();
    // Read once, while the scene is built, so the settings must be in place by then.
    if (root.app().global<ServiceSettings>().testMode) {
        root.createChild("TestWC").addComponent<TestWC>();
    }
}

}  // namespace kaz
