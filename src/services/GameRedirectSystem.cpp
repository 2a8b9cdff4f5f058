/*
 * Each start hides the loader and the dialog and runs a download task, whose text goes to
 * processConfig; that fills the component's fields, then starts the target or brings up the
 * dialog. DownloadNow, DownloadLater and CloseRedirectSystem work from what it left, so the fields
 * must be set before the dialog shows. The two run-long flags live in app-wide state, so a later
 * instance in the same app sees what an earlier one set. Node and text pointers are tested before
 * use, so a layout may leave parts out.
 */
#include "services/GameRedirectSystem.h"

#include <nlohmann/json.hpp>

#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/os/AppLauncher.h"
#include "platform/os/UrlOpener.h"
#include "platform/web/WebRequests.h"
#include "platform/widgets/Dialog.h"
#include "services/Reachability.h"
#include "services/ServiceSettings.h"

namespace kaz {

namespace {

struct RedirectState {
    bool showingRedirectDilaog = false;
    bool downloadedConfig = false;
};

const char* pythonBool(bool value) {
    return value ? "True" : "False";
}

void setActive(Node* node, bool active) {
    if (node != nullptr) {
        node->setActive(active);
    }
}

}  // namespace

GameRedirectSystem::GameRedirectSystem(Node& node) : Component(node) {}

bool& GameRedirectSystem::showingRedirectDilaog(App& app) {
    return app.global<RedirectState>().showingRedirectDilaog;
}

bool& GameRedirectSystem::downloadedConfig(App& app) {
    return app.global<RedirectState>().downloadedConfig;
}

void GameRedirectSystem::start() {
    setActive(loader, false);
    setActive(dialog, false);
    startTask(downloadRoutine());
}

// The flag is tested here but set only after a good response, so a failed download is tried again
// at the next start of the component.
Task GameRedirectSystem::downloadRoutine() {
    App& app = this->app();
    const std::string url = app.global<ServiceSettings>().redirectUrl;
    if (url.empty() || !Reachability::of(app).isReachable() || downloadedConfig(app)) {
        co_return;
    }
    setActive(loader, true);
    WebRequest request;
    request.url = url;
    request.maxBytes = MAX_FILE_BYTES;
    WebTransfer transfer(WebRequests::of(app), std::move(request));
    co_await transfer.wait();
    const WebResponse response = transfer.take();
    // Hidden as soon as the wait is over, so the loader is gone before processConfig can put up
    // the dialog.
    setActive(loader, false);
    if (response.ok()) {
        // Set before the text is read: a file that arrives but is then ignored still counts as
        // downloaded and is not fetched again.
        downloadedConfig(app) = true;
        processConfig(response.text);
    } else {
        app.log("www error ", response.error);
        setActive(loader, false);
        setActive(dialog, false);
    }
}

bool GameRedirectSystem::processConfig(const std::string& text) {
    using json = nlohmann::json;
    App& app = this->app();
    // The last argument turns exceptions off, so malformed text gives a discarded value, which the
    // next test catches.
    const json file = json::parse(text, nullptr, false);
    if (file.is_discarded() || !file.is_object()) {
        app.log("redirect: the file is not a JSON object; ignored");
        return false;
    }
    // A missing key reads as empty or false; a key of the wrong kind spoils the file.
    const auto text_ = [&file](const char* key, std::string& out) {
        auto it = file.find(key);
        if (it == file.end() || it->is_null()) {
            out.clear();
            return true;
        }
        if (!it->is_string()) {
            return false;
        }
        out = it->get<std::string>();
        return true;
    };
    const auto flag = [&file](const char* key, bool& out) {
        auto it = file.find(key);
        if (it == file.end() || it->is_null()) {
            out = false;
            return true;
        }
        if (!it->is_boolean()) {
            return false;
        }
        out = it->get<bool>();
        return true;
    };
    // All four keys are read into locals first, so a bad one leaves the component's fields as they
    // were. With {"suspended": true, "message": 5} the first three reads pass, "message" fails,
    // and the suspended field keeps its old value.
    std::string bundle;
    std::string message;
    bool isSuspended = false;
    bool isForced = false;
    if (!text_("targetplaystoreid", bundle) || !flag("suspended", isSuspended) ||
        !flag("forceupdate", isForced) || !text_("message", message)) {
        app.log("redirect: a key of the file is of the wrong kind; ignored");
        return false;
    }
    androidBundleID = bundle;
    suspended = isSuspended;
    forceupdate = isForced;
    dialogMessage = message;

    app.log(file.dump());
    app.log("androidBundleID ", androidBundleID);
    app.log("suspended ", pythonBool(suspended));
    app.log("forceupdate ", pythonBool(forceupdate));
    app.log("dialogMessage ", dialogMessage);

    // The order matters: the launch is tried only for a suspended app with a target id, and
    // TryLaunchApplication reads the forceupdate field set above. Suspended, with an id and not
    // forced, it answers false at once and the dialog shows with both buttons; forced and
    // launched, no dialog shows. With an empty id nothing happens.
    if (suspended && !androidBundleID.empty() && !TryLaunchApplication(androidBundleID)) {
        showingRedirectDilaog(app) = true;
        if (dialogMessageText != nullptr) {
            dialogMessageText->setText(dialogMessage);
        }
        setActive(downloadLaterButton, !forceupdate);
        if (downloadButton != nullptr && downloadLaterButton != nullptr) {
            // Alone, the download button stands in the middle.
            const Vec2 at = downloadButton->position();
            // Unforced, the download button mirrors the other one: with that at x = 150 it goes to
            // -150. Its own height is kept, and since x comes from the other button, a repeated
            // call gives the same place.
            downloadButton->setPosition(
                {forceupdate ? 0.0F : -downloadLaterButton->position().x, at.y});
        }
        if (dialog != nullptr) {
            Dialog::show(*this, dialog, DIALOG_TIME, true);
        }
    }
    return true;
}

// False sends the caller on to the dialog, so for an unforced move it is the normal answer and not
// a failure.
bool GameRedirectSystem::TryLaunchApplication(const std::string& appBundleID) {
    if (!forceupdate) {
        return false;
    }
    AppLauncher& launcher = AppLauncher::of(app());
    if (!launcher.isInstalled(appBundleID)) {
        return false;
    }
    return launcher.launch(appBundleID);
}

// Closes the dialog even when the move is forced, and clears the flag before opening the store; if
// that fails, only a log line follows. The id comes from the downloaded file, so it is encoded: a
// raw & in it would begin another query parameter.
void GameRedirectSystem::DownloadNow() {
    App& app = this->app();
    if (dialog != nullptr) {
        Dialog::hide(*this, dialog, DIALOG_TIME);
    }
    showingRedirectDilaog(app) = false;
    const std::string url = app.global<ServiceSettings>().storeHost + STORE_PATH +
                            WebRequests::urlEncode(androidBundleID);
    if (!UrlOpener::of(app).open(url)) {
        app.log("redirect: the store page could not be opened: ", url);
    }
}

void GameRedirectSystem::DownloadLater() {
    showingRedirectDilaog(app()) = false;
    if (dialog != nullptr) {
        Dialog::hide(*this, dialog, DIALOG_TIME);
    }
}

// A forced move ignores the request, so the dialog stays up. Otherwise this takes the same way out
// as the "later" button.
void GameRedirectSystem::CloseRedirectSystem() {
    if (!forceupdate && showingRedirectDilaog(app())) {
        DownloadLater();
    }
}

}  // namespace kaz
