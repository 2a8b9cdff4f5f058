#include "platform/social/LoginService.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>

#include "platform/App.h"
#include "platform/config/Settings.h"
#include "platform/social/SecretStore.h"

namespace kaz {

void LoginSettings::declare(SettingGroup<LoginSettings>& group) {
    group.text("host", &LoginSettings::host,
               "the device-login host, https://HOST[:PORT]; none: logging in is not possible");
    group.text("client_id", &LoginSettings::clientId, "the app's identity at the login host");
    group.text("device_path", &LoginSettings::devicePath,
               "the login host's device authorization endpoint");
    group.text("token_path", &LoginSettings::tokenPath, "the login host's token endpoint");
    group.text("graph_host", &LoginSettings::graphHost,
               "the Graph API host that answers names and pictures");
    group.text("picture_hosts", &LoginSettings::pictureHosts,
               "hosts (https://HOST[:PORT], space-separated) that a picture request of the "
               "Graph host may be redirected to; none: only the Graph host itself");
    group.text("secret_store", &LoginSettings::secretStore,
               "where the login is kept: auto (the desktop's keyring when one answers) or "
               "memory (for this run only)");
}

namespace {

using json = nlohmann::json;

// Bounds both kinds of login host answer, the device code and each poll; requests to the Graph
// host do not set it.
constexpr std::size_t LOGIN_ANSWER_CAP = 64 * 1024;
constexpr const char* DEVICE_GRANT = "urn:ietf:params:oauth:grant-type:device_code";

// Parses with exceptions turned off, so malformed text comes back as a discarded value instead of
// a throw. Valid JSON that is not an object, such as "[1]", gives nullopt too, which lets callers
// look up keys without a further check.
std::optional<json> object(const std::string& text) {
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

// A text or a number of the object as text; empty when absent or of another kind.
std::string textOf(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) {
        return {};
    }
    if (it->is_string()) {
        return it->get<std::string>();
    }
    // Tested before is_number, which is also true for integers: 42 has to become "42", not
    // "42.000000".
    if (it->is_number_integer()) {
        return std::to_string(it->get<std::int64_t>());
    }
    // std::to_string writes six decimals, so 1.5 becomes "1.500000".
    if (it->is_number()) {
        return std::to_string(it->get<double>());
    }
    return {};
}

// A number sent as a string, such as "5", counts as missing and gives the fallback.
double numberOf(const json& object, const char* key, double fallback) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) {
        return fallback;
    }
    return it->get<double>();
}

// A host as the settings give it, without a closing slash ("https://h/" is "https://h").
std::string hostOf(std::string host) {
    while (!host.empty() && host.back() == '/') {
        host.pop_back();
    }
    return host;
}

// The fill has to come before the clear: once the string is empty, begin equals end and there is
// nothing left to overwrite.
void wipe(std::string& secret) {
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

}  // namespace

LoginService::LoginService(App& app) : Owner(app), mApp(app) {
    // Made first, so that it is still there while this service goes.
    (void)WebRequests::of(app);
}

// Tasks are stopped here rather than left to the Owner base, because the members they use are
// destroyed before the base destructor runs.
LoginService::~LoginService() {
    stopAllTasks();
    wipe(mToken);
}

LoginService& LoginService::of(App& app) {
    return app.global<LoginService>();
}

// The store is chosen on first use and then stays, unless keepToken replaces it. Any mode other
// than "memory" tries the desktop store first, and a null result falls back to memory, so the
// returned reference has a store behind it.
SecretStore& LoginService::secrets() {
    if (!mSecrets) {
        const std::string& mode = mApp.global<LoginSettings>().secretStore;
        std::string why = "the settings ask for memory";
        if (mode != "memory") {
            mSecrets = SecretStore::desktop(why);
        }
        if (!mSecrets) {
            mApp.log("login: the login is kept in memory for this run (", why, ")");
            mSecrets = SecretStore::memory();
        }
    }
    return *mSecrets;
}

// Reports without choosing a store, so asking before the first load or save gives "none yet".
std::string LoginService::secretKind() const {
    return mSecrets ? std::string(mSecrets->kind()) : std::string("none yet");
}

std::string LoginService::account() const {
    const LoginSettings& settings = mApp.global<LoginSettings>();
    return hostOf(settings.host) + " " + settings.clientId;
}

// Puts exactly one slash between host and path when the path lacks one: "me" and "/me" both end in
// "/me". An empty path gives the bare host.
std::string LoginService::graphUrl(const std::string& path) const {
    std::string url = hostOf(mApp.global<LoginSettings>().graphHost);
    if (!path.empty() && path.front() != '/') {
        url += '/';
    }
    return url + path;
}

namespace {

// Whether `url` lies on `host` ("https://h[:port]", no closing slash): "https://graph.example"
// must not match "https://graph.example.other/" nor "https://graph.example@elsewhere/".
bool onHost(const std::string& url, const std::string& host) {
    if (host.empty() || !url.starts_with(host)) {
        return false;
    }
    return url.size() == host.size() || url[host.size()] == '/' || url[host.size()] == '?';
}

// The path and query of a URL on `host`.
std::string_view pathOn(const std::string& url, const std::string& host) {
    return std::string_view(url).substr(host.size());
}

}  // namespace

bool LoginService::onGraphHost(const std::string& url) const {
    return onHost(url, hostOf(mApp.global<LoginSettings>().graphHost));
}

bool LoginService::pictureRedirectAllowed(const std::string& url) const {
    if (onGraphHost(url)) {
        return true;
    }
    std::istringstream hosts(mApp.global<LoginSettings>().pictureHosts);
    for (std::string host; hosts >> host;) {
        if (onHost(url, hostOf(host))) {
            return true;
        }
    }
    return false;
}

bool LoginService::isUserId(const std::string& id) {
    constexpr std::size_t kLongest = 32;
    return !id.empty() && id.size() <= kLongest &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

WebHeaders LoginService::headersFor(const std::string& url) const {
    WebHeaders headers;
    if (mToken.empty() || !onGraphHost(url)) {
        return headers;
    }
    // Only the player's own picture, at any of its sizes (a query of letters, digits, '='
    // and '&'): a link that another device gave is never fetched as this player. (Who
    // logged in, /me, the service asks itself.)
    const std::string host = hostOf(mApp.global<LoginSettings>().graphHost);
    const std::string_view path = pathOn(url, host);
    const auto plainQuery = [](std::string_view rest) {
        return rest.empty() ||
               (rest.front() == '?' && std::all_of(rest.begin() + 1, rest.end(), [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '=' ||
                           c == '&' || c == '_';
                }));
    };
    std::string picture("/");
    picture.append(WebRequests::urlEncode(mUserId)).append("/picture");
    if (isUserId(mUserId) && path.starts_with(picture) && plainQuery(path.substr(picture.size()))) {
        headers = graphHeaders();
    }
    return headers;
}

WebHeaders LoginService::graphHeaders() const {
    WebHeaders headers;
    if (!mToken.empty()) {
        headers.emplace_back("Authorization", "Bearer " + mToken);
    }
    return headers;
}

// Writes the same two keys that runInit reads, so mUserId and mToken must both be set before the
// call. When the save is refused, the memory store takes over mSecrets, and later loads, saves and
// forgets go there for the rest of the run.
void LoginService::keepToken() {
    const json kept = {{"user_id", mUserId}, {"access_token", mToken}};
    std::string text = kept.dump();
    if (!secrets().save(account(), text)) {
        mApp.log("login: the keyring refused the login; it is kept in memory for this run");
        mSecrets = SecretStore::memory();
        mSecrets->save(account(), text);
    }
    wipe(text);
}

// Removes the stored record as well as the values in memory; otherwise the next runInit would
// bring the login back.
void LoginService::forgetToken() {
    secrets().forget(account());
    wipe(mToken);
    mUserId.clear();
}

// --- Initialisation ----------------------------------------------------------------------

void LoginService::init(std::function<void()> done) {
    if (mInitialized) {
        return;
    }
    mInitDone = std::move(done);  // a later caller takes the place of one that went
    if (mInitializing) {
        return;
    }
    mInitializing = true;
    startTask(runInit());
}

// Null is a valid state for both: each place that runs one of them tests it first.
void LoginService::dropCallbacks() {
    mInitDone = nullptr;
    mLoginDone = nullptr;
}

Task LoginService::runInit() {
    co_await nextFrame();
    if (std::optional<std::string> kept = secrets().load(account())) {
        if (std::optional<json> record = object(*kept)) {
            mUserId = textOf(*record, "user_id");
            mToken = textOf(*record, "access_token");
        }
        wipe(*kept);
        if (!isUserId(mUserId)) {
            wipe(mToken);  // a kept login of a user id no Graph host gives: none
        }
        if (isLoggedIn()) {
            WebRequest check;
            check.url = graphUrl("/me?fields=id");
            check.headers = graphHeaders();
            WebTransfer transfer(WebRequests::of(mApp), std::move(check));
            co_await transfer.wait();
            const WebResponse answer = transfer.take();
            if (answer.status == 400 || answer.status == 401 || answer.status == 403) {
                mApp.log("login: the kept login is no longer valid; nobody is logged in");
                forgetToken();
            } else if (!answer.ok()) {
                // Offline: the kept login stands until a request says otherwise.
                mApp.log("login: the kept login could not be checked (", answer.error, ")");
            }
        } else {
            forgetToken();
        }
    }
    mInitialized = true;
    mInitializing = false;
    mApp.log("login: ready; ", isLoggedIn() ? "a user is logged in" : "nobody is logged in");
    if (auto done = std::exchange(mInitDone, nullptr)) {
        done();
    }
}

// --- Logging in and out -------------------------------------------------------------------

void LoginService::logIn(const std::vector<std::string>& permissions, ResultCallback done) {
    if (loginUnderWay()) {
        return;  // one login at a time; the dialog is showing it
    }
    mLoginDone = std::move(done);
    if (mApp.global<LoginSettings>().host.empty()) {
        mApp.log("login: no login host is configured");
        invoke("noLoginHost", 0.0, [this] {
            LoginResult result;
            result.error = "no login host is configured";
            // Said where the player looks, not only in the log.
            mProgress = LoginProgress{};
            finishLogin(std::move(result), LoginProgress::Stage::Failed,
                        "Logging in is not set up here: no login host is configured "
                        "(the setting login.host, or --login-host).");
        });
        return;
    }
    mLoginTask = startTask(runLogin(permissions));
}

void LoginService::cancelLogin(bool notify) {
    if (!loginUnderWay()) {
        return;
    }
    // The task is stopped before anything is reported, so runLogin cannot go on to report a second
    // outcome.
    stopTask(std::exchange(mLoginTask, 0));
    if (!notify) {
        mLoginDone = nullptr;
        return;
    }
    LoginResult result;
    // The error text stays empty here, so a callback has to look at `cancelled` before it reads an
    // empty error as success.
    result.cancelled = true;
    finishLogin(std::move(result), LoginProgress::Stage::Cancelled, "");
}

void LoginService::logOut() {
    // Comes before forgetToken, since a login still running could otherwise store a fresh token
    // after the old one was removed. Its callback is dropped without being called.
    cancelLogin(false);
    forgetToken();
    mApp.log("login: logged out");
}

// Listeners receive mProgress itself, so its other fields must be filled in before this call.
void LoginService::show(LoginProgress::Stage stage) {
    mProgress.stage = stage;
    onProgress.raise(mProgress);
}

// Listeners of onProgress hear of the last stage before the result callback runs. The callback
// gets a reference to a result whose raw text is wiped straight afterwards, so it must copy what
// it wants to keep.
void LoginService::finishLogin(LoginResult result, LoginProgress::Stage stage,
                               std::string message) {
    // Cleared first, so that listeners and the callback see the login as over and the callback can
    // start another.
    mLoginTask = 0;
    mProgress.message = std::move(message);
    show(stage);
    // Emptied before the call, so a logIn made inside the callback can store its own callback
    // without overwriting the one that is running.
    if (auto callback = std::exchange(mLoginDone, nullptr)) {
        callback(result);
    }
    wipe(result.rawResult);
}

Task LoginService::runLogin(std::vector<std::string> permissions) {
    const LoginSettings settings = mApp.global<LoginSettings>();
    mProgress = LoginProgress{};
    show(LoginProgress::Stage::Requesting);
    co_await nextFrame();  // the answer never comes inside logIn

    std::string deviceCode;
    co_await askDeviceCode(settings, permissions, deviceCode);
    if (!deviceCode.empty()) {
        co_await pollForToken(settings, deviceCode);
    }
}

Task LoginService::askDeviceCode(const LoginSettings& settings,
                                 const std::vector<std::string>& permissions,
                                 std::string& deviceCode) {
    std::string scope;
    for (const std::string& permission : permissions) {
        scope += (scope.empty() ? "" : " ") + permission;
    }
    WebRequest ask;
    ask.method = "POST";
    ask.url = hostOf(settings.host) + settings.devicePath;
    ask.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                   {"Accept", "application/json"}};
    ask.body = WebRequests::formBody({{"client_id", settings.clientId}, {"scope", scope}});
    ask.maxBytes = LOGIN_ANSWER_CAP;
    WebTransfer asking(WebRequests::of(mApp), std::move(ask));
    co_await asking.wait();
    const WebResponse answer = asking.take();
    std::optional<json> code = answer.ok() ? object(answer.text) : std::nullopt;
    std::string given = code ? textOf(*code, "device_code") : std::string();
    if (!answer.ok() || !code || given.empty() || textOf(*code, "user_code").empty()) {
        LoginResult result;
        result.error = answer.ok() ? "the login host answered no device code"
                                   : "the login host cannot be reached: " + answer.error;
        mApp.log("login: ", result.error);
        finishLogin(std::move(result), LoginProgress::Stage::Failed,
                    "The login service cannot be reached. Try again later.");
        co_return;
    }
    mProgress.userCode = textOf(*code, "user_code");
    mProgress.link = textOf(*code, "verification_uri");
    if (mProgress.link.empty()) {
        mProgress.link = textOf(*code, "verification_url");  // an older spelling
    }
    mProgress.directLink = textOf(*code, "verification_uri_complete");
    const double lifetime = std::clamp(numberOf(*code, "expires_in", 600.0), 1.0, 3600.0);
    mProgress.expiresAt = mApp.time() + lifetime;
    mProgress.interval = std::clamp(numberOf(*code, "interval", DEFAULT_INTERVAL), 1.0, 60.0);
    show(LoginProgress::Stage::Code);
    deviceCode = std::move(given);
}

Task LoginService::pollForToken(const LoginSettings& settings, const std::string& deviceCode) {
    for (;;) {
        co_await wait(mProgress.interval);
        if (mApp.time() >= mProgress.expiresAt) {
            LoginResult result;
            result.error = "expired_token: the code expired";
            finishLogin(std::move(result), LoginProgress::Stage::Expired,
                        "The code has expired. Try again.");
            co_return;
        }
        WebRequest poll;
        poll.method = "POST";
        poll.url = hostOf(settings.host) + settings.tokenPath;
        poll.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                        {"Accept", "application/json"}};
        poll.body = WebRequests::formBody({{"grant_type", DEVICE_GRANT},
                                           {"device_code", deviceCode},
                                           {"client_id", settings.clientId}});
        poll.maxBytes = LOGIN_ANSWER_CAP;
        WebTransfer polling(WebRequests::of(mApp), std::move(poll));
        co_await polling.wait();
        WebResponse granted = polling.take();
        std::optional<json> reply = object(granted.text);
        if (granted.ok() && reply) {
            std::string token = textOf(*reply, "access_token");
            reply.reset();
            if (token.empty()) {
                LoginResult result;
                result.error = "the login host granted no token";
                finishLogin(std::move(result), LoginProgress::Stage::Failed,
                            "The login service answered nonsense. Try again later.");
                wipe(granted.text);
                co_return;
            }
            mToken = std::move(token);
            co_await learnWhoLoggedIn(std::move(granted.text));
            co_return;
        }
        const std::string error = reply ? textOf(*reply, "error") : std::string();
        const std::string description = reply ? textOf(*reply, "error_description") : std::string();
        if (pollEnded(granted, error, description)) {
            co_return;
        }
    }
}

bool LoginService::pollEnded(const WebResponse& granted, const std::string& error,
                             const std::string& description) {
    if (error == "authorization_pending") {
        return false;
    }
    if (error == "slow_down") {
        mProgress.interval += SLOW_DOWN_STEP;
        return false;
    }
    if (error == "access_denied") {
        LoginResult result;
        result.error = "access_denied: " + description;
        finishLogin(std::move(result), LoginProgress::Stage::Refused, "The login was refused.");
        return true;
    }
    if (error == "expired_token") {
        LoginResult result;
        result.error = "expired_token: the code expired";
        finishLogin(std::move(result), LoginProgress::Stage::Expired,
                    "The code has expired. Try again.");
        return true;
    }
    if (granted.status == 0) {
        // The host could not be reached this time; the code stands until it expires.
        mApp.log("login: polling failed (", granted.error, "); trying again");
        return false;
    }
    LoginResult result;
    result.error = error.empty() ? "the login host answered " + granted.error
                                 : "the login host refused: " + error;
    mApp.log("login: ", result.error);
    finishLogin(std::move(result), LoginProgress::Stage::Failed,
                "The login did not succeed. Try again later.");
    return true;
}

Task LoginService::learnWhoLoggedIn(std::string grantedText) {
    // Who logged in: the Graph API's id of the token's user.
    WebRequest me;
    me.url = graphUrl("/me?fields=id");
    me.headers = graphHeaders();
    WebTransfer asked(WebRequests::of(mApp), std::move(me));
    co_await asked.wait();
    const WebResponse who = asked.take();
    std::optional<json> user = who.ok() ? object(who.text) : std::nullopt;
    const std::string id = user ? textOf(*user, "id") : std::string();
    if (!isUserId(id)) {
        wipe(mToken);
        LoginResult result;
        // The id itself is not repeated: it is not known to be safe to show.
        result.error = id.empty() ? "the Graph API did not say who logged in" +
                                        (who.ok() ? std::string() : ": " + who.error)
                                  : std::string("the Graph API's user id is no number");
        mApp.log("login: ", result.error);
        finishLogin(std::move(result), LoginProgress::Stage::Failed,
                    "The login could not be completed. Try again later.");
        wipe(grantedText);
        co_return;
    }
    mUserId = id;
    keepToken();
    mApp.log("login: logged in");
    LoginResult result;
    result.rawResult = std::move(grantedText);
    finishLogin(std::move(result), LoginProgress::Stage::Done, "");
}

// --- Graph API --------------------------------------------------------------------------

Task LoginService::graphGet(std::string path, GraphResult& result) {
    WebRequest request;
    request.url = graphUrl(path);
    request.headers = graphHeaders();  // the game's own questions about its player
    WebTransfer transfer(WebRequests::of(mApp), std::move(request));
    co_await transfer.wait();
    const WebResponse answer = transfer.take();
    result = GraphResult{};
    std::optional<json> body = object(answer.text);
    if (body) {
        if (auto error = body->find("error"); error != body->end()) {
            std::string message;
            if (error->is_object()) {
                message = textOf(*error, "message");
            } else if (error->is_string()) {
                message = error->get<std::string>();
            }
            result.error = message;
            co_return;
        }
    }
    if (!answer.ok()) {
        result.error = answer.error;
        co_return;
    }
    if (!body) {
        result.error = std::string("the Graph API's answer is not a JSON object");
        co_return;
    }
    for (auto it = body->begin(); it != body->end(); ++it) {
        const std::string value = textOf(*body, it.key().c_str());
        if (!value.empty() || it->is_string()) {
            result.fields[it.key()] = value;
        }
    }
}

}  // namespace kaz
