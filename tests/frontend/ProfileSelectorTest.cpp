#include <set>
#include <string>
#include <vector>

#include "frontend/TitleFixture.h"
#include "platform/Node.h"
#include "platform/widgets/ScrollView.h"
#include "platform/widgets/TextField.h"

namespace kaz {
namespace {

using Profile = TitleFixture;

std::string avatar(std::int32_t n) {
    return TitleLayout::numbered(TitleLayout::AVATAR, n);
}

// The avatar numbers whose selection marks show.
std::vector<std::int32_t> marked(TitleFixture& fixture) {
    std::vector<std::int32_t> out;
    for (std::int32_t n = 1; n <= TitleLayout::NUM_OF_AVATARS; ++n) {
        // The mark's own flag is read, so the list is right even while the screen around it is
        // hidden. Two marks or none show up as a list of the wrong length.
        if (fixture.node(TitleLayout::numbered(TitleLayout::AVATAR_MARK, n)).activeSelf()) {
            out.push_back(n);
        }
    }
    return out;
}

TEST_F(Profile, TheFirstStartShowsTheProfileScreenWithARandomAvatarAndStoresTheProfileAsSet) {
    startTitle();
    EXPECT_TRUE(shows(L::PROFILE_LAYOUT));
    EXPECT_FALSE(shows(L::TITLE_LAYOUT));
    EXPECT_TRUE(title->isShowingProfile);
    EXPECT_TRUE(PM::isProfileSet(*app));
    EXPECT_TRUE(PM::isProfilePicChanged(*app));
    // The drawn number is read back from the store, so the checks hold for any draw: a stored 7
    // asks for mark 7 alone and the sprite "avatars/7".
    const std::int32_t chosen = PM::profileID(*app);
    EXPECT_GE(chosen, 1);
    EXPECT_LE(chosen, 12);
    EXPECT_EQ(marked(*this), std::vector<std::int32_t>{chosen});
    EXPECT_EQ(sprite(L::PROFILE_PREVIEW), "avatars/" + std::to_string(chosen));
    EXPECT_EQ(title->mProfileSelector->mNameField->text(), "GUEST");
    EXPECT_EQ(node(L::FB_LOGIN).find("Text")->getComponent<Text>()->text(), "Login");
}

TEST_F(Profile, TheRandomAvatarCoversAllTwelve) {
    std::set<std::int32_t> seen;
    // With even draws, the chance that 200 runs miss one of the twelve is about 3 in ten million.
    // The loop ends as soon as all have been seen.
    for (int run = 0; run < 200 && seen.size() < 12; ++run) {
        // The previous start stored the profile as set, and without clearing that flag this start
        // would skip the profile screen.
        PM::setIsProfileSet(*app, false);
        title = nullptr;
        startTitle();
        seen.insert(PM::profileID(*app));
    }
    EXPECT_EQ(seen.size(), 12U);
    // Twelve different integers with 1 as the lowest and 12 as the highest can only be 1 to 12
    // without a gap.
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), 12);
}

TEST_F(Profile, APickedAvatarAndATypedNameReachTheBadge) {
    startTitle();
    tap(avatar(3));
    EXPECT_EQ(marked(*this), std::vector<std::int32_t>{3});
    EXPECT_EQ(sprite(L::PROFILE_PREVIEW), "avatars/3");
    EXPECT_EQ(PM::profileID(*app), 3);

    tap(L::NAME_FIELD);
    // One backspace for each letter of "GUEST", with a frame after each press. A longer default
    // name would leave letters in front of "Mia".
    for (int i = 0; i < 5; ++i) {
        app->input().keyDown(Key::Backspace);
        app->input().keyUp(Key::Backspace);
        app->runFrame();
    }
    type("Mia");
    tap(L::PROFILE_DONE);  // the press ends the editing first
    EXPECT_TRUE(logged("onNameEdited: Mia"));
    EXPECT_EQ(PM::playerName(*app), "Mia");
    EXPECT_TRUE(PM::isProfileNameChanged(*app));
    EXPECT_TRUE(shows(L::TITLE_LAYOUT));
    EXPECT_FALSE(shows(L::PROFILE_LAYOUT));
    EXPECT_FALSE(title->isShowingProfile);
    EXPECT_EQ(sprite(L::PROFILE_IMAGE), "avatars/3");
    EXPECT_EQ(text(L::PROFILE_NAME), "Mia");

    // The next start goes straight to the title, with the stored profile.
    startTitle();
    EXPECT_TRUE(shows(L::TITLE_LAYOUT));
    EXPECT_EQ(text(L::PROFILE_NAME), "Mia");
}

TEST_F(Profile, AnEmptiedNameFallsBackToTheStoredOne) {
    startTitle();
    tap(L::NAME_FIELD);
    for (int i = 0; i < 5; ++i) {
        app->input().keyDown(Key::Backspace);
        app->input().keyUp(Key::Backspace);
        app->runFrame();
    }
    // The field must really be empty before Enter, or the "GUEST" found afterwards could simply be
    // the text that was never deleted.
    ASSERT_EQ(title->mProfileSelector->mNameField->text(), "");
    app->input().keyDown(Key::Enter);
    app->advance(0.1);
    EXPECT_EQ(title->mProfileSelector->mNameField->text(), "GUEST");
    EXPECT_EQ(PM::playerName(*app), "GUEST");
    EXPECT_FALSE(PM::isProfileNameChanged(*app));
}

TEST_F(Profile, TheNameFieldStopsAtItsLimit) {
    startTitle();
    tap(L::NAME_FIELD);
    type("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // The 26 letters have to outnumber the limit for this to prove anything. Equality also catches
    // a field that stops too early.
    EXPECT_EQ(title->mProfileSelector->mNameField->length(), TitleLayout::NAME_LIMIT);
}

TEST_F(Profile, TheBackKeyLeavesTheFirstProfileScreenForTheTitleWithTheProfileSet) {
    startTitle();
    const std::int32_t chosen = PM::profileID(*app);
    back();
    EXPECT_TRUE(shows(L::TITLE_LAYOUT));
    EXPECT_FALSE(shows(L::PROFILE_LAYOUT));
    EXPECT_FALSE(title->isShowingProfile);
    EXPECT_FALSE(app->quitRequested());
    EXPECT_EQ(sprite(L::PROFILE_IMAGE), "avatars/" + std::to_string(chosen));
    // The profile counted as set from the moment the screen first came up, so leaving without the
    // done button still makes the next start open on the title.
    startTitle();
    EXPECT_TRUE(shows(L::TITLE_LAYOUT));
}

TEST_F(Profile, TheBadgeOpensTheScreenOnTheStoredAvatar) {
    returningPlayer();
    startTitle();
    app->advance(0.1);  // the login manager has started (and cleared the changed flags)
    // The flag has to be down here, or the check after opening the screen would pass without the
    // screen having set it.
    ASSERT_FALSE(PM::isProfilePicChanged(*app));
    tap(L::PROFILE_BADGE);
    EXPECT_TRUE(shows(L::PROFILE_LAYOUT));
    EXPECT_TRUE(title->isShowingProfile);
    EXPECT_EQ(marked(*this), std::vector<std::int32_t>{6});
    EXPECT_EQ(title->mProfileSelector->mNameField->text(), "Ann");
    EXPECT_TRUE(PM::isProfilePicChanged(*app));  // set by showing, also with no change
    back();
    EXPECT_TRUE(shows(L::TITLE_LAYOUT));
}

TEST_F(Profile, TheLoginButtonAsksForALoginAndReturnsToTheTitle) {
    startTitle();
    // No login host is configured: the login fails at once, and its dialog says why.
    int failures = 0;
    const Subscription failed = FBManager::onFBLoginFailure(*app).subscribe([&] { ++failures; });
    tap(L::FB_LOGIN);
    app->advance(0.1);
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(dialogOpen(L::LOGIN_PANEL));
    back();
    app->advance(0.5);
    EXPECT_FALSE(shows(L::LOGIN_PANEL));
    EXPECT_TRUE(shows(L::TITLE_LAYOUT));
    EXPECT_FALSE(shows(L::PROFILE_LAYOUT));
    EXPECT_FALSE(title->isShowingProfile);

    online = false;
    tap(L::PROFILE_BADGE);
    tap(L::FB_LOGIN);
    EXPECT_TRUE(shows(L::TITLE_LAYOUT));
    EXPECT_TRUE(dialogOpen(L::NO_INTERNET_DIALOG));
}

TEST_F(Profile, EachStripArrowBringsTheAvatarsOnItsSideIntoView) {
    startTitle();
    ScrollView& strip = *title->mProfileSelector->mScroller;
    ASSERT_FLOAT_EQ(strip.horizontalNormalizedPosition(), 0.0F);
    ASSERT_TRUE(canTap(avatar(1)));
    EXPECT_FALSE(canTap(avatar(12)));  // clipped away

    // At the left end the left arrow has nothing to bring: the strip stays.
    tap(L::SCROLL_LEFT, 2.0);
    EXPECT_FLOAT_EQ(strip.horizontalNormalizedPosition(), 0.0F);
    EXPECT_TRUE(canTap(avatar(1)));

    // The right one (which points right, at the strip's right end) brings the later ones.
    ASSERT_GT(node(L::SCROLL_RIGHT).worldPosition().x, node(L::AVATAR_STRIP).worldPosition().x);
    ASSERT_TRUE(app->input().tap(node(L::SCROLL_RIGHT)));
    app->runFrame();
    EXPECT_FLOAT_EQ(strip.horizontalNormalizedPosition(), 0.1F);  // off the end first
    EXPECT_FLOAT_EQ(strip.velocity().x, -900.0F);
    app->advance(3.0);
    EXPECT_GT(strip.horizontalNormalizedPosition(), 0.6F);
    EXPECT_TRUE(canTap(avatar(8))) << strip.horizontalNormalizedPosition();
    EXPECT_FALSE(canTap(avatar(1)));

    strip.setHorizontalNormalizedPosition(1.0F);
    ASSERT_TRUE(app->input().tap(node(L::SCROLL_LEFT)));
    app->runFrame();
    EXPECT_FLOAT_EQ(strip.horizontalNormalizedPosition(), 0.9F);
    EXPECT_FLOAT_EQ(strip.velocity().x, 900.0F);
    app->advance(5.0);
    EXPECT_LT(strip.horizontalNormalizedPosition(), 0.5F);
    EXPECT_GT(strip.horizontalNormalizedPosition(), 0.0F);
    EXPECT_TRUE(canTap(avatar(5))) << strip.horizontalNormalizedPosition();
    EXPECT_FALSE(canTap(avatar(12)));

    // A drag along the strip brings the last avatars into reach and picks nothing.
    strip.setHorizontalNormalizedPosition(0.0F);
    tap(avatar(2));
    ASSERT_EQ(PM::profileID(*app), 2);
    app->input().pointerDown(node(avatar(3)).worldPosition());
    app->advance(0.2);
    app->input().pointerUp(node(avatar(3)).worldPosition() + Vec2{-500.0F, 0.0F});
    app->runFrame();
    EXPECT_EQ(PM::profileID(*app), 2);
    app->advance(3.0);
    tap(avatar(12));
    EXPECT_EQ(PM::profileID(*app), 12);
}

}  // namespace
}  // namespace kaz
