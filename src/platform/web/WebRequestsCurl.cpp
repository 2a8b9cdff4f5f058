// The desktop's web requests: libcurl's multi interface, moved on at the web step.
#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/App.h"
#include "platform/config/Settings.h"
#include "platform/web/WebRequests.h"

namespace kaz {

namespace {

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

}  // namespace

struct WebRequests::Impl {
    struct Transfer {
        Id id = 0;
        std::unique_ptr<CURL, EasyDeleter> easy;
        std::unique_ptr<curl_slist, ListDeleter> headers;
        std::string body;  // the POST body; curl reads it from here
        std::string received;
        std::size_t maxBytes = 0;
        bool overflow = false;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        Done done;
        std::string startError;  // set: never started, finishes at the next step
    };

    std::unique_ptr<CURLM, MultiDeleter> multi;
    std::map<Id, std::unique_ptr<Transfer>> transfers;
    Id lastId = 0;

    static std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const std::size_t bytes = size * count;
        if (transfer->received.size() + bytes > transfer->maxBytes) {
            transfer->overflow = true;
            return 0;  // curl ends the transfer with a write error
        }
        transfer->received.append(data, bytes);
        return bytes;
    }
};

WebRequests::WebRequests(App& app) : mApp(app), mImpl(std::make_unique<Impl>()) {
    initCurlOnce();
    mImpl->multi.reset(curl_multi_init());
    // The app's hook list goes before its globals, so the hook never outlives this object.
    mApp.addFrameHook(FramePhase::Web, [this] { poll(); });
}

WebRequests::~WebRequests() {
    for (auto& [id, transfer] : mImpl->transfers) {
        if (transfer->startError.empty()) {
            curl_multi_remove_handle(mImpl->multi.get(), transfer->easy.get());
        }
    }
    mImpl->transfers.clear();
}

WebRequests::Id WebRequests::start(WebRequest request, Done done) {
    const WebSettings& settings = mApp.global<WebSettings>();
    auto transfer = std::make_unique<Impl::Transfer>();
    transfer->id = ++mImpl->lastId;
    transfer->done = std::move(done);
    transfer->maxBytes =
        request.maxBytes != 0 ? request.maxBytes : static_cast<std::size_t>(settings.maxResponse);
    transfer->body = std::move(request.body);
    const Id id = transfer->id;

    CURL* easy = curl_easy_init();
    transfer->easy.reset(easy);
    if (easy == nullptr || mImpl->multi == nullptr) {
        transfer->startError = "the web library is not available";
        mImpl->transfers.emplace(id, std::move(transfer));
        return id;
    }
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings.connectTimeout * 1000.0));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout * 1000.0));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, (std::string("kaz/") + mApp.version()).c_str());
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    if (request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->body.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(transfer->body.size()));
    }
    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers) {
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation): a few short headers
        const std::string line = name + ": " + value;
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown != nullptr) {
            list = grown;
        }
    }
    transfer->headers.reset(list);
    if (list != nullptr) {
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    }
    if (curl_multi_add_handle(mImpl->multi.get(), easy) != CURLM_OK) {
        transfer->startError = "the request could not be started";
    }
    mImpl->transfers.emplace(id, std::move(transfer));
    return id;
}

void WebRequests::cancel(Id id) {
    auto it = mImpl->transfers.find(id);
    if (it == mImpl->transfers.end()) {
        return;
    }
    if (it->second->startError.empty()) {
        curl_multi_remove_handle(mImpl->multi.get(), it->second->easy.get());
    }
    mImpl->transfers.erase(it);
}

std::size_t WebRequests::inFlight() const {
    return mImpl->transfers.size();
}

void WebRequests::poll() {
    if (mImpl->transfers.empty()) {
        return;
    }
    std::vector<std::pair<Done, WebResponse>> finished;
    // Requests that never started finish here, one step after they were asked for.
    for (auto it = mImpl->transfers.begin(); it != mImpl->transfers.end();) {
        if (!it->second->startError.empty()) {
            WebResponse response;
            response.error = it->second->startError;
            finished.emplace_back(std::move(it->second->done), std::move(response));
            it = mImpl->transfers.erase(it);
        } else {
            ++it;
        }
    }
    int running = 0;
    curl_multi_perform(mImpl->multi.get(), &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(mImpl->multi.get(), &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        auto it =
            std::find_if(mImpl->transfers.begin(), mImpl->transfers.end(),
                         [easy](const auto& entry) { return entry.second->easy.get() == easy; });
        if (it == mImpl->transfers.end()) {
            continue;
        }
        Impl::Transfer& transfer = *it->second;
        WebResponse response;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
        if (response.status >= 300 && response.status < 400) {
            char* target = nullptr;  // set only where a redirect was not followed
            if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target) == CURLE_OK &&
                target != nullptr) {
                response.redirect = target;
            }
        }
        if (transfer.overflow) {
            response.error =
                "the response is larger than " + std::to_string(transfer.maxBytes) + " bytes";
        } else if (code != CURLE_OK) {
            response.error = transfer.errorBuffer[0] != '\0' ? std::string(transfer.errorBuffer)
                                                             : curl_easy_strerror(code);
        } else if (response.status >= 400) {
            response.error = "HTTP " + std::to_string(response.status);
        }
        if (!transfer.overflow) {
            response.text = std::move(transfer.received);
        }
        curl_multi_remove_handle(mImpl->multi.get(), easy);
        finished.emplace_back(std::move(transfer.done), std::move(response));
        mImpl->transfers.erase(it);
    }
    // Callbacks last: they may start or cancel requests.
    for (auto& [done, response] : finished) {
        if (done) {
            done(std::move(response));
        }
    }
}

void WebRequests::waitForActivity(int milliseconds) {
    if (mImpl->transfers.empty()) {
        return;
    }
    int events = 0;
    curl_multi_poll(mImpl->multi.get(), nullptr, 0, milliseconds, &events);
}

}  // namespace kaz
