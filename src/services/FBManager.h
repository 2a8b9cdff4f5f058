// The app's login manager: logs the player in and out through the login platform
// (`LoginService`: the device-login flow and the Graph API of a configured host), asks
// for the player's first name, and loads profile pictures into picture slots. One
// long-lived object "FBManager" per app (a copy brought by a later scene removes itself);
// other screens learn of logins, logouts and names through its class-level events. When
// the login platform finishes initialising (just after the first manager started) it
// raises `onFBLoginSuccess` once, whether or not a user is logged in.
//
// A picture is downloaded (at most MAX_PICTURE_BYTES) and decoded off the main thread as
// a task of the slot's own image, so it ends with the slot, and several load at once
// without holding up a frame. A download that fails, is not a picture or is too large
// leaves the slot's picture as it was, with a log line. A newer load into a slot replaces
// an older one still under way.
//
// Build one with `FBManager::addTo(parent)`; find it by `FBManager::instance(app)` or
// through the object "FBManager".
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/Component.h"
#include "platform/Event.h"
#include "platform/Task.h"

namespace kaz {

class App;
class Image;
struct GraphResult;
struct LoginResult;

class FBManager : public Component {
public:
    static constexpr const char* OBJECT_NAME = "FBManager";
    // The picture sizes: the title badge and profile preview, and the own seat.
    static constexpr const char* PROFILE_PICTURE_PATH = "/picture?width=275&height=275";
    static constexpr const char* SEAT_PICTURE_PATH = "/picture?width=300&height=300";
    static constexpr std::size_t MAX_PICTURE_BYTES = 2U * 1024U * 1024U;

    explicit FBManager(Node& node);

    static FBManager& addTo(Node& parent);
    [[nodiscard]] static FBManager* instance(App& app);

    // Class-level events, one of each per app.
    [[nodiscard]] static Event<>& onFBLoginSuccess(App& app);
    [[nodiscard]] static Event<>& onFBLoginFailure(App& app);
    [[nodiscard]] static Event<>& onFBLogoutSuccess(App& app);
    [[nodiscard]] static Event<const std::string&>& onFBNameRecvd(App& app);

    // The login state, as the login platform holds it.
    [[nodiscard]] bool isLoggedIn() const;
    [[nodiscard]] bool isInitialized() const;
    // The logged-in user's id; empty while nobody is.
    [[nodiscard]] const std::string& userId() const;
    // The Graph API picture of the logged-in user: the host, the id, then `sizePath`.
    [[nodiscard]] std::string userPictureUrl(const char* sizePath) const;
    // Whether a picture link lies on the Graph host (links from other devices are loaded
    // only then).
    [[nodiscard]] bool isGraphPictureUrl(const std::string& url) const;

    // Logs in when nobody is logged in, else out.
    void onFBBtnTap();
    // Asks for a login; the answer comes as onFBLoginSuccess or onFBLoginFailure.
    void login();
    // Logs the user out and raises onFBLogoutSuccess; nothing while nobody is logged in.
    void logout();
    // Asks for the logged-in user's first name; the answer comes as onFBNameRecvd.
    void fetchPlayerName();
    // The login's answer: success needs no error, no cancel and a raw result text.
    // NOLINTNEXTLINE(readability-identifier-naming): the manager's own name
    void HandleResult(const LoginResult* result);
    // The first-name request's answer.
    void onFBUserNameRecvd(const GraphResult& result);

    // Puts a picture into `image`: the one at `url`, or for an empty url the local avatar
    // of the stored profileID.
    void loadUserProfilePicEx(Image& image, const std::string& url);
    // The same for a seat's picture frame with the children "fb" (a loaded picture) and
    // "Image" (the avatar): the picture goes into "fb", which shows instead of "Image", and
    // to `toPlayer` when given (the seat's player takes it as its picture).
    void loadUserProfilePic(Node& profileUI, const std::string& url,
                            const std::function<void(const std::string& picture)>& toPlayer = {});

    [[nodiscard]] bool isDuplicate() const { return mIsDuplicate; }

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    // NOLINTNEXTLINE(readability-identifier-naming): the manager's own name
    void OnInitComplete();
    Task fetchName();

    bool mIsDuplicate = false;
};

}  // namespace kaz
