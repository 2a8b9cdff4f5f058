#include "platform/web/WebRequests.h"

#include "platform/App.h"
#include "platform/config/Settings.h"

namespace kaz {

// Times are kept in seconds and become milliseconds in start. The size setting applies to requests
// whose own maxBytes is 0.
void WebSettings::declare(SettingGroup<WebSettings>& group) {
    group.number("connect_timeout", &WebSettings::connectTimeout,
                 "seconds a web request may take to reach its server", 0.1, 600.0);
    group.number("timeout", &WebSettings::timeout, "seconds a whole web request may take", 0.1,
                 3600.0);
    group.integer("max_response", &WebSettings::maxResponse,
                  "the largest response body a web request takes, in bytes", 1024,
                  std::int64_t{1} << 30);
}

WebRequests& WebRequests::of(App& app) {
    return app.global<WebRequests>();
}

// Letters, digits and - _ . ~ stay; each other byte becomes % and two hex digits. A slash, 0x2F,
// splits into 2 and 15 and gives "%2F"; a UTF-8 letter of two bytes gives two such groups.
std::string WebRequests::urlEncode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' ||
            byte == '~') {
            out += c;
        } else {
            out += '%';
            out += HEX[byte >> 4U];
            out += HEX[byte & 0x0FU];
        }
    }
    return out;
}

// The fields a = "1 2" and b = "x&y" give "a=1%202&b=x%26y". A field adds at least its "=", so an
// empty body means that none came before.
std::string WebRequests::formBody(const WebHeaders& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) {
            body += '&';
        }
        body.append(urlEncode(name)).append("=").append(urlEncode(value));
    }
    return body;
}

// The callback holds the shared state and not `this`, so it never touches a WebTransfer that is
// gone. `done` is set after the response is in place.
WebTransfer::WebTransfer(WebRequests& web, WebRequest request)
    : mWeb(&web), mState(std::make_shared<State>()) {
    mId = web.start(std::move(request), [state = mState](WebResponse response) {
        state->response = std::move(response);
        state->done = true;
    });
}

WebTransfer::~WebTransfer() {
    if (mWeb != nullptr && mState && !mState->done) {
        mWeb->cancel(mId);
    }
}

// Returns without waiting a frame when the answer is already there or no request was given.
Task WebTransfer::wait() {
    while (!done()) {
        co_await nextFrame();
    }
}

}  // namespace kaz
