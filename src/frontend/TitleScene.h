// The controller of the title scene. It shows the title art, the player's profile badge,
// the sound toggles, the Facebook button and the play modes; its one job towards the rest
// of the game is to settle the game mode: it writes the mode flags of `Constants` and
// loads the table scene for that many seats, by the name the app gave it. On
// the very first start it shows the profile screen (`ProfileSelector`) instead of the
// title. The back key closes the profile screen or the open dialogs, and with nothing open
// quits the app.
//
// Every dialog is a full-screen panel whose inner panel "dlg" scales in to show and out to
// hide (a hidden dialog's "dlg" stands at scale 0). The layout (`buildTitleScene`) makes
// the nodes and hands them to the fields below.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/TitleLayout.h"
#include "platform/Component.h"
#include "platform/Event.h"
#include "platform/widgets/Toggle.h"

namespace kaz {

class App;
class FBManager;
class GameRedirectSystem;
class LoginDialog;
class Image;
class ProfileSelector;
class SoundManager;
class Text;
class TextField;

// A room the game was asked to join when it started (a join link, `kaz --join CODE`): the
// title opens it as soon as the player has a profile, once.
struct JoinLink {
    std::string code;
};

class TitleScene : public Component {
public:
    // Dialog animation times, seconds.
    static constexpr float DLG_SHOW_TIME = 0.4F;
    static constexpr float DLG_HIDE_TIME = 0.3F;
    static constexpr float PLAYERS_DLG_SHOW_TIME = 0.3F;
    static constexpr float PROFILE_DLG_HIDE_TIME = 0.4F;
    static constexpr float PLAY_MODES_TIME = 0.25F;
    static constexpr float PLAY_MODES_START_SCALE = 0.6F;

    explicit TitleScene(Node& node);
    ~TitleScene() override;

    // The room code a join link ("http://HOST:PORT/#join=CODE") or a typed code names, in
    // capitals; empty when it names none.
    [[nodiscard]] static std::string joinCodeOf(std::string_view linkOrCode);

    // Whether the device reports the network as reachable (no connection is attempted).
    [[nodiscard]] static bool isInternetAvailable(App& app);

    // The screen.
    Node* mTitleLayout = nullptr;
    Node* mProfileLayout = nullptr;
    ProfileSelector* mProfileSelector = nullptr;  // on mProfileLayout
    Image* mProfileImage = nullptr;
    Text* mProfileName = nullptr;
    Node* mProfileDlg = nullptr;
    Node* mSelectPlayersDlg = nullptr;
    std::array<Toggle*, 3> mSelectPlayerToggles{};
    ToggleGroup mPlayerToggleGroup;
    Node* mNoInternetDlg = nullptr;
    Node* mPrivateRoomDlg = nullptr;
    Node* mPrivateRoomJoinDlg = nullptr;
    TextField* mRoomCodeField = nullptr;
    Node* mQuitDlg = nullptr;
    Node* mTitleImageAndroid = nullptr;
    Node* mTitleImageIos = nullptr;
    Text* Version = nullptr;
    Text* mServerLine = nullptr;       // the multiplayer service's description; hidden when empty
    Node* mPlayModes = nullptr;        // revealed by play
    Node* mPlayButton = nullptr;       // hidden while the play modes show
    Node* mPlayArrow = nullptr;        // points at the play button until the first game
    Node* mLoading = nullptr;          // shown in the last frame before a table loads
    Text* mMatchChoiceText = nullptr;  // the caption of the round-or-match choice
    Node* mResumeMatch = nullptr;      // shown while a local match is kept
    Text* mResumeMatchNote = nullptr;  // which match it is
    Text* mRoomMatchNote = nullptr;    // in the friends dialog: what a created room plays
    TableSceneFor mTableSceneFor;      // the table scene to load for a number of seats
    SoundManager* mSoundMgr = nullptr;
    FBManager* mFacebookMgr = nullptr;
    GameRedirectSystem* mGameRedirectSystem = nullptr;  // the redirect dialog of the scene
    LoginDialog* mLoginDialog = nullptr;                // shows a login's code and link
    Text* mFBButtonText = nullptr;  // the login button's caption: log in, or log out

    bool mIsShowingDlg = false;
    bool isShowingProfile = false;

    // Actions bound to the controls.
    void play();
    void onProfileSelected(const std::string& name);
    void onPlayLocal();
    void onPlayMultiplayer();
    void onPlayWithFriends();
    void onCreatePrivateRoom();
    void onShowJoinRoomDlg();
    void onJoinPrivateRoom(const std::string& text);
    void onNumOfPlayerSelcted();
    // The round-or-match choice goes round: a single round, then a match to each target.
    void onMatchChoice();
    [[nodiscard]] static std::string matchChoiceCaption(std::int32_t target);
    // The local match kept from an earlier game: played on, or given up.
    void onResumeMatch();
    void onAbandonMatch();
    void showResumeMatch();
    void onToggleValueChanged(Toggle& toggle);
    void showNoInternetDlg();
    void onHideNoInternetDlg();
    void showCreatePrivateRoomDlg();
    void hideCreateRoomDlg();
    void hideJoinRoomDlg();
    // The code entry's close button: back to the friends dialog.
    void onCloseJoinRoomDlg();
    void showQuitDlg();
    void hideQuitDlg();
    void onQuitYES();
    void onFBBtnTap();
    void onProfilePicTap();
    void onProfileEditComplete();
    void onBackPressed();

    // Handlers of the sound toggle's and the login manager's events.
    void onBgSoundStateChanged(bool val);
    void onFBLoginSuccess();
    void onFBLoginFailure();
    void onFBLogoutSuccess1();
    void onPlayerFBNameRecvd(const std::string& name);

    // The badge: from the login when someone is logged in, else the local avatar.
    void refreshProfile();
    void updateProfile(std::int32_t avatarId, const std::string& name);

protected:
    void onEnable() override;
    void onDisable() override;
    void start() override;
    void update(float dt) override;

private:
    void playTap();
    void showSelectPlayersDlg();
    void showProfileDlg();
    void hideProfileDlg();
    void showPlayModes(bool show);
    void loadTable(std::int32_t seats);
    void showProfileScreen();
    void showTitleScreen();
    void followJoinLink();

    std::vector<Subscription> mSubscriptions;
};

}  // namespace kaz
