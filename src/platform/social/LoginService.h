// The login platform: our own client of a login host that speaks the OAuth 2.0 device
// authorization grant (RFC 8628) and of a Graph API, over HTTPS. It stands where a phone's
// login SDK would: initialise, is a user logged in and who, log in with read permissions
// (the result has an error text, a cancelled flag and the raw result text), log out, and
// Graph GET requests whose result has an error text and a dictionary of fields.
//
// A login asks the host for a device code and shows the player a short code and a link
// (`onProgress`); the player opens the link on any device and enters the code; meanwhile
// the service polls the host's token endpoint at the interval the host gives (longer when
// the host says slow_down) until the host grants a token, refuses, the code expires, or
// the player cancels. The user's id is then asked of the Graph API.
//
// The access token travels only in an Authorization header, to the Graph host, on the
// requests of the login itself: who logged in (/me), the player's own name and the
// player's own picture. Pictures of other players are fetched without it. It is kept in
// the desktop's secret store when one answers (else in memory for the run), and is never
// logged, put in a URL or stored anywhere else. Logging out forgets it. The user id the
// Graph API gives is a number in decimal digits; any other answer is refused as no login.
// Without a login host in the settings every login fails at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/Owner.h"
#include "platform/web/WebRequests.h"

namespace kaz {

class App;
class SecretStore;
template <class T>
class SettingGroup;

struct LoginSettings {
    static constexpr const char* GROUP = "login";
    std::string host;  // none: logging in is not possible
    std::string clientId;
    std::string devicePath = "/device/code";
    std::string tokenPath = "/token";
    std::string graphHost = "https://graph.facebook.com";
    // Hosts (https://HOST[:PORT], space-separated) a picture request of the Graph host may
    // be redirected to; a redirect anywhere else is not followed.
    std::string pictureHosts;
    std::string secretStore = "auto";  // auto (the desktop's when it answers) or memory
    static void declare(SettingGroup<LoginSettings>& group);
};

struct LoginResult {
    std::string error;  // empty on success
    bool cancelled = false;
    std::string rawResult;  // the host's answer that granted the token; empty otherwise
};

struct GraphResult {
    std::optional<std::string> error;           // present on any failure
    std::map<std::string, std::string> fields;  // the answer's texts and numbers, as text
};

// What the login dialog shows, step by step.
struct LoginProgress {
    enum class Stage : std::uint8_t {
        Requesting,  // asking the host for a code
        Code,        // the code and link are shown; polling
        Done,        // logged in
        Cancelled,
        Refused,  // the player (or the host) refused
        Expired,
        Failed,  // the host could not be reached or answered nonsense
    };
    Stage stage = Stage::Requesting;
    std::string userCode;
    std::string link;        // where to enter the code
    std::string directLink;  // the link with the code in it, when the host gives one
    std::string message;     // for the player, on the last stages
    double expiresAt = 0.0;  // app time
    double interval = 0.0;   // seconds between two polls
};

class LoginService : public Owner {
public:
    using ResultCallback = std::function<void(const LoginResult&)>;
    static constexpr double DEFAULT_INTERVAL = 5.0;
    static constexpr double SLOW_DOWN_STEP = 5.0;

    explicit LoginService(App& app);
    ~LoginService() override;

    [[nodiscard]] static LoginService& of(App& app);

    // Initialising takes up a token kept from an earlier run (and checks it with the Graph
    // API); `done` runs once that is settled, never inside this call. Asked again while
    // under way, the newer `done` is the one that runs.
    void init(std::function<void()> done);
    [[nodiscard]] bool isInitialized() const { return mInitialized; }
    [[nodiscard]] bool isLoggedIn() const { return !mUserId.empty() && !mToken.empty(); }
    [[nodiscard]] const std::string& userId() const { return mUserId; }

    void logIn(const std::vector<std::string>& permissions, ResultCallback done);
    [[nodiscard]] bool loginUnderWay() const { return mLoginTask != 0; }
    // The player's cancel: the login ends with the cancelled flag. Without `notify` the
    // login's callback is dropped instead (its caller is going away).
    void cancelLogin(bool notify = true);
    // Drops every callback given so far (their owner is going away); what is under way
    // goes on without them.
    void dropCallbacks();
    void logOut();

    // A GET of the Graph API (the host, then `path`: "/me?fields=id" or "/?fields=..."),
    // awaited in the caller's task, so that it goes with the task's owner.
    Task graphGet(std::string path, GraphResult& result);
    // The headers a picture request to `url` carries: the token only for the player's own
    // picture on the Graph host.
    [[nodiscard]] WebHeaders headersFor(const std::string& url) const;
    // Whether `url` lies on the Graph host.
    [[nodiscard]] bool onGraphHost(const std::string& url) const;
    // Whether a picture request may follow a redirect to `url`: the Graph host or one of
    // the picture hosts the settings name.
    [[nodiscard]] bool pictureRedirectAllowed(const std::string& url) const;
    [[nodiscard]] std::string graphUrl(const std::string& path) const;
    // Whether the text is a user id as the Graph host gives them: decimal digits only.
    [[nodiscard]] static bool isUserId(const std::string& id);

    Event<const LoginProgress&> onProgress;
    [[nodiscard]] const LoginProgress& progress() const { return mProgress; }
    // Where the token is kept, for the log.
    [[nodiscard]] std::string secretKind() const;

private:
    Task runInit();
    // The device login: ask a code, show it, poll for the token, learn who logged in.
    Task runLogin(std::vector<std::string> permissions);
    // Asks the login host for a device code and shows it; `deviceCode` stays empty (and
    // the login is over) when the host gives none.
    Task askDeviceCode(const LoginSettings& settings, const std::vector<std::string>& permissions,
                       std::string& deviceCode);
    // Polls for the token at the host's interval until it is granted, refused or expired.
    Task pollForToken(const LoginSettings& settings, const std::string& deviceCode);
    // A poll's answer that grants nothing: true when it ends the login, false to poll on.
    bool pollEnded(const WebResponse& granted, const std::string& error,
                   const std::string& description);
    // Asks the Graph API whose the granted token is, and ends the login.
    Task learnWhoLoggedIn(std::string grantedText);
    void finishLogin(LoginResult result, LoginProgress::Stage stage, std::string message);
    void show(LoginProgress::Stage stage);
    void keepToken();
    void forgetToken();
    [[nodiscard]] std::string account() const;
    // The token's header for the Graph API questions the game asks of its own player.
    [[nodiscard]] WebHeaders graphHeaders() const;
    SecretStore& secrets();

    App& mApp;
    std::unique_ptr<SecretStore> mSecrets;
    std::string mToken;
    std::string mUserId;
    bool mInitialized = false;
    bool mInitializing = false;
    TaskId mLoginTask = 0;
    ResultCallback mLoginDone;
    std::function<void()> mInitDone;
    LoginProgress mProgress;
};

}  // namespace kaz
