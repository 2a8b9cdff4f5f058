#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/TitleFixture.h"
#include "platform/Node.h"

namespace kaz {
namespace {

using Layout = TitleFixture;

// Counts the node and everything below it into the caller's map, so several trees can be added up.
// Whether a node is active is not asked, so hidden dialogs count too.
void countNames(const Node& node, std::map<std::string, int>& counts) {
    ++counts[node.name()];
    for (const auto& child : node.children()) {
        countNames(*child, counts);
    }
}

// Every name a tool or test looks up stands once in the scene, so findObject reaches it.
TEST_F(Layout, EveryNamedNodeStandsOnceInTheScene) {
    startTitle();
    std::map<std::string, int> counts;
    countNames(app->sceneRoot(), counts);
    // Both roots go into one map because the sound manager lives under the persistent one. A name
    // that stands once under each root counts as 2 and fails.
    countNames(app->persistentRoot(), counts);
    std::vector<std::string> names{"SoundMgr", "FBManager", "BgToggle", "SfxToggle"};
    for (const std::string_view name : {L::CONTROLLER,
                                        L::TITLE_LAYOUT,
                                        L::PROFILE_LAYOUT,
                                        L::TITLE_IMAGE_ANDROID,
                                        L::TITLE_IMAGE_IOS,
                                        L::PROFILE_BADGE,
                                        L::PROFILE_IMAGE,
                                        L::PROFILE_NAME,
                                        L::VERSION,
                                        L::FB_BUTTON,
                                        L::QUIT_BUTTON,
                                        L::PLAY_BUTTON,
                                        L::PLAY_MODES,
                                        L::PLAY_LOCAL,
                                        L::PLAY_ONLINE,
                                        L::PLAY_FRIENDS,
                                        L::PLAY_ARROW,
                                        L::LOADING,
                                        L::PROFILE_DIALOG,
                                        L::SELECT_PLAYERS_DIALOG,
                                        L::PLAYERS_PLAY,
                                        L::NO_INTERNET_DIALOG,
                                        L::NO_INTERNET_OK,
                                        L::PRIVATE_ROOM_DIALOG,
                                        L::CREATE_ROOM,
                                        L::JOIN_ROOM,
                                        L::PRIVATE_ROOM_CLOSE,
                                        L::JOIN_DIALOG,
                                        L::ROOM_CODE_FIELD,
                                        L::JOIN_CONFIRM,
                                        L::JOIN_CLOSE,
                                        L::QUIT_DIALOG,
                                        L::QUIT_YES,
                                        L::QUIT_NO,
                                        L::PROFILE_PREVIEW,
                                        L::NAME_FIELD,
                                        L::AVATAR_STRIP,
                                        L::SCROLL_LEFT,
                                        L::SCROLL_RIGHT,
                                        L::FB_LOGIN,
                                        L::PROFILE_DONE}) {
        names.emplace_back(name);
    }
    for (std::int32_t n = 1; n <= L::NUM_OF_AVATARS; ++n) {
        names.push_back(L::numbered(L::AVATAR, n));
        names.push_back(L::numbered(L::AVATAR_MARK, n));
        names.push_back(L::numbered(L::AVATAR_CHOICE, n));
    }
    // Player counts start at 2, so there is no toggle numbered 1 to look for.
    for (std::int32_t n = 2; n <= 4; ++n) {
        names.push_back(L::numbered(L::PLAYERS_TOGGLE, n));
    }
    for (const std::string& name : names) {
        // Looking up an absent name in the map adds it with 0, so a missing node fails here just
        // as a doubled one does, and the message names it.
        EXPECT_EQ(counts[name], 1) << name;
    }
}

// Each dialog is a full-screen shade over a hidden inner panel "dlg" at scale 0.
TEST_F(Layout, EveryDialogStartsHiddenWithItsInnerPanelAtScaleZero) {
    // With a stored profile the scene opens on the title and not on the profile screen.
    returningPlayer();
    startTitle();
    for (const std::string_view name : std::initializer_list<std::string_view>{
             L::PROFILE_DIALOG, L::SELECT_PLAYERS_DIALOG, L::NO_INTERNET_DIALOG,
             L::PRIVATE_ROOM_DIALOG, L::JOIN_DIALOG, L::QUIT_DIALOG}) {
        SCOPED_TRACE(name);
        Node& dialog = node(name);
        // The dialog's own flag is asked for, since a hidden parent would make even a wrongly
        // active dialog look hidden.
        EXPECT_FALSE(dialog.activeSelf());
        EXPECT_EQ(dialog.size(), (Vec2{1280.0F, 720.0F}));
        // Stops the test before the next line would follow a null pointer.
        ASSERT_NE(dialog.find(L::DIALOG_PANEL), nullptr);
        // dialogOpen() in the fixture wants this scale to be 1 by 1, so a panel built at full size
        // would count as open as soon as its shade showed.
        EXPECT_EQ(dialog.find(L::DIALOG_PANEL)->scale(), (Vec2{0.0F, 0.0F}));
    }
}

}  // namespace
}  // namespace kaz
