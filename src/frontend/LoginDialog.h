// The login dialog of the title: while a login is under way it shows the short code and
// the link where the player enters it (on a phone or another computer), how long the code
// stays valid, a button that copies the link and one that cancels the login. A login that
// is refused, expires or cannot reach its host leaves the dialog open with the reason
// until the player closes it; a completed or cancelled login closes it. The back key
// cancels or closes it too.
#pragma once

#include "platform/Component.h"
#include "platform/Event.h"

namespace kaz {

class Node;
class Text;
struct LoginProgress;

class LoginDialog : public Component {
public:
    static constexpr float SHOW_TIME = 0.3F;

    explicit LoginDialog(Node& node);

    // The screen, set by the layout: the dialog panel (with "dlg") and its parts.
    Node* mPanel = nullptr;
    Text* mStatus = nullptr;     // what to do
    Text* mMessage = nullptr;    // what went wrong, once the login has ended
    Node* mCodePlate = nullptr;  // under the code; shown with it
    Text* mLink = nullptr;
    Text* mCode = nullptr;
    Text* mExpiry = nullptr;  // "The code expires in 9:58"
    Node* mCopyButton = nullptr;
    Node* mCancelButton = nullptr;   // beside the copy button, or alone in the middle
    Text* mCancelCaption = nullptr;  // "CANCEL", or "CLOSE" once the login has ended

    [[nodiscard]] bool isShowing() const { return mShowing; }
    void onCopyLink();
    void onCancel();
    void onBack() { onCancel(); }

protected:
    void onEnable() override;
    void onDisable() override;
    void update(float dt) override;

private:
    void onProgress(const LoginProgress& progress);
    void close();

    Subscription mSubscription;
    bool mShowing = false;
    int mShownSeconds = -1;
};

}  // namespace kaz
