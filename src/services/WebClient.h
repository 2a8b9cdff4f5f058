// A small client of a game server's scripts: a GET whose response text goes to a
// callback, and a fire-and-forget POST of a form. Both return at once; each request runs
// as a task of this component over the following frames, so several may be in flight and
// finish in any order, and none outlives the component. A failed GET hands its callback
// whatever text came (normally none); a failed POST is silent.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Component.h"
#include "platform/Task.h"

namespace kaz {

class App;

using WebClientCallback = std::function<void(const std::string&)>;

// A form: its text fields in order and its request headers.
struct WebForm {
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::pair<std::string, std::string>> headers;

    void addField(std::string name, std::string value) {
        fields.emplace_back(std::move(name), std::move(value));
    }
    // Sets a header, replacing one of the same name.
    void setHeader(const std::string& name, std::string value);
};

class WebClient : public Component {
public:
    static constexpr const char* OBJECT_NAME = "WebClient";

    explicit WebClient(Node& node);

    [[nodiscard]] static WebClient* instance(App& app);

    // NOLINTNEXTLINE(readability-identifier-naming): the component's own name
    void GET(const std::string& url, WebClientCallback callback);
    // NOLINTNEXTLINE(readability-identifier-naming): the component's own name
    void POST(const std::string& url, WebForm form);

    // The headers every POST carries, in this order.
    static const std::vector<std::pair<std::string, std::string>>& postHeaders();

protected:
    void start() override;
    void onDestroy() override;

private:
    Task runGet(std::string url, WebClientCallback callback);
    Task runPost(std::string url, WebForm form);
};

// Exercises the web client against the test scripts when its scene starts.
class TestWC : public Component {
public:
    static constexpr const char* TEST_QUERY_ID = "kaz0000042";  // ten characters
    static constexpr const char* TEST_NAME = "Tessa";
    static constexpr const char* TEST_PROFILE_ID = "kaz0042";  // seven characters
    static constexpr const char* TEST_LEVEL = "12";

    explicit TestWC(Node& node);

    WebClient* wc = nullptr;

    // NOLINTNEXTLINE(readability-identifier-naming): the component's own name
    void WcRespCallback(const std::string& res);

protected:
    void start() override;
};

// The web client "WebClient" in the scene, and its test when the settings ask for it.
void addWebClient(Node& root);

}  // namespace kaz
