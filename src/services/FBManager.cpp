#include "services/FBManager.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "data/PreferenceManager.h"
#include "platform/App.h"
#include "platform/Background.h"
#include "platform/Node.h"
#include "platform/Pictures.h"
#include "platform/Widgets.h"
#include "platform/social/LoginService.h"
#include "platform/web/PictureDecoder.h"
#include "platform/web/WebRequests.h"

namespace kaz {

namespace {

// The class-level state of the manager: its single live instance and its events.
struct FBManagerState {
    // Null while no manager holds the slot; onDestroy() clears it only for the holder.
    FBManager* myInstance = nullptr;
    Event<> onFBLoginSuccess;
    Event<> onFBLoginFailure;
    Event<> onFBLogoutSuccess;
    Event<const std::string&> onFBNameRecvd;
};

FBManagerState& state(App& app) {
    return app.global<FBManagerState>();
}

std::string avatarPicture(App& app) {
    // Profile 3 gives "avatars/3".
    return std::string("avatars/").append(std::to_string(PreferenceManager::profileID(app)));
}

// Redirects a picture request follows, each to the Graph host or a picture host.
constexpr int PICTURE_REDIRECTS = 3;

// Downloads and decodes one picture; `apply` gets its name in the picture store. The
// task belongs to the slot's image, so `apply` never outlives the slot. The token goes
// only with a request for the player's own picture; a redirect is followed only to the
// Graph host or a picture host of the settings (and then without the token, unless it is
// the player's own picture again).
Task downloadPicture(App& app, std::string url, std::function<void(const std::string&)> apply) {
    const LoginService& login = LoginService::of(app);
    WebResponse answer;
    std::string at = url;
    for (int hop = 0;; ++hop) {
        WebRequest request;
        request.url = at;
        request.headers = login.headersFor(at);
        request.maxBytes = FBManager::MAX_PICTURE_BYTES;
        request.followRedirects = false;
        WebTransfer transfer(WebRequests::of(app), std::move(request));
        co_await transfer.wait();
        answer = transfer.take();
        if (answer.redirect.empty()) {
            break;
        }
        if (hop == PICTURE_REDIRECTS || !login.pictureRedirectAllowed(answer.redirect)) {
            app.log("FB picture: ", url, " was redirected ",
                    hop == PICTURE_REDIRECTS ? "too often" : "off the picture hosts",
                    "; not followed, the picture shown stays");
            co_return;
        }
        at = answer.redirect;
    }
    if (!answer.ok()) {
        app.log("FB picture: ", url, " failed (", answer.error, "); the picture shown stays");
        co_return;
    }
    // Decoding takes a few milliseconds: off the frame.
    std::future<DecodedPicture> decoding = inBackground([bytes = std::move(answer.text)] {
        DecodedPicture decoded = PictureDecoder::decode(bytes);
        if (decoded.picture) {
            decoded.picture = PictureDecoder::roundCrop(*decoded.picture);
        }
        return decoded;
    });
    while (decoding.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        co_await nextFrame();
    }
    const DecodedPicture decoded = decoding.get();
    if (!decoded.picture) {
        app.log("FB picture: ", url, ": ", decoded.error, "; the picture shown stays");
        co_return;
    }
    apply(PictureStore::of(app).add(decoded.picture));
}

}  // namespace

FBManager::FBManager(Node& node) : Component(node) {}

FBManager& FBManager::addTo(Node& parent) {
    Node& node = parent.createChild(OBJECT_NAME);
    FBManager& added = node.addComponent<FBManager>();
    // The caller gets the manager that holds the slot, which may be an earlier one than the
    // component just added.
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

bool FBManager::isLoggedIn() const {
    return LoginService::of(app()).isLoggedIn();
}

bool FBManager::isInitialized() const {
    return LoginService::of(app()).isInitialized();
}

const std::string& FBManager::userId() const {
    return LoginService::of(app()).userId();
}

std::string FBManager::userPictureUrl(const char* sizePath) const {
    std::string path("/");
    path.append(WebRequests::urlEncode(userId())).append(sizePath);
    return LoginService::of(app()).graphUrl(path);
}

bool FBManager::isGraphPictureUrl(const std::string& url) const {
    return LoginService::of(app()).onGraphHost(url);
}

void FBManager::awake() {
    if (!keepAsSingleInstance(state(app()).myInstance)) {
        // start() checks this flag, so a duplicate neither initialises the service nor announces a
        // login.
        mIsDuplicate = true;
        return;
    }
}

void FBManager::start() {
    if (mIsDuplicate) {
        return;
    }
    LoginService& service = LoginService::of(app());
    if (!service.isInitialized()) {
        service.init([this] { OnInitComplete(); });
        return;
    }
    // No init callback comes on this path, so an existing login is announced here.
    if (isLoggedIn()) {
        state(app()).onFBLoginSuccess.raise();
    }
}

void FBManager::OnInitComplete() {
    state(app()).onFBLoginSuccess.raise();
}

void FBManager::onDestroy() {
    FBManagerState& shared = state(app());
    // A duplicate being destroyed must not clear the holder's pointer or cancel its login.
    if (shared.myInstance == this) {
        shared.myInstance = nullptr;
        LoginService& service = LoginService::of(app());
        service.cancelLogin(false);
        // The callbacks given to init() and logIn() capture `this`, so they must not stay behind
        // when the manager goes.
        service.dropCallbacks();
    }
}

void FBManager::onFBBtnTap() {
    // Logging in reports later through HandleResult(), while logging out raises its event within
    // this call.
    if (!isLoggedIn()) {
        login();
    } else {
        LoginService::of(app()).logOut();
        state(app()).onFBLogoutSuccess.raise();
    }
}

void FBManager::login() {
    LoginService::of(app()).logIn({"public_profile", "email"},
                                  [this](const LoginResult& result) { HandleResult(&result); });
}

void FBManager::HandleResult(const LoginResult* result) {
    // Success needs no error, no cancellation and a non-empty raw result; a login the player
    // cancels therefore raises the failure event.
    const bool ok = result != nullptr && result->error.empty() && !result->cancelled &&
                    !result->rawResult.empty();
    if (ok) {
        state(app()).onFBLoginSuccess.raise();
    } else {
        state(app()).onFBLoginFailure.raise();
    }
}

void FBManager::logout() {
    if (isLoggedIn()) {
        LoginService::of(app()).logOut();
        state(app()).onFBLogoutSuccess.raise();
    }
}

void FBManager::fetchPlayerName() {
    if (!isLoggedIn()) {
        return;
    }
    startTask(fetchName());
}

Task FBManager::fetchName() {
    GraphResult result;
    std::string query("/?fields=first_name&id=");
    query.append(WebRequests::urlEncode(userId()));
    co_await LoginService::of(app()).graphGet(std::move(query), result);
    onFBUserNameRecvd(result);
}

void FBManager::onFBUserNameRecvd(const GraphResult& result) {
    if (result.error) {
        app().log("Error : ", *result.error);
        return;
    }
    auto it = result.fields.find("first_name");
    if (it == result.fields.end() || it->second.empty()) {
        // No name to show: the player's stored name is kept rather than wiped.
        app().log("FB name: the answer has no first name");
        return;
    }
    state(app()).onFBNameRecvd.raise(it->second);
}

void FBManager::loadUserProfilePicEx(Image& image, const std::string& url) {
    image.stopAllTasks();  // a newer load replaces one under way
    if (url.empty()) {
        image.setSprite(avatarPicture(app()));
        return;
    }
    Image* slot = &image;
    image.startTask(downloadPicture(
        app(), url, [slot](const std::string& picture) { slot->setSprite(picture); }));
}

void FBManager::loadUserProfilePic(Node& profileUI, const std::string& url,
                                   const std::function<void(const std::string&)>& toPlayer) {
    Node* fb = profileUI.find("fb");
    Image* picture = fb != nullptr ? fb->getComponent<Image>() : nullptr;
    // Without an "fb" child that has an Image nothing happens, and `toPlayer` is not called
    // either.
    if (picture == nullptr) {
        return;
    }
    Node* avatar = profileUI.find("Image");
    picture->stopAllTasks();
    // Captures by copy, since a download finishes after this method has returned. Until `show`
    // runs the "Image" child stays as it was, and a failed download never runs it, so `toPlayer`
    // hears only of pictures that are shown.
    const auto show = [fb, picture, avatar, toPlayer](const std::string& sprite) {
        picture->setSprite(sprite);
        fb->setActive(true);
        if (avatar != nullptr) {
            avatar->setActive(false);
        }
        if (toPlayer) {
            toPlayer(sprite);
        }
    };
    if (url.empty()) {
        show(avatarPicture(app()));
        return;
    }
    picture->startTask(downloadPicture(app(), url, show));
}

}  // namespace kaz
