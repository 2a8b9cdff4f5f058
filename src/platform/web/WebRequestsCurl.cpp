// The desktop's web requests: libcurl's multi interface, moved on at the web step. The
// library is opened at the first request, not at the program's start: a game that makes no
// request never loads it, nor the TLS, Kerberos and directory libraries under it.
#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/App.h"
#include "platform/config/Settings.h"
#include "platform/web/WebRequests.h"

namespace kaz {

namespace {

// The calls of libcurl this backend makes, looked up in the system's library by its soname
// (never a path from outside). Once opened it stays for the rest of the run.
struct Curl {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
};

template <class Fn>
bool lookUp(void* library, const char* name, Fn& fn) {
    // POSIX's way from a symbol to a function.
    fn = reinterpret_cast<Fn>(
        dlsym(library, name));  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    return fn != nullptr;
}

// libcurl, opened and set up once per process; null when it cannot be (then every request
// fails with a reason, and the rest of the game goes on).
const Curl* curl() {
    static const Curl* opened = []() -> const Curl* {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return nullptr;
        }
        static Curl api;
        const bool all = lookUp(library, "curl_global_init", api.global_init) &&
                         lookUp(library, "curl_easy_init", api.easy_init) &&
                         lookUp(library, "curl_easy_setopt", api.easy_setopt) &&
                         lookUp(library, "curl_easy_getinfo", api.easy_getinfo) &&
                         lookUp(library, "curl_easy_strerror", api.easy_strerror) &&
                         lookUp(library, "curl_easy_cleanup", api.easy_cleanup) &&
                         lookUp(library, "curl_slist_append", api.slist_append) &&
                         lookUp(library, "curl_slist_free_all", api.slist_free_all) &&
                         lookUp(library, "curl_multi_init", api.multi_init) &&
                         lookUp(library, "curl_multi_add_handle", api.multi_add_handle) &&
                         lookUp(library, "curl_multi_remove_handle", api.multi_remove_handle) &&
                         lookUp(library, "curl_multi_perform", api.multi_perform) &&
                         lookUp(library, "curl_multi_info_read", api.multi_info_read) &&
                         lookUp(library, "curl_multi_poll", api.multi_poll) &&
                         lookUp(library, "curl_multi_cleanup", api.multi_cleanup);
        if (!all || api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            dlclose(library);
            return nullptr;
        }
        return &api;
    }();
    return opened;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl()->easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl()->slist_free_all(list); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl()->multi_cleanup(multi); }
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

    std::unique_ptr<CURLM, MultiDeleter> multi;  // made with the first request
    std::map<Id, std::unique_ptr<Transfer>> transfers;
    Id lastId = 0;
    const Curl* api = nullptr;  // set once the first request opened the library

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
    // The app's hook list goes before its globals, so the hook never outlives this object.
    mApp.addFrameHook(FramePhase::Web, [this] { poll(); });
}

WebRequests::~WebRequests() {
    for (auto& [id, transfer] : mImpl->transfers) {
        if (transfer->startError.empty()) {
            mImpl->api->multi_remove_handle(mImpl->multi.get(), transfer->easy.get());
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

    if (mImpl->api == nullptr && (mImpl->api = curl()) != nullptr) {
        mImpl->multi.reset(mImpl->api->multi_init());
    }
    const Curl* api = mImpl->api;
    CURL* easy = api != nullptr ? api->easy_init() : nullptr;
    transfer->easy.reset(easy);
    if (easy == nullptr || mImpl->multi == nullptr) {
        transfer->startError = "the web library is not available";
        mImpl->transfers.emplace(id, std::move(transfer));
        return id;
    }
    const auto setopt = api->easy_setopt;
    setopt(easy, CURLOPT_URL, request.url.c_str());
    setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    setopt(easy, CURLOPT_MAXREDIRS, 5L);
    setopt(easy, CURLOPT_NOSIGNAL, 1L);
    setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout * 1000.0));
    setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout * 1000.0));
    setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onData);
    setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    setopt(easy, CURLOPT_USERAGENT, (std::string("kaz/") + mApp.version()).c_str());
    setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    if (request.method == "POST") {
        setopt(easy, CURLOPT_POST, 1L);
        setopt(easy, CURLOPT_POSTFIELDS, transfer->body.c_str());
        setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(transfer->body.size()));
    }
    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers) {
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation): a few short headers
        const std::string line = name + ": " + value;
        curl_slist* grown = api->slist_append(list, line.c_str());
        if (grown != nullptr) {
            list = grown;
        }
    }
    transfer->headers.reset(list);
    if (list != nullptr) {
        setopt(easy, CURLOPT_HTTPHEADER, list);
    }
    if (api->multi_add_handle(mImpl->multi.get(), easy) != CURLM_OK) {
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
        mImpl->api->multi_remove_handle(mImpl->multi.get(), it->second->easy.get());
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
    if (mImpl->transfers.empty()) {
        // Only requests that never started: the library may not even be open.
        for (auto& [done, response] : finished) {
            if (done) {
                done(std::move(response));
            }
        }
        return;
    }
    const Curl& api = *mImpl->api;
    int running = 0;
    api.multi_perform(mImpl->multi.get(), &running);
    int left = 0;
    while (CURLMsg* message = api.multi_info_read(mImpl->multi.get(), &left)) {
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
        api.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
        if (response.status >= 300 && response.status < 400) {
            char* target = nullptr;  // set only where a redirect was not followed
            if (api.easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target) == CURLE_OK &&
                target != nullptr) {
                response.redirect = target;
            }
        }
        if (transfer.overflow) {
            response.error =
                "the response is larger than " + std::to_string(transfer.maxBytes) + " bytes";
        } else if (code != CURLE_OK) {
            response.error = transfer.errorBuffer[0] != '\0' ? std::string(transfer.errorBuffer)
                                                             : api.easy_strerror(code);
        } else if (response.status >= 400) {
            response.error = "HTTP " + std::to_string(response.status);
        }
        if (!transfer.overflow) {
            response.text = std::move(transfer.received);
        }
        api.multi_remove_handle(mImpl->multi.get(), easy);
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
    if (mImpl->multi == nullptr) {
        return;  // only requests that never started
    }
    int events = 0;
    mImpl->api->multi_poll(mImpl->multi.get(), nullptr, 0, milliseconds, &events);
}

}  // namespace kaz
