// Drives the profile screen of the title scene: a horizontal strip of the twelve numbered
// avatars with a selection mark each, a preview picture, a name field, a login/logout
// button and a continue button. The title scene shows it on the very first start and
// whenever the player taps the badge. Every choice is stored at once (avatar number,
// name and the "changed" flags); the badge and the table read them from the stored
// preferences. Showing the screen already stores that a profile is set.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/Event.h"

namespace kaz {

class Button;
class FBManager;
class Image;
class ScrollView;
class TextField;
class TitleScene;

class ProfileSelector : public Component {
public:
    static constexpr float SCROLL_SPEED = 900.0F;

    explicit ProfileSelector(Node& node);

    Image* mProfileImage = nullptr;
    std::vector<Node*> mAllProfiles;  // entry i marks avatar i + 1
    TextField* mNameField = nullptr;
    Node* mLogoutBtn = nullptr;  // its child "Text" is the label
    FBManager* mFacebookMgr = nullptr;
    ScrollView* mScroller = nullptr;
    TitleScene* mTitleScene = nullptr;
    Node* mTitleLayout = nullptr;

    void show();
    void onProfilePictureSelected(std::int32_t profId);
    void onNameEdited();
    void onContinue();
    void onLoginToFB();
    void onScrollLeft();
    void onScrollRight();

private:
    void hideScreen();

    Subscription mNameEdited;
};

}  // namespace kaz
