#include "frontend/ProfileSelector.h"

#include <string>

#include "data/PreferenceManager.h"
#include "frontend/TitleLayout.h"
#include "frontend/TitleScene.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/widgets/ScrollView.h"
#include "platform/widgets/TextField.h"
#include "services/FBManager.h"

namespace kaz {

ProfileSelector::ProfileSelector(Node& node) : Component(node) {}

void ProfileSelector::show() {
    App& app = this->app();
    if (Node* found = app.findObject(FBManager::OBJECT_NAME)) {
        if (FBManager* manager = found->getComponent<FBManager>()) {
            mFacebookMgr = manager;
            if (mLogoutBtn != nullptr) {
                if (Node* label = mLogoutBtn->find("Text")) {
                    if (Text* text = label->getComponent<Text>()) {
                        text->setText(manager->isLoggedIn() ? "Logout" : "Login");
                    }
                }
            }
        }
    }

    const std::int32_t avatar = PreferenceManager::isProfileSet(app)
                                    ? PreferenceManager::profileID(app)
                                    : app.random().range(1, TitleLayout::NUM_OF_AVATARS + 1);
    const bool loggedIn = mFacebookMgr != nullptr && mFacebookMgr->isLoggedIn();
    // The login picture is used only while logged in and with the changed flag unset. Otherwise
    // the avatar is selected, which also stores its number and sets that flag, even for a number
    // just drawn at random.
    if (!loggedIn || PreferenceManager::isProfilePicChanged(app)) {
        onProfilePictureSelected(avatar);
    } else if (mProfileImage != nullptr) {
        mFacebookMgr->loadUserProfilePicEx(
            *mProfileImage, mFacebookMgr->userPictureUrl(FBManager::PROFILE_PICTURE_PATH));
    }

    if (mNameField != nullptr) {
        mNameField->setText(PreferenceManager::playerName(app));
        // The screen can be shown many times, but one subscription serves all of them.
        if (!mNameEdited.active()) {
            mNameEdited =
                mNameField->onEndEdit.subscribe([this](const std::string&) { onNameEdited(); });
        }
    }
    // Set last, because the avatar choice above reads this flag; set earlier, it would keep a
    // random avatar from ever being drawn.
    PreferenceManager::setIsProfileSet(app, true);
}

void ProfileSelector::onProfilePictureSelected(std::int32_t profId) {
    // Numbers start at 1 and indices at 0: with twelve marks, 12 selects entry 11, while 0 and 13
    // return before anything is stored.
    if (profId < 1 || profId > static_cast<std::int32_t>(mAllProfiles.size())) {
        return;  // no such avatar in the strip
    }
    for (Node* mark : mAllProfiles) {
        mark->setActive(false);
    }
    mAllProfiles[static_cast<std::size_t>(profId - 1)]->setActive(true);
    if (mProfileImage != nullptr) {
        mProfileImage->setSprite(
            std::string(TitleSprites::AVATAR_PREFIX).append(std::to_string(profId)));
    }
    PreferenceManager::setProfileID(app(), profId);
    PreferenceManager::setIsProfilePicChanged(app(), true);
}

void ProfileSelector::onNameEdited() {
    if (mNameField == nullptr) {
        return;
    }
    const std::string text = mNameField->text();
    app().log("onNameEdited: ", text);
    // An empty name is not stored; the field goes back to the stored one.
    if (text.empty()) {
        mNameField->setText(PreferenceManager::playerName(app()));
        return;
    }
    PreferenceManager::setPlayerName(app(), text);
    PreferenceManager::setIsProfileNameChanged(app(), true);
}

void ProfileSelector::hideScreen() {
    node().setActive(false);
    if (mTitleLayout != nullptr) {
        mTitleLayout->setActive(true);
    }
}

void ProfileSelector::onContinue() {
    // A name still being typed counts as entered.
    if (mNameField != nullptr && mNameField->isFocused()) {
        mNameField->endEdit();
    }
    hideScreen();
    if (mTitleScene != nullptr) {
        mTitleScene->onProfileEditComplete();
    }
}

void ProfileSelector::onLoginToFB() {
    if (mTitleScene != nullptr) {
        mTitleScene->onFBBtnTap();
    }
    hideScreen();
}

// Each arrow brings the avatars on its side into view: the left one those before the
// shown ones (the content glides right), the right one those after (it glides left). At the
// far end an arrow nudges the strip off that end first.
void ProfileSelector::onScrollLeft() {
    if (mScroller == nullptr) {
        return;
    }
    float position = mScroller->horizontalNormalizedPosition();
    if (position >= 1.0F) {
        position = 0.9F;
    }
    mScroller->setHorizontalNormalizedPosition(position);
    app().log(position);
    mScroller->setVelocity({SCROLL_SPEED, 0.0F});
}

void ProfileSelector::onScrollRight() {
    if (mScroller == nullptr) {
        return;
    }
    float position = mScroller->horizontalNormalizedPosition();
    if (position > 1.0F) {
        position = 1.0F;
    }
    if (position <= 0.0F) {
        position = 0.1F;
    }
    mScroller->setHorizontalNormalizedPosition(position);
    app().log(position);
    mScroller->setVelocity({-SCROLL_SPEED, 0.0F});
}

}  // namespace kaz
