/*
 * Turns the progress reports of the login service into the state of one dialog. While enabled it
 * is subscribed to them: onProgress opens the panel if it is not showing yet, refills its parts on
 * later reports and closes it on completion or cancelling. The countdown is separate, as update
 * works it out from the expiry time. Cancelling a running login goes to the service first and
 * closes the panel only through the report that follows.
 */
#include "frontend/LoginDialog.h"

#include <cmath>
#include <string>

#include "platform/App.h"
#include "platform/Node.h"
#include "platform/RichText.h"
#include "platform/Widgets.h"
#include "platform/os/ShareSheet.h"
#include "platform/social/LoginService.h"
#include "platform/widgets/Dialog.h"

namespace kaz {

namespace {

// An empty value also deactivates the text's node, which is how onProgress removes the lines a
// stage does not use.
void setText(Text* text, const std::string& value) {
    if (text != nullptr) {
        text->setText(escapeMarkup(value));
        text->node().setActive(!value.empty());
    }
}

}  // namespace

LoginDialog::LoginDialog(Node& node) : Component(node) {}

void LoginDialog::onEnable() {
    mSubscription = LoginService::of(app()).onProgress.subscribe(
        [this](const LoginProgress& progress) { onProgress(progress); });
}

void LoginDialog::onDisable() {
    mSubscription.reset();
}

void LoginDialog::onProgress(const LoginProgress& progress) {
    using Stage = LoginProgress::Stage;
    const bool ended = progress.stage != Stage::Requesting && progress.stage != Stage::Code;
    // These two stages leave before the opening code below, so a login that ends this way with no
    // dialog showing opens none.
    if (progress.stage == Stage::Done || progress.stage == Stage::Cancelled) {
        close();
        return;
    }
    if (!mShowing) {
        mShowing = true;
        Dialog::show(*this, mPanel, SHOW_TIME, true);
    }
    // The countdown is never negative, so -1 makes update write the expiry line afresh; the Code
    // stage below leaves that line to it.
    mShownSeconds = -1;
    if (mCancelCaption != nullptr) {
        mCancelCaption->setText(ended ? "CLOSE" : "CANCEL");
    }
    switch (progress.stage) {
        case Stage::Requesting:
            setText(mStatus, "Asking the login service for a code...");
            setText(mLink, "");
            setText(mCode, "");
            setText(mExpiry, "");
            break;
        case Stage::Code:
            setText(mStatus, "On your phone or computer, open");
            setText(mLink, progress.link);
            setText(mCode, progress.userCode);
            break;
        default:
            setText(mStatus, "");
            setText(mLink, "");
            setText(mCode, "");
            setText(mExpiry, "");
            break;
    }
    setText(mMessage, ended ? progress.message : std::string());
    const bool code = progress.stage == Stage::Code;
    if (mCodePlate != nullptr) {
        mCodePlate->setActive(code);
    }
    if (mCopyButton != nullptr) {
        mCopyButton->setActive(code);
    }
    if (mCancelButton != nullptr && mCopyButton != nullptr) {
        const Vec2 at = mCancelButton->position();
        // The cancel button mirrors the copy button: with that one at x 120 it goes to -120, and
        // without a code to 0.
        mCancelButton->setPosition({code ? -mCopyButton->position().x : 0.0F, at.y});
    }
}

void LoginDialog::update(float /*dt*/) {
    const LoginProgress& progress = LoginService::of(app()).progress();
    if (!mShowing || progress.stage != LoginProgress::Stage::Code || mExpiry == nullptr) {
        return;
    }
    // Rounding up keeps 0:00 for the real end: 61.2 s left give 62, shown as 1:02, and a time
    // already past gives 0.
    const int left = std::max(0, static_cast<int>(std::ceil(progress.expiresAt - app().time())));
    if (left == mShownSeconds) {
        return;
    }
    mShownSeconds = left;
    const int seconds = left % 60;
    setText(mExpiry, "and enter the code below. It expires in " + std::to_string(left / 60) +
                         (seconds < 10 ? ":0" : ":") + std::to_string(seconds) + ".");
}

void LoginDialog::onCopyLink() {
    const LoginProgress& progress = LoginService::of(app()).progress();
    const std::string link = progress.directLink.empty() ? progress.link : progress.directLink;
    if (link.empty()) {
        return;
    }
    ShareRequest request;
    request.subject = "Login link";
    request.chooserTitle = "Copy the login link";
    request.text = link;
    const ShareOutcome outcome = app().global<ShareSheet>().share(request);
    if (outcome == ShareOutcome::Copied || outcome == ShareOutcome::Shared) {
        setText(mStatus, "Link copied. On your phone or computer, open");
    } else {
        setText(mStatus, "The link could not be copied. Open by hand");
    }
}

void LoginDialog::onCancel() {
    LoginService& service = LoginService::of(app());
    // After a login has failed nothing is under way, so no report would come to close the panel
    // and it is closed directly.
    if (service.loginUnderWay()) {
        service.cancelLogin();  // closes the dialog through the progress
        return;
    }
    close();
}

void LoginDialog::close() {
    if (!mShowing) {
        return;
    }
    mShowing = false;
    Dialog::hide(*this, mPanel, SHOW_TIME);
}

}  // namespace kaz
