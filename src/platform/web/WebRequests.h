// Web requests over HTTP and HTTPS (libcurl's multi interface). Each app has one
// `WebRequests`, made on first use; it hooks itself into the web step of the app's frame
// (step 3), where it moves every transfer on without waiting and hands each finished one
// to its callback. No request ever blocks a frame.
//
// A failed request reports why in `error`: the transfer failed (no host, refused, time-out,
// a response over its size cap) or the server answered with an HTTP error status (then the
// body the server sent is kept too). Limits come from `WebSettings` unless a request sets
// its own size cap. Only http and https are spoken, also after a redirect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Task.h"

namespace kaz {

class App;
template <class T>
class SettingGroup;

struct WebSettings {
    static constexpr const char* GROUP = "web";
    double connectTimeout = 10.0;        // seconds to reach the server
    double timeout = 30.0;               // seconds for a whole request
    std::int64_t maxResponse = 1048576;  // bytes of a response body, unless a request says
    static void declare(SettingGroup<WebSettings>& group);
};

using WebHeaders = std::vector<std::pair<std::string, std::string>>;

struct WebRequest {
    std::string method = "GET";  // GET or POST
    std::string url;
    WebHeaders headers;        // sent in this order
    std::string body;          // for a POST
    std::size_t maxBytes = 0;  // the response's size cap; 0: the setting's
    // false: a redirect is the answer itself, its target in WebResponse::redirect, for the
    // caller to follow or not.
    bool followRedirects = true;
};

struct WebResponse {
    long status = 0;  // the HTTP status; 0 when no answer came
    std::string text;
    std::string error;     // empty on success
    std::string redirect;  // where a redirect that was not followed points
    [[nodiscard]] bool ok() const { return error.empty(); }
};

class WebRequests {
public:
    using Done = std::function<void(WebResponse)>;
    using Id = std::uint64_t;

    explicit WebRequests(App& app);
    WebRequests(const WebRequests&) = delete;
    WebRequests& operator=(const WebRequests&) = delete;
    ~WebRequests();

    [[nodiscard]] static WebRequests& of(App& app);

    // Starts a request; `done` runs at a later web step, never inside this call. A request
    // that cannot even start (a malformed URL) finishes at the next web step with its error.
    Id start(WebRequest request, Done done);
    // Drops a request; its callback never runs.
    void cancel(Id id);
    [[nodiscard]] std::size_t inFlight() const;
    // Moves the transfers on and runs the callbacks of those that finished (the web step).
    void poll();
    // Waits up to `milliseconds` for network activity of the transfers under way (tests
    // and tools that drive frames by hand; the game never calls it).
    void waitForActivity(int milliseconds);

    // A form body: the fields URL-encoded in their order.
    [[nodiscard]] static std::string formBody(const WebHeaders& fields);
    [[nodiscard]] static std::string urlEncode(std::string_view text);

private:
    struct Impl;
    App& mApp;
    std::unique_ptr<Impl> mImpl;
};

// Cancels its request when it goes, unless the request finished: a task that is stopped
// while it waits for an answer leaves nothing behind.
class WebTransfer {
public:
    WebTransfer() = default;
    WebTransfer(WebRequests& web, WebRequest request);
    WebTransfer(const WebTransfer&) = delete;
    WebTransfer& operator=(const WebTransfer&) = delete;
    ~WebTransfer();

    [[nodiscard]] bool done() const { return !mState || mState->done; }
    [[nodiscard]] WebResponse take() {
        return mState ? std::move(mState->response) : WebResponse{};
    }

    // Awaited in a task: resumes on the frame after the answer came.
    Task wait();

private:
    struct State {
        bool done = false;
        WebResponse response;
    };
    WebRequests* mWeb = nullptr;
    WebRequests::Id mId = 0;
    std::shared_ptr<State> mState;
};

}  // namespace kaz
