// The table scene's node tree, shared by both layouts, and the registration of the two
// scenes. Placement follows the look's layout sketch on the canvas (Canvas.h; origin at
// the centre, y up); only the seat arrangement differs between the scenes.
#include "table/TableLayout.h"

#include <cmath>
#include <functional>
#include <string>

#include "cards/Deck.h"
#include "data/ResultScreen.h"
#include "platform/App.h"
#include "platform/Canvas.h"
#include "platform/ClipPlayer.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/widgets/Build.h"
#include "platform/widgets/Button.h"
#include "table/ChatLayout.h"
#include "table/TableBuilder.h"
#include "table/TableSprites.h"
#include "table/TableView.h"
#include "table/Timer.h"

namespace kaz {

namespace {

using build::child;
using build::label;
using build::picture;

using L = TableLayout;
using S = TableSprites;

constexpr Vec2 CARD_SIZE{100.0F, 146.0F};
constexpr Vec2 RING_CENTRE{0.0F, 30.0F};
constexpr Vec2 DRAW_PILE_AT{-80.0F, 30.0F};
constexpr Vec2 DISCARD_PILE_AT{75.0F, 30.0F};
constexpr float PILE_TILT = -60.0F;

Node& button(Node& parent, std::string_view name, Vec2 position, Vec2 size, std::string_view sprite,
             std::string caption, std::function<void()> action) {
    Node& node = picture(parent, name, position, size, sprite);
    node.addComponent<Button>(std::move(action));
    if (!caption.empty()) {
        label(node, "Label", {}, std::move(caption), 24.0F, true);
    }
    return node;
}

// A full-screen dialog: a shade that takes the taps meant for the table below, and its
// inner panel "dlg", which the table scales in and out. Hidden, "dlg" at scale 0.
Node& dialog(Node& root, std::string_view name, Vec2 size) {
    Node& panel = picture(root, name, {}, Canvas::SIZE, S::DIM);
    panel.setColor({0.0F, 0.0F, 0.0F, 0.55F});
    panel.setInteractive(true);
    Node& dlg = picture(panel, L::DIALOG_PANEL, {}, size, S::DIALOG);
    dlg.setScale(0.0F);
    panel.setActive(false);
    return panel;
}

std::string seatName(std::string_view base, std::size_t seat) {
    return L::seatNode(base, static_cast<std::int32_t>(seat));
}

// The parts of one seat on its badge panel, the avatar at the panel's centre.
void buildSeat(TableView& view, TableControls& controls, Node& panel, std::size_t seat) {
    Node& glow =
        picture(panel, seatName(L::PROFILE_GLOW, seat), {}, {116.0F, 116.0F}, S::PROFILE_GLOW);
    glow.setActive(false);
    view.profileGlows[seat] = &glow;

    Node& timerNode = child(panel, seatName(L::TIMER, seat), {}, {100.0F, 100.0F});
    Node& fill = picture(timerNode, "timerImage", {}, {100.0F, 100.0F}, S::TIMER_FILL);
    Image& fillImage = *fill.getComponent<Image>();
    fillImage.setFill(Image::Fill::Radial360);
    fill.setActive(false);
    Timer& timer = timerNode.addComponent<Timer>();
    timer.timerImage = &fillImage;
    timer.mId = static_cast<std::int32_t>(seat);
    view.timers[seat] = &timer;

    Node& frame =
        picture(panel, seatName(L::PROFILE_IMAGE, seat), {}, {68.0F, 68.0F}, S::PROFILE_FRAME);
    picture(frame, "Image", {}, {68.0F, 68.0F}, "");
    picture(frame, "fb", {}, {68.0F, 68.0F}, "").setActive(false);
    view.profileImages[seat] = &frame;

    Node& plate = picture(panel, "NamePlate", {0.0F, -52.0F}, {104.0F, 24.0F}, S::NAME_PLATE);
    plate.setColor({0.0F, 0.0F, 0.0F, 0.55F});
    view.profileNames[seat] = &label(plate, seatName(L::PROFILE_NAME, seat), {}, "", 15.0F);

    // The score under the name plate, or over the avatar where the panel stands too near
    // the canvas's bottom edge for a line below it.
    constexpr float SCORE_BELOW = -78.0F;
    constexpr float SCORE_ABOVE = 66.0F;
    constexpr float SCORE_HALF_HEIGHT = 12.0F;
    const bool roomBelow =
        panel.position().y + SCORE_BELOW - SCORE_HALF_HEIGHT >= -Canvas::SIZE.y / 2.0F;
    Text& score = label(panel, seatName(L::SCORE, seat),
                        {0.0F, roomBelow ? SCORE_BELOW : SCORE_ABOVE}, "0", 15.0F, true);
    score.node().setActive(false);
    view.scores[seat] = &score;

    Text& left = label(panel, seatName(L::PLAYER_LEFT, seat), {0.0F, 0.0F}, "Left", 18.0F, true);
    left.node().setActive(false);
    view.playerLeftMarks[seat] = &left.node();

    // Over the top of the avatar: small, dim, gone as soon as the device is back.
    Node& away = picture(panel, seatName(L::RECONNECTING, seat), {0.0F, 46.0F}, {112.0F, 20.0F},
                         S::NAME_PLATE);
    away.setColor({0.0F, 0.0F, 0.0F, 0.6F});
    label(away, "Text", {}, "reconnecting...", 12.0F).node().setColor({1.0F, 0.86F, 0.45F, 1.0F});
    away.setActive(false);
    view.reconnectingMarks[seat] = &away;

    Node& skip = picture(panel, seatName(L::SKIP_BADGE, seat), {}, {80.0F, 80.0F}, S::SKIP_BADGE);
    skip.setScale(0.0F);
    view.skipBadges[seat] = &skip;

    Node& plus =
        picture(panel, seatName(L::PLUS_BADGE, seat), {}, {80.0F, 80.0F}, S::PLUS_TWO_BADGE);
    plus.setScale(0.0F);
    plus.setActive(false);
    view.plusBadges[seat] = &plus;

    Node& call =
        picture(panel, seatName(L::CALL_ANIM, seat), {0.0F, 62.0F}, {96.0F, 48.0F}, S::CALL_BADGE);
    call.addComponent<ClipPlayer>();
    call.setActive(false);
    view.callBadges[seat] = &call;

    Node& caught =
        picture(panel, seatName(L::CAUGHT_BADGE, seat), {}, {90.0F, 90.0F}, S::CAUGHT_BADGE);
    caught.setScale(0.0F);
    view.caughtBadges[seat] = &caught;

    Node& pass = button(panel, seatName(L::PASS_BUTTON, seat), {64.0F, -30.0F}, {56.0F, 32.0F},
                        S::PASS_BUTTON, "Pass", [&controls, seat] {
                            if (seat == 0) {
                                controls.onPassByplayer();
                            }
                        });
    pass.setActive(false);
    view.passButtons[seat] = &pass;
}

// The dialogs of an online game: a player left, the private room's code to share, a
// room that could not be joined, and a lost connection. Leaving for the title scene goes
// through the quit answer, which also ends the session.
void buildNetworkDialogs(TableView& view, TableControls& controls, Node& root) {
    Node& left = dialog(root, L::PLAYER_LEFT_DIALOG, {560.0F, 260.0F});
    Node& leftPanel = *left.find(L::DIALOG_PANEL);
    label(leftPanel, L::PLAYER_LEFT_MESSAGE, {0.0F, 60.0F}, "", 24.0F, true, 520.0F);
    button(leftPanel, L::PLAYER_LEFT_FIND, {-115.0F, -50.0F}, {270.0F, 64.0F}, S::BUTTON,
           "Find new players", [&controls] { controls.onFindNewPlayer(); });
    button(leftPanel, L::PLAYER_LEFT_HOME, {150.0F, -50.0F}, {200.0F, 64.0F}, S::BUTTON, "Home",
           [&controls] { controls.onQuitGameYes(); });
    view.playerLeftDialog = &left;

    Node& share = dialog(root, L::SHARE_DIALOG, {620.0F, 330.0F});
    Node& sharePanel = *share.find(L::DIALOG_PANEL);
    label(sharePanel, "Title", {0.0F, 120.0F}, "Invite your friends", 22.0F, false, 580.0F);
    label(sharePanel, L::SHARE_CODE, {0.0F, 72.0F}, "", 30.0F, true, 580.0F);
    label(sharePanel, L::SHARE_LINK, {0.0F, 30.0F}, "", 16.0F, false, 580.0F);
    label(sharePanel, L::SHARE_STATUS, {0.0F, -8.0F}, "", 17.0F, false, 580.0F);
    button(sharePanel, L::SHARE_BUTTON, {-195.0F, -90.0F}, {180.0F, 64.0F}, S::BUTTON, "Share",
           [&controls] { controls.sharePrivateRoom(); });
    button(sharePanel, L::SHARE_COPY_LINK, {0.0F, -90.0F}, {180.0F, 64.0F}, S::BUTTON, "Copy link",
           [&controls] { controls.copyPrivateRoomLink(); });
    button(sharePanel, L::SHARE_CLOSE, {195.0F, -90.0F}, {180.0F, 64.0F}, S::BUTTON, "Close",
           [&controls] { controls.hidePrivateRoomShareDlg(); });
    view.shareDialog = &share;

    Node& joinFailed = dialog(root, L::JOIN_FAILED_DIALOG, {560.0F, 240.0F});
    Node& joinPanel = *joinFailed.find(L::DIALOG_PANEL);
    label(joinPanel, "Title", {0.0F, 60.0F}, "Could not join the room.", 24.0F, true, 520.0F);
    label(joinPanel, "Hint", {0.0F, 20.0F}, "Check the room code and try again.", 17.0F, false,
          520.0F);
    button(joinPanel, L::JOIN_FAILED_HOME, {0.0F, -60.0F}, {200.0F, 64.0F}, S::BUTTON, "OK",
           [&controls] { controls.onQuitGameYes(); });
    view.joinFailedDialog = &joinFailed;

    Node& lost = dialog(root, L::CONNECTION_LOST_DIALOG, {560.0F, 240.0F});
    Node& lostPanel = *lost.find(L::DIALOG_PANEL);
    label(lostPanel, "Title", {0.0F, 60.0F}, "Connection lost!", 24.0F, true);
    label(lostPanel, "Hint", {0.0F, 20.0F}, "The game cannot go on.", 17.0F, false, 520.0F);
    button(lostPanel, L::CONNECTION_LOST_HOME, {0.0F, -60.0F}, {200.0F, 64.0F}, S::BUTTON, "OK",
           [&controls] { controls.onQuitGameYes(); });
    view.connectionLostDialog = &lost;
}

void defineClips(App& app) {
    // Pre-made effects: a pulse of the wild-card flash, a swell of the colour change and
    // the pop of a seat's call.
    app.clips().define(std::string(S::CLIP_WILD), 1.0F, [](Node& node, float t) {
        node.setScale(1.0F + 0.25F * std::sin(t * 3.14159265F));
    });
    app.clips().define(std::string(S::CLIP_COLOR_CHANGE), 1.0F, [](Node& node, float t) {
        node.setScale(0.5F + t);
        Color tint = node.color();
        tint.a = 1.0F - t;
        node.setColor(tint);
    });
    app.clips().define(std::string(S::CLIP_CALL), 1.0F, [](Node& node, float t) {
        // Pops up, stays, and is gone at the end.
        node.setScale(t < 0.2F ? t * 5.0F : (t >= 1.0F ? 0.0F : 1.0F));
    });
}

// The felt, the colour layer and the direction arrows, back to front.
void buildCentre(TableView& view, Node& root, const Constants& constants) {
    Node& bg = picture(root, L::BACKGROUND, {}, Canvas::SIZE, S::BACKGROUND);
    view.background = bg.getComponent<Image>();
    view.multipleBackgrounds = true;  // one of the three felts, "BG1" to "BG3"
    Node& colorLayer = picture(root, L::COLOR_LAYER, {}, Canvas::SIZE, S::COLOR_LAYER);
    colorLayer.setColor(constants.COLOR_NONE);
    view.colorLayer = &colorLayer;

    picture(root, "DirectionRing", RING_CENTRE, {330.0F, 330.0F}, S::DIRECTION_RING);
    Node& cw = picture(root, L::seatNode(L::DIRECTION, 0), RING_CENTRE, {330.0F, 330.0F},
                       S::DIRECTION_CLOCKWISE);
    cw.setActive(false);
    Node& acw = picture(root, L::seatNode(L::DIRECTION, 1), RING_CENTRE, {330.0F, 330.0F},
                        S::DIRECTION_ANTICLOCKWISE);
    acw.setActive(false);
    view.directions = {&cw, &acw};
}

// The two piles, the parent of the cards and the hand anchors, which stand in scene units
// (their cards lie in canvas units again).
void buildPilesAndHands(TableView& view, Node& root, const TableArrangement& arrangement) {
    Node& pile = picture(root, L::DRAW_PILE, DRAW_PILE_AT, CARD_SIZE, S::DRAW_PILE);
    pile.setRotationZ(PILE_TILT);
    pile.setActive(false);
    view.drawPile = &pile;
    view.cardRoot = &child(root, L::CARD_ROOT, RING_CENTRE);
    view.discardPile = &child(root, L::DROP_TARGET, DISCARD_PILE_AT, CARD_SIZE);
    view.plusBadgePictures = {std::string(S::PLUS_TWO_BADGE), std::string(S::PLUS_FOUR_BADGE)};

    Node& hands = child(root, "Hands");
    hands.setScale(L::SCENE_UNIT);
    for (std::size_t seat = 0; seat < view.handAnchors.size(); ++seat) {
        Node& anchor = child(hands, seatName(L::HAND_ANCHOR, seat),
                             arrangement.seats[seat].anchor * (1.0F / L::SCENE_UNIT));
        anchor.setScale(1.0F / L::SCENE_UNIT);
        view.handAnchors[seat] = &anchor;
    }
}

// The table's object, deck first so that its cards exist when the table starts; `makeTable`
// puts the controller on it.
TableControls& buildTableObject(TableView& view, Node& root, const MakeTable& makeTable) {
    Node& tableNode = child(root, L::TABLE);
    Node& deckNode = child(tableNode, L::CARD_MGR);
    Deck& deck = deckNode.addComponent<Deck>();
    deck.mCardRoot = view.cardRoot;
    view.tableObject = &tableNode;
    view.deck = &deck;
    return makeTable(tableNode);
}

// The tappable top of the pile, over the cards, and its hint; the table brings it to the
// front of its own layer, which stays below the dialogs.
void buildDrawPileTap(TableView& view, TableControls& controls, Node& root) {
    Node& tapLayer = child(root, "PileLayer");
    Node& tap = picture(tapLayer, L::DRAW_PILE_TAP, DRAW_PILE_AT, CARD_SIZE, S::DRAW_PILE);
    tap.setRotationZ(PILE_TILT);
    tap.addComponent<Button>([&controls] { controls.onPlayerDeckTap(); });
    tap.setInteractive(false);
    view.drawPileTap = &tap;
    Node& hint = picture(tapLayer, L::DRAW_HINT, {DRAW_PILE_AT.x, DRAW_PILE_AT.y - 110.0F},
                         {140.0F, 40.0F}, S::DRAW_HINT);
    // The hint's picture carries its words (an arrow and "TAP TO DRAW").
    hint.setActive(false);
    view.drawHint = &hint;
}

// The badge panels and each seat's parts on its panel; hidden until the seats are known.
void buildSeats(TableView& view, TableControls& controls, Node& root,
                const TableArrangement& arrangement) {
    auto& panels = view.profiles;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        panels[i] = &child(root, seatName(L::PROFILE, i), arrangement.panels[i], {120.0F, 150.0F});
    }
    for (std::size_t seat = 0; seat < arrangement.seats.size(); ++seat) {
        const auto panel = static_cast<std::size_t>(arrangement.seats[seat].panel);
        buildSeat(view, controls, *panels[panel < panels.size() ? panel : seat], seat);
    }
    for (Node* panel : panels) {
        panel->setActive(false);
    }
}

// The effects over the discard pile.
void buildEffects(TableView& view, Node& root) {
    Node& wild = picture(root, L::WILD_ANIM, DISCARD_PILE_AT, {220.0F, 220.0F}, S::WILD_ANIM);
    wild.addComponent<ClipPlayer>();
    wild.setActive(false);
    view.wildAnim = &wild;
    Node& colorChange = picture(root, L::COLOR_CHANGE_ANIM, DISCARD_PILE_AT, {260.0F, 260.0F},
                                S::COLOR_CHANGE_ANIM);
    colorChange.addComponent<ClipPlayer>();
    colorChange.setActive(false);
    view.colorChangeAnim = &colorChange;
}

// The local player's call button and its hint, the notice line, and the chat control
// with its panel.
void buildOwnControls(TableView& view, TableControls& controls, Node& root) {
    Node& call = button(root, L::CALL_BUTTON, {510.0F, -240.0F}, {108.0F, 108.0F}, S::CALL_BUTTON,
                        "KAZ!", [&controls] { controls.onPlayerHitKaz(); });
    call.setActive(false);
    view.callButton = &call;
    Node& callHint = picture(root, L::CALL_HINT, {510.0F, -316.0F}, {260.0F, 28.0F}, S::CALL_HINT);
    label(callHint, "Label", {}, "call before your 2nd-last card", 13.0F);
    callHint.setScale(0.0F);
    view.callHint = &callHint;

    Node& notification =
        picture(root, L::NOTIFICATION, {0.0F, 330.0F}, {520.0F, 40.0F}, S::NOTIFICATION);
    view.notification = &notification;
    view.notificationText = &label(notification, L::NOTIFICATION_TEXT, {}, "", 20.0F);

    Node& chat = button(root, L::CHAT_BUTTON, {596.0F, 324.0F}, {44.0F, 44.0F}, S::CHAT_BUTTON, "",
                        [&controls] { controls.onChatButtonTap(); });
    view.chatButton = &chat;
    view.chat = &buildChatPanel(root, chat);
}

// The colour picker: its four buttons, colours 0 to 3.
void buildColorPicker(TableView& view, TableControls& controls, Node& root,
                      const Constants& constants) {
    Node& picker = dialog(root, L::COLOR_PICKER, {460.0F, 220.0F});
    Node& pickerPanel = *picker.find(L::DIALOG_PANEL);
    label(pickerPanel, "Title", {0.0F, 70.0F}, "Choose a colour", 24.0F, true);
    for (std::int32_t color = 0; color < 4; ++color) {
        Node& colorButton =
            button(pickerPanel, L::colorButton(color),
                   {-150.0F + 100.0F * static_cast<float>(color), -20.0F}, {84.0F, 84.0F},
                   S::COLOR_BUTTON, "", [&controls, color] { controls.onColorButton(color); });
        colorButton.setColor(constants.tintOf(color));
        view.colorButtons[static_cast<std::size_t>(color)] = &colorButton;
    }
    view.colorPicker = &picker;
}

// The menu, the quit question and the score board.
void buildMenuDialogs(TableView& view, TableControls& controls, Node& root) {
    Node& menu = dialog(root, L::MENU_DIALOG, {360.0F, 260.0F});
    Node& menuPanel = *menu.find(L::DIALOG_PANEL);
    label(menuPanel, "Title", {0.0F, 90.0F}, "Menu", 26.0F, true);
    button(menuPanel, L::MENU_RESUME, {0.0F, 20.0F}, {240.0F, 64.0F}, S::BUTTON, "Resume",
           [&controls] { controls.hideMenuDlg(); });
    button(menuPanel, L::MENU_QUIT, {0.0F, -70.0F}, {240.0F, 64.0F}, S::BUTTON, "Quit",
           [&controls] { controls.onShowQuitDlg(); });
    view.menuDialog = &menu;

    Node& quit = dialog(root, L::QUIT_DIALOG, {540.0F, 240.0F});
    Node& quitPanel = *quit.find(L::DIALOG_PANEL);
    label(quitPanel, "Title", {0.0F, 60.0F}, "Do you want to quit the game?", 24.0F, true);
    button(quitPanel, L::QUIT_YES, {-100.0F, -50.0F}, {160.0F, 64.0F}, S::BUTTON, "Yes",
           [&controls] { controls.onQuitGameYes(); });
    button(quitPanel, L::QUIT_NO, {100.0F, -50.0F}, {160.0F, 64.0F}, S::BUTTON, "No",
           [&controls] { controls.onQuitGameNo(); });
    view.quitDialog = &quit;

    Node& scoreBoard = dialog(root, L::SCORE_BOARD, {520.0F, 360.0F});
    label(*scoreBoard.find(L::DIALOG_PANEL), "Title", {0.0F, 140.0F}, "Scores", 26.0F, true);
    view.scoreBoard = &scoreBoard;
}

}  // namespace

std::string TableLayout::seatNode(std::string_view base, std::int32_t seat) {
    std::string name(base);
    name += std::to_string(seat);
    return name;
}

std::string_view TableLayout::colorButton(std::int32_t color) {
    switch (color) {
        case 0:
            return COLOR_BUTTON_RED;
        case 1:
            return COLOR_BUTTON_GREEN;
        case 2:
            return COLOR_BUTTON_BLUE;
        default:
            return COLOR_BUTTON_YELLOW;
    }
}

TableView buildTable(Node& root, const TableArrangement& arrangement, const MakeTable& makeTable) {
    const Constants& constants = Constants::of(root.app());
    TableView view;
    // Back to front.
    buildCentre(view, root, constants);
    buildPilesAndHands(view, root, arrangement);
    TableControls& controls = buildTableObject(view, root, makeTable);
    buildDrawPileTap(view, controls, root);
    buildSeats(view, controls, root, arrangement);
    buildEffects(view, root);
    buildOwnControls(view, controls, root);
    // The online game's dialogs lie over the chat (they end a game over an open panel) and
    // under the menu button: the menu's quit stays a way out while one of them is shown.
    buildNetworkDialogs(view, controls, root);
    button(root, L::MENU_BUTTON, {-600.0F, 324.0F}, {44.0F, 44.0F}, S::MENU_BUTTON, "",
           [&controls] { controls.showMenuDlg(); });
    // The result screen, then the dialogs over everything (the quit dialog stays reachable
    // from the result screen through the back key).
    ResultScreen& result = ResultScreen::build(root);
    result.setContinueAction([&controls] { controls.onContinueGame(); });
    view.resultScreen = &result;
    buildColorPicker(view, controls, root, constants);
    buildMenuDialogs(view, controls, root);
    return view;
}

void defineTableClips(App& app) {
    defineClips(app);
}

}  // namespace kaz
