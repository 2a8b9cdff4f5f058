// The app's login manager. Until the real login exists this is its stand-in: nobody is
// ever logged in, and a login request answers with a failure. It keeps the manager's
// shape, so that the title scene, the profile selector and the table use it as they will
// use the real one: one long-lived object "FBManager" per app (a copy brought by a later
// scene removes itself), the class-level events, and the operations. As the real manager
// does, it raises `onFBLoginSuccess` once per run when its initialisation completes (just
// after the first manager started); listeners then find nobody logged in.
//
// Build one with `FBManager::addTo(parent)`; find it by `FBManager::instance(app)` or
// through the object "FBManager".
#pragma once

#include <string>

#include "platform/Component.h"
#include "platform/Event.h"

namespace kaz {

class App;
class Image;

class FBManager : public Component {
public:
    static constexpr const char* OBJECT_NAME = "FBManager";
    static constexpr const char* PROFILE_PICTURE_PATH = "/picture?width=275&height=275";

    explicit FBManager(Node& node);

    static FBManager& addTo(Node& parent);
    [[nodiscard]] static FBManager* instance(App& app);

    // Class-level events, one of each per app.
    [[nodiscard]] static Event<>& onFBLoginSuccess(App& app);
    [[nodiscard]] static Event<>& onFBLoginFailure(App& app);
    [[nodiscard]] static Event<>& onFBLogoutSuccess(App& app);
    [[nodiscard]] static Event<const std::string&>& onFBNameRecvd(App& app);

    // The login state: nobody is logged in without the real login.
    [[nodiscard]] bool isLoggedIn() const { return false; }
    [[nodiscard]] bool isInitialized() const;
    // The logged-in user's id; empty while nobody is.
    [[nodiscard]] const std::string& userId() const { return mUserId; }

    // Logs in when nobody is logged in, else out.
    void onFBBtnTap();
    // Asks for a login; the answer (a failure here) comes as an event after this returns.
    void login();
    // Logs the user out and raises onFBLogoutSuccess; nothing while nobody is logged in.
    void logout();
    // Asks for the logged-in user's first name (onFBNameRecvd); nothing while nobody is.
    void fetchPlayerName();
    // Puts a picture into `image`: an empty url gives the local avatar of the stored
    // profileID; a picture url needs the web client, which comes with the real login, so
    // the image is left as it is.
    void loadUserProfilePicEx(Image& image, const std::string& url);

    [[nodiscard]] bool isDuplicate() const { return mIsDuplicate; }

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    std::string mUserId;
    bool mIsDuplicate = false;
};

}  // namespace kaz
