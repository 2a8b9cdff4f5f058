// The names of the title scene's nodes, in one place. The layout of "TitleScene" builds
// every node under these names, so that tools and tests find what a person would tap: the
// play buttons, the number-of-players toggles, the profile screen's avatars, name field
// and done button, and each dialog's buttons. Every name is unique in the scene, so
// `App::findObject` reaches each one; a dialog's inner panel is its child "dlg". Numbered
// nodes carry the number at the end ("Avatar1" to "Avatar12", "Players2" to "Players4");
// `numbered` builds such a name.
//
// `registerFrontendScenes` adds "TitleScene" to an app's scene list, with the table scenes
// its play modes load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kaz {

class App;
class Node;

struct TitleLayout {
    static constexpr std::string_view SCENE = "TitleScene";
    // The scene's own object: it carries the `TitleScene` controller.
    static constexpr std::string_view CONTROLLER = "TitleScene";
    static constexpr std::string_view PREFERENCES = "PreferenceManager";

    // The two exclusive screens.
    static constexpr std::string_view TITLE_LAYOUT = "TitleLayout";
    static constexpr std::string_view PROFILE_LAYOUT = "ProfileLayout";

    // The title screen.
    static constexpr std::string_view BACKGROUND = "BG";
    static constexpr std::string_view TITLE_IMAGE_ANDROID = "TitleImageAndroid";
    static constexpr std::string_view TITLE_IMAGE_IOS = "TitleImageIos";
    static constexpr std::string_view PROFILE_BADGE = "ProfileBadge";  // tap: the profile screen
    static constexpr std::string_view PROFILE_IMAGE = "ProfileImage";
    static constexpr std::string_view PROFILE_NAME = "ProfileName";
    static constexpr std::string_view VERSION = "Version";
    static constexpr std::string_view SERVER_LINE = "ServerLine";  // which server, at the bottom
    static constexpr std::string_view FB_BUTTON = "FacebookBtn";
    static constexpr std::string_view QUIT_BUTTON = "QuitBtn";  // opens the quit dialog
    static constexpr std::string_view PLAY_BUTTON = "PlayBtn";  // reveals the play modes
    static constexpr std::string_view PLAY_MODES = "PlayModes";
    static constexpr std::string_view PLAY_LOCAL = "PlayLocalBtn";
    static constexpr std::string_view PLAY_ONLINE = "PlayOnlineBtn";
    static constexpr std::string_view PLAY_FRIENDS = "PlayFriendsBtn";
    static constexpr std::string_view PLAY_ARROW = "PlayArrow";
    // Under the play modes: a single round or a match, for a local game and a created room.
    static constexpr std::string_view MATCH_CHOICE = "MatchChoiceBtn";
    // Under the play button while a local match is kept: take it up, or give it up.
    static constexpr std::string_view RESUME_MATCH = "ResumeMatch";
    static constexpr std::string_view RESUME_MATCH_BUTTON = "ResumeMatchBtn";
    static constexpr std::string_view ABANDON_MATCH = "AbandonMatchBtn";
    static constexpr std::string_view RESUME_MATCH_NOTE = "ResumeMatchNote";
    static constexpr std::string_view LOADING = "Loading";  // shown as a table loads

    // Dialogs; each is a full-screen panel with its inner panel "dlg".
    static constexpr std::string_view DIALOG_PANEL = "dlg";
    static constexpr std::string_view PROFILE_DIALOG = "ProfileDlg";   // first-launch avatars
    static constexpr std::string_view AVATAR_CHOICE = "AvatarChoice";  // + 1 to 12
    static constexpr std::string_view SELECT_PLAYERS_DIALOG = "SelectPlayersDlg";
    static constexpr std::string_view PLAYERS_TOGGLE = "Players";  // + 2, 3, 4
    static constexpr std::string_view PLAYERS_PLAY = "PlayersPlayBtn";
    static constexpr std::string_view NO_INTERNET_DIALOG = "NoInternetDlg";
    static constexpr std::string_view NO_INTERNET_OK = "NoInternetOkBtn";
    static constexpr std::string_view PRIVATE_ROOM_DIALOG = "PrivateRoomDlg";
    static constexpr std::string_view CREATE_ROOM = "CreateRoomBtn";
    static constexpr std::string_view JOIN_ROOM = "JoinRoomBtn";          // opens the code entry
    static constexpr std::string_view ROOM_MATCH_NOTE = "RoomMatchNote";  // what a room plays
    static constexpr std::string_view PRIVATE_ROOM_CLOSE = "PrivateRoomCloseBtn";
    static constexpr std::string_view JOIN_DIALOG = "PrivateRoomJoinDlg";
    static constexpr std::string_view ROOM_CODE_FIELD = "RoomCodeField";
    static constexpr std::string_view JOIN_CONFIRM = "JoinConfirmBtn";
    static constexpr std::string_view JOIN_CLOSE = "JoinCloseBtn";
    static constexpr std::string_view QUIT_DIALOG = "QuitDlg";
    static constexpr std::string_view QUIT_YES = "QuitYesBtn";
    static constexpr std::string_view QUIT_NO = "QuitNoBtn";
    static constexpr std::string_view LOGIN_DIALOG = "LoginDialog";  // holds LoginDlg
    static constexpr std::string_view LOGIN_PANEL = "LoginDlg";
    static constexpr std::string_view LOGIN_CODE = "LoginCode";
    static constexpr std::string_view LOGIN_LINK = "LoginLink";
    static constexpr std::string_view LOGIN_COPY = "LoginCopyBtn";
    static constexpr std::string_view LOGIN_CANCEL = "LoginCancelBtn";
    static constexpr std::string_view REDIRECT = "GameRedirectSystem";
    static constexpr std::string_view REDIRECT_DIALOG = "RedirectDlg";
    static constexpr std::string_view REDIRECT_MESSAGE = "RedirectMessage";
    static constexpr std::string_view REDIRECT_NOW = "DownloadNowBtn";
    static constexpr std::string_view REDIRECT_LATER = "DownloadLaterBtn";
    static constexpr std::string_view REDIRECT_LOADER = "RedirectLoader";

    // The profile screen.
    static constexpr std::string_view PROFILE_PREVIEW = "ProfilePreview";
    static constexpr std::string_view NAME_FIELD = "NameField";
    static constexpr std::string_view AVATAR_STRIP = "AvatarStrip";  // the scroll view
    static constexpr std::string_view AVATAR = "Avatar";             // + 1 to 12
    static constexpr std::string_view AVATAR_MARK = "Mark";          // + 1 to 12
    static constexpr std::string_view SCROLL_LEFT = "ScrollLeftBtn";
    static constexpr std::string_view SCROLL_RIGHT = "ScrollRightBtn";
    static constexpr std::string_view FB_LOGIN = "FBLoginBtn";  // child "Text": its label
    static constexpr std::string_view PROFILE_DONE = "ProfileDoneBtn";

    static constexpr std::int32_t NUM_OF_AVATARS = 12;
    static constexpr std::size_t ROOM_CODE_LENGTH = 5;
    static constexpr std::size_t NAME_LIMIT = 14;

    // "Avatar" and 3 give "Avatar3".
    [[nodiscard]] static std::string numbered(std::string_view base, std::int32_t number);
};

// The art the title scene's nodes name (the pictures the window draws under these names).
struct TitleSprites {
    static constexpr std::string_view BACKGROUND = "BG1";
    static constexpr std::string_view LOGO = "title/logo";
    static constexpr std::string_view AVATAR_PREFIX = "avatars/";  // + 1 to 12
    static constexpr std::string_view AVATAR_RING = "avatar/ring";
    static constexpr std::string_view AVATAR_SELECT = "avatar/select";
    static constexpr std::string_view NAME_PLATE = "plate/name";
    static constexpr std::string_view SHADE = "dialog/shade";
    static constexpr std::string_view PANEL = "dialog/panel";
    static constexpr std::string_view SMALL_PANEL = "dialog/small";
    static constexpr std::string_view HEADER = "dialog/header";
    static constexpr std::string_view CLOSE = "dialog/close";
    static constexpr std::string_view BUTTON_GREEN = "button/green";
    static constexpr std::string_view BUTTON_BLUE = "button/blue";
    static constexpr std::string_view BUTTON_RED = "button/red";
    static constexpr std::string_view BUTTON_GREY = "button/grey";
    static constexpr std::string_view PRESSED_SUFFIX = "_pressed";
    static constexpr std::string_view ARROW = "icon/back";  // points left
    static constexpr std::string_view HIGHLIGHT = "place/highlight";
    static constexpr std::string_view PIXEL = "pixel";
    static constexpr std::string_view LOADER = "loader";
    static constexpr std::string_view CARD_BACK = "card/back";
    static constexpr std::string_view RAYS = "glow/rays";
    static constexpr std::string_view FIELD = "field";
};

// The name of the table scene the title loads for a game of that many seats. The app
// gives it (the table's scene names live on the table's side, which the title does not
// include): in the game, the table's own `TableLayout::sceneFor`.
using TableSceneFor = std::function<std::string(std::int32_t seats)>;

// Adds the scene "TitleScene" to the app; its play modes load `tableSceneFor(seats)`.
void registerFrontendScenes(App& app, TableSceneFor tableSceneFor);

// The layout: builds the whole title scene under `root`.
void buildTitleScene(Node& root, TableSceneFor tableSceneFor);

}  // namespace kaz
