// The names of the table scene's nodes, in one place. The layouts of "GameScene" (three or
// four seats) and "GameScene_2P" (two seats) build every node under these names, so that
// tools and tests find what a person would tap: the draw pile, the cards of the hand
// anchors, the call button, the colour buttons, the dialogs' buttons and the result
// screen's continue button. Per-seat nodes carry the seat number at the end of the name
// ("HandAnchor0" to "HandAnchor3"); `seatNode` builds such a name. Every name is unique
// in a table scene, so `App::findObject` reaches each one; a dialog's inner panel is its
// child "dlg".
//
// What a person sees, for tools that play seat 0 through taps: a lit card is a card of
// seat 0's hand (`GameScene::round.seats[0]`) whose `Card::mIsTappable` is set; the pile
// takes a tap while `DRAW_PILE_TAP` is interactive; the call button shows while it is
// active; the picker waits for a colour while `GameScene::round.choosingColor` is set; the
// round is over once the result screen's continue button is active.
//
// `registerTableScenes` adds both scenes to an app's scene list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kaz {

class App;
class Node;

struct TableLayout {
    // Scenes.
    static constexpr std::string_view SCENE_4P = "GameScene";
    static constexpr std::string_view SCENE_2P = "GameScene_2P";
    // The table scene for that many seats.
    [[nodiscard]] static constexpr std::string_view sceneFor(std::int32_t seats) {
        return seats == 2 ? SCENE_2P : SCENE_4P;
    }

    // The table's own object: the table controller and the session live on it.
    static constexpr std::string_view TABLE = "GameScene";
    static constexpr std::string_view CARD_MGR = "CardMgr";  // the deck
    static constexpr std::string_view CARD_ROOT = "CardRoot";

    // Centre of the table.
    static constexpr std::string_view BACKGROUND = "BG";
    static constexpr std::string_view COLOR_LAYER = "ColorLayer";
    static constexpr std::string_view DRAW_PILE = "Deck";             // the face-down pile
    static constexpr std::string_view DRAW_PILE_TAP = "DeckTapCard";  // tap: draw a card
    static constexpr std::string_view DRAW_HINT = "TakeFromDeck";
    static constexpr std::string_view DROP_TARGET = "DropTarget";  // the discard pile
    static constexpr std::string_view DIRECTION = "Direction";     // + 0 clockwise, 1 anticlockwise
    static constexpr std::string_view WILD_ANIM = "WildCardAnim";
    static constexpr std::string_view COLOR_CHANGE_ANIM = "ColorChangeAnim";

    // Per seat (+ the seat number). A hand anchor holds the seat's cards as children.
    static constexpr std::string_view HAND_ANCHOR = "HandAnchor";
    static constexpr std::string_view PROFILE = "Profile";             // the seat's badge panel
    static constexpr std::string_view PROFILE_IMAGE = "ProfileImage";  // children "Image", "fb"
    static constexpr std::string_view PROFILE_NAME = "ProfileName";
    static constexpr std::string_view PROFILE_GLOW = "ProfileGlow";
    static constexpr std::string_view TIMER = "Timer";  // child "timerImage": the radial fill
    static constexpr std::string_view PASS_BUTTON = "PassButton";
    static constexpr std::string_view SKIP_BADGE = "SkipBadge";
    static constexpr std::string_view PLUS_BADGE = "PlusBadge";
    static constexpr std::string_view CALL_ANIM = "KazCall";
    static constexpr std::string_view CAUGHT_BADGE = "KazCaught";
    static constexpr std::string_view SCORE = "Score";
    static constexpr std::string_view PLAYER_LEFT = "PlayerLeft";
    static constexpr std::string_view RECONNECTING = "Reconnecting";

    // The local player's controls.
    static constexpr std::string_view CALL_BUTTON = "KazButton";
    static constexpr std::string_view CALL_HINT = "TavInfo";
    static constexpr std::string_view MENU_BUTTON = "MenuButton";
    static constexpr std::string_view CHAT_BUTTON = "ChatButton";

    // Colour picker: the dialog and its four buttons, colours 0 to 3.
    static constexpr std::string_view COLOR_PICKER = "ColorPicker";
    static constexpr std::string_view COLOR_BUTTON_RED = "ColorRed";
    static constexpr std::string_view COLOR_BUTTON_GREEN = "ColorGreen";
    static constexpr std::string_view COLOR_BUTTON_BLUE = "ColorBlue";
    static constexpr std::string_view COLOR_BUTTON_YELLOW = "ColorYellow";

    // Dialogs and their buttons.
    static constexpr std::string_view DIALOG_PANEL = "dlg";
    static constexpr std::string_view MENU_DIALOG = "MenuDlg";
    static constexpr std::string_view MENU_QUIT = "MenuQuit";      // opens the quit dialog
    static constexpr std::string_view MENU_RESUME = "MenuResume";  // closes the menu
    static constexpr std::string_view QUIT_DIALOG = "QuitDlg";
    static constexpr std::string_view QUIT_YES = "QuitYes";
    static constexpr std::string_view QUIT_NO = "QuitNo";
    static constexpr std::string_view SCORE_BOARD = "ScoreBoard";  // child "dlg": its background
    static constexpr std::string_view NOTIFICATION = "Notification";
    static constexpr std::string_view NOTIFICATION_TEXT = "NotificationText";
    // The networked table's dialogs. Their "Home" buttons leave for the title scene.
    static constexpr std::string_view PLAYER_LEFT_DIALOG = "PlayerLeftDlg";
    static constexpr std::string_view PLAYER_LEFT_MESSAGE = "PlayerLeftMessage";
    static constexpr std::string_view PLAYER_LEFT_FIND = "FindNewPlayers";
    static constexpr std::string_view PLAYER_LEFT_HOME = "PlayerLeftHome";
    static constexpr std::string_view SHARE_DIALOG = "ShareRoomCodeDlg";
    static constexpr std::string_view SHARE_CODE = "RoomCodeText";   // "Room Code: " + the code
    static constexpr std::string_view SHARE_STATUS = "ShareStatus";  // how the last share went
    // The join link that opens the room in a browser, and its copy button; hidden when the
    // server's page address is not known.
    static constexpr std::string_view SHARE_LINK = "RoomLinkText";
    static constexpr std::string_view SHARE_COPY_LINK = "CopyRoomLink";
    static constexpr std::string_view SHARE_BUTTON = "ShareRoomCode";
    static constexpr std::string_view SHARE_CLOSE = "ShareClose";
    static constexpr std::string_view JOIN_FAILED_DIALOG = "JoinRoomFailedDlg";
    static constexpr std::string_view JOIN_FAILED_HOME = "JoinFailedHome";
    static constexpr std::string_view CONNECTION_LOST_DIALOG = "ConnectionLostDlg";
    static constexpr std::string_view CONNECTION_LOST_HOME = "ConnectionLostHome";
    static constexpr std::string_view RESULT_SCREEN = "ResultScreen";
    static constexpr std::string_view RESULT_CONTINUE =
        "ContinueBtn";  // continue, on the result screen

    // The name of a per-seat node: "HandAnchor" and 2 give "HandAnchor2".
    [[nodiscard]] static std::string seatNode(std::string_view base, std::int32_t seat);
    // The colour button of colour 0 to 3.
    [[nodiscard]] static std::string_view colorButton(std::int32_t color);

    // The canvas (Canvas.h) is in logical units; hand anchors stand in scene units, of which
    // one is this many canvas units (their cards lie in canvas units again). An anchor
    // moves 0.05 scene units per card past seven, half the gap of the player's cards, so
    // the player's hand stays centred as it grows.
    static constexpr float SCENE_UNIT = 708.5F;
};

// Adds the scenes "GameScene" and "GameScene_2P" to the app.
void registerTableScenes(App& app);

// The layouts, one per scene: they build the whole table under `root`.
void buildGameScene(Node& root);
void buildGameScene2P(Node& root);

}  // namespace kaz
