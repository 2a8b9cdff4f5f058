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
#include "session/PhotonManager.h"
#include "table/ChatLayout.h"
#include "table/GameScene.h"
#include "table/TableBuilder.h"
#include "table/TableSprites.h"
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
void buildSeat(GameScene& table, Node& panel, std::size_t seat) {
    Node& glow =
        picture(panel, seatName(L::PROFILE_GLOW, seat), {}, {116.0F, 116.0F}, S::PROFILE_GLOW);
    glow.setActive(false);
    table.mProfileGlows[seat] = &glow;

    Node& timerNode = child(panel, seatName(L::TIMER, seat), {}, {100.0F, 100.0F});
    Node& fill = picture(timerNode, "timerImage", {}, {100.0F, 100.0F}, S::TIMER_FILL);
    Image& fillImage = *fill.getComponent<Image>();
    fillImage.setFill(Image::Fill::Radial360);
    fill.setActive(false);
    Timer& timer = timerNode.addComponent<Timer>();
    timer.timerImage = &fillImage;
    timer.mId = static_cast<std::int32_t>(seat);
    table.mTimers[seat] = &timer;

    Node& frame =
        picture(panel, seatName(L::PROFILE_IMAGE, seat), {}, {68.0F, 68.0F}, S::PROFILE_FRAME);
    picture(frame, "Image", {}, {68.0F, 68.0F}, "");
    picture(frame, "fb", {}, {68.0F, 68.0F}, "").setActive(false);
    table.mProfileImages[seat] = &frame;

    Node& plate = picture(panel, "NamePlate", {0.0F, -52.0F}, {104.0F, 24.0F}, S::NAME_PLATE);
    plate.setColor({0.0F, 0.0F, 0.0F, 0.55F});
    table.mProfileNames[seat] = &label(plate, seatName(L::PROFILE_NAME, seat), {}, "", 15.0F);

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
    table.mScores[seat] = &score;

    Text& left = label(panel, seatName(L::PLAYER_LEFT, seat), {0.0F, 0.0F}, "Left", 18.0F, true);
    left.node().setActive(false);
    table.mPlayerLeftText[seat] = &left.node();

    // Over the top of the avatar: small, dim, gone as soon as the device is back.
    Node& away = picture(panel, seatName(L::RECONNECTING, seat), {0.0F, 46.0F}, {112.0F, 20.0F},
                         S::NAME_PLATE);
    away.setColor({0.0F, 0.0F, 0.0F, 0.6F});
    label(away, "Text", {}, "reconnecting...", 12.0F).node().setColor({1.0F, 0.86F, 0.45F, 1.0F});
    away.setActive(false);
    table.mReconnectingMarks[seat] = &away;

    Node& skip = picture(panel, seatName(L::SKIP_BADGE, seat), {}, {80.0F, 80.0F}, S::SKIP_BADGE);
    skip.setScale(0.0F);
    table.mSkipTurnBtns[seat] = &skip;

    Node& plus =
        picture(panel, seatName(L::PLUS_BADGE, seat), {}, {80.0F, 80.0F}, S::PLUS_TWO_BADGE);
    plus.setScale(0.0F);
    plus.setActive(false);
    table.mPlusCardIndicators[seat] = &plus;

    Node& call =
        picture(panel, seatName(L::CALL_ANIM, seat), {0.0F, 62.0F}, {96.0F, 48.0F}, S::CALL_BADGE);
    call.addComponent<ClipPlayer>();
    call.setActive(false);
    table.mKAZBtns[seat] = &call;

    Node& caught =
        picture(panel, seatName(L::CAUGHT_BADGE, seat), {}, {90.0F, 90.0F}, S::CAUGHT_BADGE);
    caught.setScale(0.0F);
    table.mKazChallenged[seat] = &caught;

    Node& pass = button(panel, seatName(L::PASS_BUTTON, seat), {64.0F, -30.0F}, {56.0F, 32.0F},
                        S::PASS_BUTTON, "Pass", [&table, seat] {
                            if (seat == 0) {
                                table.onPassByplayer();
                            }
                        });
    pass.setActive(false);
    table.mPassButtons[seat] = &pass;
}

// The dialogs of an online game: a player left, the private room's code to share, a
// room that could not be joined, and a lost connection. Leaving for the title scene goes
// through the quit answer, which also ends the session.
void buildNetworkDialogs(GameScene& table, Node& root) {
    Node& left = dialog(root, L::PLAYER_LEFT_DIALOG, {560.0F, 260.0F});
    Node& leftPanel = *left.find(L::DIALOG_PANEL);
    label(leftPanel, L::PLAYER_LEFT_MESSAGE, {0.0F, 60.0F}, "", 24.0F, true, 520.0F);
    button(leftPanel, L::PLAYER_LEFT_FIND, {-115.0F, -50.0F}, {270.0F, 64.0F}, S::BUTTON,
           "Find new players", [&table] { table.onFindNewPlayer(); });
    button(leftPanel, L::PLAYER_LEFT_HOME, {150.0F, -50.0F}, {200.0F, 64.0F}, S::BUTTON, "Home",
           [&table] { table.onQuitGameYes(); });
    table.mPlayerLeftDlg = &left;

    Node& share = dialog(root, L::SHARE_DIALOG, {620.0F, 330.0F});
    Node& sharePanel = *share.find(L::DIALOG_PANEL);
    label(sharePanel, "Title", {0.0F, 120.0F}, "Invite your friends", 22.0F, false, 580.0F);
    label(sharePanel, L::SHARE_CODE, {0.0F, 72.0F}, "", 30.0F, true, 580.0F);
    label(sharePanel, L::SHARE_LINK, {0.0F, 30.0F}, "", 16.0F, false, 580.0F);
    label(sharePanel, L::SHARE_STATUS, {0.0F, -8.0F}, "", 17.0F, false, 580.0F);
    button(sharePanel, L::SHARE_BUTTON, {-195.0F, -90.0F}, {180.0F, 64.0F}, S::BUTTON, "Share",
           [&table] { table.sharePrivateRoom(); });
    button(sharePanel, L::SHARE_COPY_LINK, {0.0F, -90.0F}, {180.0F, 64.0F}, S::BUTTON, "Copy link",
           [&table] { table.copyPrivateRoomLink(); });
    button(sharePanel, L::SHARE_CLOSE, {195.0F, -90.0F}, {180.0F, 64.0F}, S::BUTTON, "Close",
           [&table] { table.hidePrivateRoomShareDlg(); });
    table.mShareRoomCodeDlg = &share;

    Node& joinFailed = dialog(root, L::JOIN_FAILED_DIALOG, {560.0F, 240.0F});
    Node& joinPanel = *joinFailed.find(L::DIALOG_PANEL);
    label(joinPanel, "Title", {0.0F, 60.0F}, "Could not join the room.", 24.0F, true, 520.0F);
    label(joinPanel, "Hint", {0.0F, 20.0F}, "Check the room code and try again.", 17.0F, false,
          520.0F);
    button(joinPanel, L::JOIN_FAILED_HOME, {0.0F, -60.0F}, {200.0F, 64.0F}, S::BUTTON, "OK",
           [&table] { table.onQuitGameYes(); });
    table.mJoinRoomFailedDlg = &joinFailed;

    Node& lost = dialog(root, L::CONNECTION_LOST_DIALOG, {560.0F, 240.0F});
    Node& lostPanel = *lost.find(L::DIALOG_PANEL);
    label(lostPanel, "Title", {0.0F, 60.0F}, "Connection lost!", 24.0F, true);
    label(lostPanel, "Hint", {0.0F, 20.0F}, "The game cannot go on.", 17.0F, false, 520.0F);
    button(lostPanel, L::CONNECTION_LOST_HOME, {0.0F, -60.0F}, {200.0F, 64.0F}, S::BUTTON, "OK",
           [&table] { table.onQuitGameYes(); });
    table.mConnectionLostDlg = &lost;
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

void buildTable(Node& root, const TableArrangement& arrangement) {
    App& app = root.app();
    const Constants& constants = Constants::of(app);

    // Back to front.
    Node& bg = picture(root, L::BACKGROUND, {}, Canvas::SIZE, S::BACKGROUND);
    Node& colorLayer = picture(root, L::COLOR_LAYER, {}, Canvas::SIZE, S::COLOR_LAYER);
    colorLayer.setColor(constants.COLOR_NONE);

    picture(root, "DirectionRing", RING_CENTRE, {330.0F, 330.0F}, S::DIRECTION_RING);
    Node& cw = picture(root, L::seatNode(L::DIRECTION, 0), RING_CENTRE, {330.0F, 330.0F},
                       S::DIRECTION_CLOCKWISE);
    cw.setActive(false);
    Node& acw = picture(root, L::seatNode(L::DIRECTION, 1), RING_CENTRE, {330.0F, 330.0F},
                        S::DIRECTION_ANTICLOCKWISE);
    acw.setActive(false);

    Node& pile = picture(root, L::DRAW_PILE, DRAW_PILE_AT, CARD_SIZE, S::DRAW_PILE);
    pile.setRotationZ(PILE_TILT);
    pile.setActive(false);
    Node& cardRoot = child(root, L::CARD_ROOT, RING_CENTRE);
    Node& dropTarget = child(root, L::DROP_TARGET, DISCARD_PILE_AT, CARD_SIZE);

    // Hand anchors stand in scene units; their cards lie in canvas units again.
    Node& hands = child(root, "Hands");
    hands.setScale(L::SCENE_UNIT);
    std::array<Node*, 4> anchors{};
    for (std::size_t seat = 0; seat < anchors.size(); ++seat) {
        Node& anchor = child(hands, seatName(L::HAND_ANCHOR, seat),
                             arrangement.seats[seat].anchor * (1.0F / L::SCENE_UNIT));
        anchor.setScale(1.0F / L::SCENE_UNIT);
        anchors[seat] = &anchor;
    }

    // The table's object: deck first, so that its cards exist when the table starts.
    Node& tableNode = child(root, L::TABLE);
    Node& deckNode = child(tableNode, L::CARD_MGR);
    Deck& deck = deckNode.addComponent<Deck>();
    deck.mCardRoot = &cardRoot;
    GameScene& table = tableNode.addComponent<GameScene>();
    PhotonManager& session = tableNode.addComponent<PhotonManager>();
    session.mGameComp = &table;
    table.mPhotonMgr = &session;
    table.mCardMgr = &deck;
    table.mBGImage = bg.getComponent<Image>();
    table.isMultipleBg = true;  // one of the three felts, "BG1" to "BG3"
    table.mColorLayer = &colorLayer;
    table.mDirections = {&cw, &acw};
    table.mDeck = &pile;
    table.mCardRoot = &cardRoot;
    table.mDropTarget = &dropTarget;
    table.mPlusCards = {std::string(S::PLUS_TWO_BADGE), std::string(S::PLUS_FOUR_BADGE)};
    for (std::size_t seat = 0; seat < anchors.size(); ++seat) {
        table.mCardPlaceHolders[seat] = anchors[seat];
    }

    // The tappable top of the pile, over the cards; the table brings it to the front of its
    // own layer, which stays below the dialogs.
    Node& tapLayer = child(root, "PileLayer");
    Node& tap = picture(tapLayer, L::DRAW_PILE_TAP, DRAW_PILE_AT, CARD_SIZE, S::DRAW_PILE);
    tap.setRotationZ(PILE_TILT);
    tap.addComponent<Button>([&table] { table.onPlayerDeckTap(); });
    tap.setInteractive(false);
    table.mDeckTapCard = &tap;
    // The hint's picture carries its words (an arrow and "TAP TO DRAW").
    Node& hint = picture(tapLayer, L::DRAW_HINT, {DRAW_PILE_AT.x, DRAW_PILE_AT.y - 110.0F},
                         {140.0F, 40.0F}, S::DRAW_HINT);
    hint.setActive(false);
    table.mTakeFromDeck = &hint;

    // Badge panels and the seats' parts.
    std::array<Node*, 4> panels{};
    for (std::size_t i = 0; i < panels.size(); ++i) {
        panels[i] = &child(root, seatName(L::PROFILE, i), arrangement.panels[i], {120.0F, 150.0F});
        table.mProfiles[i] = panels[i];
    }
    for (std::size_t seat = 0; seat < arrangement.seats.size(); ++seat) {
        const auto panel = static_cast<std::size_t>(arrangement.seats[seat].panel);
        buildSeat(table, *panels[panel < panels.size() ? panel : seat], seat);
    }
    for (Node* panel : panels) {
        panel->setActive(false);  // shown once the seats are known
    }

    // Effects over the discard pile.
    Node& wild = picture(root, L::WILD_ANIM, DISCARD_PILE_AT, {220.0F, 220.0F}, S::WILD_ANIM);
    wild.addComponent<ClipPlayer>();
    wild.setActive(false);
    table.mWildCardAnim = &wild;
    Node& colorChange = picture(root, L::COLOR_CHANGE_ANIM, DISCARD_PILE_AT, {260.0F, 260.0F},
                                S::COLOR_CHANGE_ANIM);
    colorChange.addComponent<ClipPlayer>();
    colorChange.setActive(false);
    table.mColorChangeAnim = &colorChange;

    // The local player's controls.
    Node& call = button(root, L::CALL_BUTTON, {510.0F, -240.0F}, {108.0F, 108.0F}, S::CALL_BUTTON,
                        "KAZ!", [&table] { table.onPlayerHitKaz(); });
    call.setActive(false);
    table.mPlayerKazBtn = &call;
    Node& callHint = picture(root, L::CALL_HINT, {510.0F, -316.0F}, {260.0F, 28.0F}, S::CALL_HINT);
    label(callHint, "Label", {}, "call before your 2nd-last card", 13.0F);
    callHint.setScale(0.0F);
    table.mTavInfo = &callHint;

    Node& notification =
        picture(root, L::NOTIFICATION, {0.0F, 330.0F}, {520.0F, 40.0F}, S::NOTIFICATION);
    table.mNotification = &notification;
    table.mNotificationText = &label(notification, L::NOTIFICATION_TEXT, {}, "", 20.0F);

    // The chat lies under the online game's dialogs, which end a game over an open panel.
    Node& chat = button(root, L::CHAT_BUTTON, {596.0F, 324.0F}, {44.0F, 44.0F}, S::CHAT_BUTTON, "",
                        [&table] { table.onChatButtonTap(); });
    table.mChatIcon = &chat;
    table.mChatComp = session.mChatComp = &buildChatPanel(root, chat);

    // The online game's dialogs lie under the menu button: the menu's quit stays a way
    // out while one of them is shown.
    buildNetworkDialogs(table, root);

    button(root, L::MENU_BUTTON, {-600.0F, 324.0F}, {44.0F, 44.0F}, S::MENU_BUTTON, "",
           [&table] { table.showMenuDlg(); });

    // The result screen, then the dialogs over everything (the quit dialog stays reachable
    // from the result screen through the back key).
    ResultScreen& result = ResultScreen::build(root);
    result.setContinueAction([&table] { table.onContinueGame(); });
    table.mResultScreen = &result;

    Node& picker = dialog(root, L::COLOR_PICKER, {460.0F, 220.0F});
    Node& pickerPanel = *picker.find(L::DIALOG_PANEL);
    label(pickerPanel, "Title", {0.0F, 70.0F}, "Choose a colour", 24.0F, true);
    for (std::int32_t color = 0; color < 4; ++color) {
        Node& colorButton =
            button(pickerPanel, L::colorButton(color),
                   {-150.0F + 100.0F * static_cast<float>(color), -20.0F}, {84.0F, 84.0F},
                   S::COLOR_BUTTON, "", [&table, color] { table.onColorButton(color); });
        colorButton.setColor(constants.tintOf(color));
        table.mColorButtons[static_cast<std::size_t>(color)] = &colorButton;
    }
    table.mColorPickerDlg = &picker;

    Node& menu = dialog(root, L::MENU_DIALOG, {360.0F, 260.0F});
    Node& menuPanel = *menu.find(L::DIALOG_PANEL);
    label(menuPanel, "Title", {0.0F, 90.0F}, "Menu", 26.0F, true);
    button(menuPanel, L::MENU_RESUME, {0.0F, 20.0F}, {240.0F, 64.0F}, S::BUTTON, "Resume",
           [&table] { table.hideMenuDlg(); });
    button(menuPanel, L::MENU_QUIT, {0.0F, -70.0F}, {240.0F, 64.0F}, S::BUTTON, "Quit",
           [&table] { table.onShowQuitDlg(); });
    table.mMenuDlg = &menu;

    Node& quit = dialog(root, L::QUIT_DIALOG, {540.0F, 240.0F});
    Node& quitPanel = *quit.find(L::DIALOG_PANEL);
    label(quitPanel, "Title", {0.0F, 60.0F}, "Do you want to quit the game?", 24.0F, true);
    button(quitPanel, L::QUIT_YES, {-100.0F, -50.0F}, {160.0F, 64.0F}, S::BUTTON, "Yes",
           [&table] { table.onQuitGameYes(); });
    button(quitPanel, L::QUIT_NO, {100.0F, -50.0F}, {160.0F, 64.0F}, S::BUTTON, "No",
           [&table] { table.onQuitGameNo(); });
    table.mQuitDlg = &quit;

    Node& scoreBoard = dialog(root, L::SCORE_BOARD, {520.0F, 360.0F});
    label(*scoreBoard.find(L::DIALOG_PANEL), "Title", {0.0F, 140.0F}, "Scores", 26.0F, true);
    table.mScoreBoard = &scoreBoard;
}

void registerTableScenes(App& app) {
    defineClips(app);
    app.scenes().add(std::string(TableLayout::SCENE_4P), buildGameScene);
    app.scenes().add(std::string(TableLayout::SCENE_2P), buildGameScene2P);
}

}  // namespace kaz
