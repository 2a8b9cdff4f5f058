// Web requests in the browser's tab: the browser's fetch, moved on by the browser itself
// and collected at the web step of the frame, as the desktop collects curl's transfers.
// The page keeps each request's outcome in a table by number until the step takes it; a
// cancelled request is aborted and its outcome never read. The browser decides what a
// cross-origin request may read: a host that does not allow the page's origin fails the
// request as "the browser refused the request" (the login host must allow it). A request
// that does not follow redirects fails on one: a page may not read where a redirect points.
#include <emscripten.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/App.h"
#include "platform/config/Settings.h"
#include "platform/web/WebRequests.h"

// clang-format off
EM_JS(void, kaz_fetch_start, (double id, const char* method, const char* url, const char* headers,
                              const char* body, int bodyBytes, double timeoutMs, double maxBytes,
                              int follow), {
    const table = Module.kazFetches || (Module.kazFetches = new Map());
    const entry = { done: false, status: 0, body: null, error: "" };
    const abort = new AbortController();
    entry.abort = abort;
    table.set(id, entry);
    const lines = UTF8ToString(headers).split("\n");
    const sent = new Headers();
    for (let i = 0; i + 1 < lines.length; i += 2) {
        try { sent.append(lines[i], lines[i + 1]); } catch (e) { /* a header the browser sets itself */ }
    }
    const init = { method: UTF8ToString(method), headers: sent, signal: abort.signal,
                   credentials: "omit", redirect: follow ? "follow" : "manual" };
    if (bodyBytes > 0) {
        init.body = HEAPU8.slice(body, body + bodyBytes);
    }
    const timer = setTimeout(() => { entry.timedOut = true; abort.abort(); }, timeoutMs);
    const finish = (error) => { clearTimeout(timer); entry.error = error; entry.done = true; };
    fetch(UTF8ToString(url), init).then((response) => {
        if (response.type === "opaqueredirect") {
            finish("the host answered with a redirect, which the page may not read");
            return;
        }
        entry.status = response.status;
        const length = Number(response.headers.get("Content-Length") || "0");
        if (length > maxBytes) {
            abort.abort();
            finish("the response is larger than " + maxBytes + " bytes");
            return;
        }
        return response.arrayBuffer().then((bytes) => {
            if (bytes.byteLength > maxBytes) {
                finish("the response is larger than " + maxBytes + " bytes");
                return;
            }
            entry.body = new Uint8Array(bytes);
            finish(response.status >= 400 ? "HTTP " + response.status : "");
        });
    }).catch((e) => {
        if (entry.done) {
            return;
        }
        finish(entry.timedOut ? "the request timed out" : "the browser refused the request or could not reach its host");
    });
});

// 1 when the request's outcome is in; its status, error and body then follow.
EM_JS(int, kaz_fetch_done, (double id), {
    const entry = Module.kazFetches.get(id);
    return entry && entry.done ? 1 : 0;
});

EM_JS(int, kaz_fetch_status, (double id), {
    return Module.kazFetches.get(id).status;
});

EM_JS(char*, kaz_fetch_error, (double id), {
    const text = Module.kazFetches.get(id).error;
    const size = lengthBytesUTF8(text) + 1;
    const out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

// Copies the body into memory the caller frees, its length in *bytes; forgets the request.
EM_JS(char*, kaz_fetch_take, (double id, int* bytes), {
    const entry = Module.kazFetches.get(id);
    Module.kazFetches.delete(id);
    const body = entry.body || new Uint8Array(0);
    const out = _malloc(body.length + 1);
    HEAPU8.set(body, out);
    HEAP32[bytes >> 2] = body.length;
    return out;
});

EM_JS(void, kaz_fetch_abort, (double id), {
    const entry = Module.kazFetches && Module.kazFetches.get(id);
    if (entry) {
        Module.kazFetches.delete(id);
        entry.abort.abort();
    }
});
// clang-format on

namespace kaz {

namespace {

struct Freed {
    void operator()(char* bytes) const { std::free(bytes); }
};
using JsBytes = std::unique_ptr<char, Freed>;

bool speaksHttp(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

struct WebRequests::Impl {
    struct Transfer {
        Done done;
        std::string startError;  // set: never started, finishes at the next step
    };
    std::map<Id, Transfer> transfers;
    Id lastId = 0;
};

WebRequests::WebRequests(App& app) : mApp(app), mImpl(std::make_unique<Impl>()) {
    mApp.addFrameHook(FramePhase::Web, [this] { poll(); });
}

WebRequests::~WebRequests() {
    for (const auto& [id, transfer] : mImpl->transfers) {
        if (transfer.startError.empty()) {
            kaz_fetch_abort(static_cast<double>(id));
        }
    }
}

WebRequests::Id WebRequests::start(WebRequest request, Done done) {
    const WebSettings& settings = mApp.global<WebSettings>();
    const Id id = ++mImpl->lastId;
    Impl::Transfer& transfer = mImpl->transfers[id];
    transfer.done = std::move(done);
    if (!speaksHttp(request.url)) {
        transfer.startError = "only http and https links are fetched";
        return id;
    }
    if (request.method != "GET" && request.method != "POST") {
        transfer.startError = "only GET and POST are sent";
        return id;
    }
    std::string headers;
    for (const auto& [name, value] : request.headers) {
        headers.append(name).append("\n").append(value).append("\n");
    }
    const std::size_t maxBytes =
        request.maxBytes != 0 ? request.maxBytes : static_cast<std::size_t>(settings.maxResponse);
    kaz_fetch_start(static_cast<double>(id), request.method.c_str(), request.url.c_str(),
                    headers.c_str(), request.body.data(), static_cast<int>(request.body.size()),
                    (settings.connectTimeout + settings.timeout) * 1000.0,
                    static_cast<double>(maxBytes), request.followRedirects ? 1 : 0);
    return id;
}

void WebRequests::cancel(Id id) {
    const auto it = mImpl->transfers.find(id);
    if (it == mImpl->transfers.end()) {
        return;
    }
    if (it->second.startError.empty()) {
        kaz_fetch_abort(static_cast<double>(id));
    }
    mImpl->transfers.erase(it);
}

std::size_t WebRequests::inFlight() const {
    return mImpl->transfers.size();
}

void WebRequests::poll() {
    std::vector<std::pair<Done, WebResponse>> finished;
    for (auto it = mImpl->transfers.begin(); it != mImpl->transfers.end();) {
        const auto number = static_cast<double>(it->first);
        WebResponse response;
        if (!it->second.startError.empty()) {
            response.error = it->second.startError;
        } else if (kaz_fetch_done(number) != 0) {
            response.status = kaz_fetch_status(number);
            const JsBytes error(kaz_fetch_error(number));
            response.error = error.get();
            int bytes = 0;
            const JsBytes body(kaz_fetch_take(number, &bytes));
            response.text.assign(body.get(), static_cast<std::size_t>(bytes));
        } else {
            ++it;
            continue;
        }
        finished.emplace_back(std::move(it->second.done), std::move(response));
        it = mImpl->transfers.erase(it);
    }
    // Callbacks last: they may start or cancel requests.
    for (auto& [done, response] : finished) {
        if (done) {
            done(std::move(response));
        }
    }
}

void WebRequests::waitForActivity(int /*milliseconds*/) {
    // The tab never waits: the browser moves its requests on between frames.
}

}  // namespace kaz
