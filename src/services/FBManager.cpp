#include "services/FBManager.h"

#include <string>

#include "data/PreferenceManager.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"

namespace kaz {

namespace {

// The class-level state of the manager: its single live instance, its events, and
// whether the login service has been initialised in this run.
struct FBManagerState {
    FBManager* myInstance = nullptr;
    bool initialized = false;
    bool initializing = false;
    Event<> onFBLoginSuccess;
    Event<> onFBLoginFailure;
    Event<> onFBLogoutSuccess;
    Event<const std::string&> onFBNameRecvd;
};

FBManagerState& state(App& app) {
    return app.global<FBManagerState>();
}

}  // namespace

FBManager::FBManager(Node& node) : Component(node) {}

FBManager& FBManager::addTo(Node& parent) {
    Node& node = parent.createChild(OBJECT_NAME);
    FBManager& added = node.addComponent<FBManager>();
    FBManager* live = instance(parent.app());
    return live != nullptr ? *live : added;
}

FBManager* FBManager::instance(App& app) {
    return state(app).myInstance;
}

Event<>& FBManager::onFBLoginSuccess(App& app) {
    return state(app).onFBLoginSuccess;
}

Event<>& FBManager::onFBLoginFailure(App& app) {
    return state(app).onFBLoginFailure;
}

Event<>& FBManager::onFBLogoutSuccess(App& app) {
    return state(app).onFBLogoutSuccess;
}

Event<const std::string&>& FBManager::onFBNameRecvd(App& app) {
    return state(app).onFBNameRecvd;
}

bool FBManager::isInitialized() const {
    return state(app()).initialized;
}

void FBManager::awake() {
    if (!keepAsSingleInstance(state(app()).myInstance)) {
        mIsDuplicate = true;
        return;
    }
}

void FBManager::start() {
    if (mIsDuplicate) {
        return;
    }
    FBManagerState& shared = state(app());
    if (shared.initialized) {
        if (isLoggedIn()) {
            shared.onFBLoginSuccess.raise();
        }
        return;
    }
    if (shared.initializing) {
        return;
    }
    // The initialisation completes on the next frame, as a login service's callback does.
    shared.initializing = true;
    invoke("OnInitComplete", 0.0F, [this] {
        FBManagerState& done = state(app());
        done.initializing = false;
        done.initialized = true;
        app().log("FB init complete; nobody is logged in");
        done.onFBLoginSuccess.raise();
    });
}

void FBManager::onDestroy() {
    FBManagerState& shared = state(app());
    if (shared.myInstance == this) {
        shared.myInstance = nullptr;
        shared.initializing = false;
    }
}

void FBManager::onFBBtnTap() {
    if (!isLoggedIn()) {
        login();
    } else {
        logout();
    }
}

void FBManager::login() {
    app().log("FB login: not available in this build");
    invoke("HandleResult", 0.0F, [this] { state(app()).onFBLoginFailure.raise(); });
}

void FBManager::logout() {
    if (isLoggedIn()) {
        state(app()).onFBLogoutSuccess.raise();
    }
}

void FBManager::fetchPlayerName() {
    // Nobody is logged in: there is no name to ask for.
}

void FBManager::loadUserProfilePicEx(Image& image, const std::string& url) {
    if (url.empty()) {
        image.setSprite(
            std::string("avatars/").append(std::to_string(PreferenceManager::profileID(app()))));
        return;
    }
    app().log("FB picture not loaded (no web client): ", url);
}

}  // namespace kaz
