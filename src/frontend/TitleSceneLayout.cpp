// The title scene's node tree and its registration. Placement is on the canvas (Canvas.h)
// (origin at the centre, y up): the badge top left, the sound toggles and the quit button
// top right, the logo above the play button in the middle, the login button bottom left
// and the version bottom right, the server line at the bottom edge in the middle. The profile
// screen takes the same canvas; the dialogs and the loading cover lie over both screens.
#include <functional>
#include <string>
#include <utility>

#include "ads/AdHelper.h"
#include "data/PreferenceManager.h"
#include "frontend/ArrowMove.h"
#include "frontend/ButtonTap.h"
#include "frontend/Loader.h"
#include "frontend/LoadingAnimator.h"
#include "frontend/LoginDialog.h"
#include "frontend/ProfileSelector.h"
#include "frontend/ReplaysScreen.h"
#include "frontend/SoundManager.h"
#include "frontend/SoundToggle.h"
#include "frontend/TitleAds.h"
#include "frontend/TitleLayout.h"
#include "frontend/TitleProgress.h"
#include "frontend/TitleScene.h"
#include "platform/App.h"
#include "platform/Canvas.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/widgets/Build.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/ScrollView.h"
#include "platform/widgets/TextField.h"
#include "platform/widgets/Toggle.h"
#include "services/FBManager.h"
#include "services/GameRedirectSystem.h"
#include "services/WebClient.h"

namespace kaz {

namespace {

using build::child;
using build::label;
using build::picture;

using L = TitleLayout;
using S = TitleSprites;

// Builds the title scene's nodes in code and hands the controller pointers to the ones it must
// reach later. The scene factory registered with the app calls buildTitleScene, which adds the
// service components, then the controller, then the title screen, the profile screen and the
// dialogs. Small helpers make the captioned buttons and hidden dialogs, and each builder stores
// its nodes in fields of the shared TitleScene or of the component it serves. Taps travel back
// through lambdas that hold those components by reference, so the components must live as long as
// the buttons. The title screen has to be built before the profile screen, which copies the
// pointer to it.
constexpr Vec2 BUTTON_SIZE{240.0F, 76.0F};
// Child positions inside the dialogs are plain numbers chosen for this size, such as the close
// button at (290, 170), 30 units in from the corner at (320, 200). A change here means moving them
// too; just the header follows the size by itself.
constexpr Vec2 PANEL_SIZE{640.0F, 400.0F};
constexpr Vec2 SMALL_PANEL_SIZE{480.0F, 280.0F};
constexpr Color SHADE_TINT{0.0F, 0.0F, 0.0F, 0.6F};
constexpr Color PANEL_TEXT{0.92F, 0.94F, 1.0F, 1.0F};  // text on the dark dialog panels
constexpr Color FIELD_TEXT{0.12F, 0.14F, 0.2F, 1.0F};  // typed text on the light fields
// Distance between avatar centres in the profile strip: the 112-unit tile plus a gap of 12.
constexpr float AVATAR_PITCH = 124.0F;

// A picture button with its caption "Text", pressed picture and shrink feedback.
Node& button(Node& parent, std::string_view name, Vec2 position, std::string_view sprite,
             std::string caption, std::function<void()> action, Vec2 size = BUTTON_SIZE) {
    return captionButton(parent, name, position, size, sprite, std::move(caption),
                         std::move(action));
}

// A full-screen dialog: a shade that keeps taps from the screen below, and the inner panel
// "dlg" (at scale 0 while hidden) with a header.
Node& dialog(Node& root, std::string_view name, std::string_view panelSprite, Vec2 size,
             std::string title) {
    // The outer node spans the whole canvas and takes the dialog's name, while the content goes
    // into its child panel. Showing a dialog thus takes two things: the outer node active and the
    // inner panel scaled up from 0.
    Node& panel = picture(root, name, {}, Canvas::SIZE, S::SHADE);
    panel.setColor(SHADE_TINT);
    panel.setInteractive(true);
    Node& dlg = picture(panel, L::DIALOG_PANEL, {}, size, panelSprite);
    dlg.setScale(0.0F);
    // The header straddles the panel's top edge. For a height of 400 its centre is at 192 and its
    // 64 units reach from 160 to 224, which is 24 above the edge at 200; content should stay below
    // 160.
    Node& header = picture(dlg, "Header", {0.0F, size.y / 2.0F - 8.0F}, {400.0F, 64.0F}, S::HEADER);
    label(header, "Title", {0.0F, 2.0F}, std::move(title), 28.0F, true, 380.0F);
    // Callers go on adding children to the panel after this, so a dialog is filled while it is
    // hidden.
    panel.setActive(false);
    return panel;
}

// Takes a node returned by dialog(), which has the inner panel as a child. The result of the
// lookup is dereferenced unchecked, so no other node may be passed.
Node& dlgOf(Node& dialog) {
    return *dialog.find(L::DIALOG_PANEL);
}

// Avatars are numbered from 1 and the number is appended without padding, so the picture names
// must run the same way.
std::string avatarSprite(std::int32_t n) {
    return std::string(S::AVATAR_PREFIX).append(std::to_string(n));
}

void buildTitleScreen(Node& root, TitleScene& title) {
    Node& screen = child(root, L::TITLE_LAYOUT, {}, Canvas::SIZE);
    title.mTitleLayout = &screen;

    // Rays turning slowly behind the logo, and a card to each side of it.
    Node& rays = picture(screen, "LogoRays", {0.0F, 150.0F}, {620.0F, 620.0F}, S::RAYS);
    rays.setColor({1.0F, 1.0F, 1.0F, 0.45F});
    rays.addComponent<Loader>(Vec3{0.0F, 0.0F, -6.0F});
    picture(screen, "LeftCard", {-250.0F, 160.0F}, {100.0F, 146.0F}, S::CARD_BACK)
        .setRotationZ(12.0F);
    picture(screen, "RightCard", {250.0F, 160.0F}, {100.0F, 146.0F}, S::CARD_BACK)
        .setRotationZ(-12.0F);

    title.mTitleImageAndroid =
        &picture(screen, L::TITLE_IMAGE_ANDROID, {0.0F, 150.0F}, {600.0F, 260.0F}, S::LOGO);
    Node& ios = picture(screen, L::TITLE_IMAGE_IOS, {0.0F, 150.0F}, {600.0F, 260.0F}, S::LOGO);
    ios.setActive(false);
    title.mTitleImageIos = &ios;

    // The badge: the avatar in its ring over a name plate; a tap opens the profile screen.
    Node& badge = child(screen, L::PROFILE_BADGE, {-540.0F, 262.0F}, {150.0F, 160.0F});
    badge.addComponent<Button>([&title] { title.onProfilePicTap(); });
    badge.addComponent<ButtonTap>();
    picture(badge, "Ring", {0.0F, 14.0F}, {104.0F, 104.0F}, S::AVATAR_RING);
    title.mProfileImage =
        picture(badge, L::PROFILE_IMAGE, {0.0F, 14.0F}, {96.0F, 96.0F}, avatarSprite(1))
            .getComponent<Image>();
    Node& plate = picture(badge, "NamePlate", {0.0F, -56.0F}, {150.0F, 32.0F}, S::NAME_PLATE);
    title.mProfileName = &label(plate, L::PROFILE_NAME, {}, "", 18.0F, true, 140.0F);

    Node& sound = SoundToggle::build(screen).node();
    sound.setPosition({470.0F, 300.0F});
    button(screen, L::QUIT_BUTTON, {590.0F, 300.0F}, S::CLOSE, "",
           [&title] { title.showQuitDlg(); }, {52.0F, 52.0F});

    Node& play = button(screen, L::PLAY_BUTTON, {0.0F, -110.0F}, S::BUTTON_GREEN, "PLAY",
                        [&title] { title.play(); });
    play.setScale(1.3F);
    title.mPlayButton = &play;
    // Until the first game, an arrow beside the play button bobs to draw the eye; it points
    // left, at the button.
    Node& arrowAnchor = child(play, L::PLAY_ARROW, {160.0F, 0.0F});
    Node& arrow = picture(arrowAnchor, "Arrow", {}, {52.0F, 52.0F}, S::ARROW);
    arrow.addComponent<ArrowMove>();
    title.mPlayArrow = &arrowAnchor;

    Node& modes = child(screen, L::PLAY_MODES, {0.0F, -110.0F}, {960.0F, 90.0F});
    button(modes, L::PLAY_LOCAL, {-300.0F, 0.0F}, S::BUTTON_GREEN, "PLAY LOCAL",
           [&title] { title.onPlayLocal(); });
    button(modes, L::PLAY_ONLINE, {0.0F, 0.0F}, S::BUTTON_BLUE, "ONLINE",
           [&title] { title.onPlayMultiplayer(); });
    button(modes, L::PLAY_FRIENDS, {300.0F, 0.0F}, S::BUTTON_RED, "FRIENDS",
           [&title] { title.onPlayWithFriends(); });
    const char* notes[] = {"against the computer", "a random table", "a private room"};
    for (int i = 0; i < 3; ++i) {
        label(modes, std::string("Note").append(std::to_string(i)),
              {-300.0F + 300.0F * static_cast<float>(i), -62.0F}, notes[i], 17.0F, false, 280.0F)
            .node()
            .setColor({1.0F, 1.0F, 1.0F, 0.8F});
    }
    Node& choice = button(modes, L::MATCH_CHOICE, {0.0F, -125.0F}, S::BUTTON_GREY,
                          TitleScene::matchChoiceCaption(0), [&title] { title.onMatchChoice(); },
                          {320.0F, 54.0F});
    title.mMatchChoiceText = choice.find("Text")->getComponent<Text>();
    modes.setActive(false);
    title.mPlayModes = &modes;

    Node& resume = child(screen, L::RESUME_MATCH, {0.0F, -225.0F}, {520.0F, 100.0F});
    button(resume, L::RESUME_MATCH_BUTTON, {-85.0F, 0.0F}, S::BUTTON_GREEN, "RESUME MATCH",
           [&title] { title.onResumeMatch(); }, {280.0F, 60.0F});
    button(resume, L::ABANDON_MATCH, {150.0F, 0.0F}, S::BUTTON_RED, "ABANDON",
           [&title] { title.onAbandonMatch(); }, {170.0F, 60.0F});
    title.mResumeMatchNote =
        &label(resume, L::RESUME_MATCH_NOTE, {0.0F, -45.0F}, "", 17.0F, false, 500.0F);
    title.mResumeMatchNote->node().setColor({1.0F, 1.0F, 1.0F, 0.8F});
    resume.setActive(false);
    title.mResumeMatch = &resume;

    Node& login = button(screen, L::FB_BUTTON, {-500.0F, -300.0F}, S::BUTTON_BLUE, "LOG IN",
                         [&title] { title.onFBBtnTap(); }, {220.0F, 64.0F});
    title.mFBButtonText = login.find("Text")->getComponent<Text>();
    button(screen, ReplaysLayout::TITLE_BUTTON, {-260.0F, -300.0F}, S::BUTTON_GREY, "REPLAYS",
           [&title] { title.app().loadScene(ReplaysLayout::SCENE); }, {220.0F, 64.0F});

    Text& version = label(screen, L::VERSION, {520.0F, -330.0F}, "", 16.0F, false, 220.0F);
    version.setAlign(Text::Align::Right);
    version.node().setColor({1.0F, 1.0F, 1.0F, 0.7F});
    title.Version = &version;

    // Which server online play goes through: small and faint, under everything else.
    Text& server = label(screen, L::SERVER_LINE, {0.0F, -331.0F}, "", 15.0F, false, 560.0F);
    server.node().setColor({1.0F, 1.0F, 1.0F, 0.55F});
    title.mServerLine = &server;

    TitleAds::build(screen);
}

// Needs title.mTitleLayout to be set already, because the selector receives a copy of that pointer
// rather than looking it up later.
void buildProfileScreen(Node& root, TitleScene& title) {
    Node& screen = child(root, L::PROFILE_LAYOUT, {}, Canvas::SIZE);
    ProfileSelector& selector = screen.addComponent<ProfileSelector>();
    title.mProfileSelector = &selector;
    title.mProfileLayout = &screen;
    selector.mTitleScene = &title;
    selector.mTitleLayout = title.mTitleLayout;

    Node& backing = picture(screen, "Backing", {0.0F, -10.0F}, {1180.0F, 620.0F}, S::PANEL);
    backing.setColor({1.0F, 1.0F, 1.0F, 0.96F});
    Node& header = picture(screen, "Header", {0.0F, 290.0F}, {400.0F, 64.0F}, S::HEADER);
    label(header, "Title", {0.0F, 2.0F}, "YOUR PROFILE", 28.0F, true, 380.0F);

    // The preview and the name under it, on the left.
    picture(screen, "PreviewRing", {-360.0F, 90.0F}, {228.0F, 228.0F}, S::AVATAR_RING);
    selector.mProfileImage =
        picture(screen, L::PROFILE_PREVIEW, {-360.0F, 90.0F}, {210.0F, 210.0F}, avatarSprite(1))
            .getComponent<Image>();
    label(screen, "NameCaption", {-360.0F, -62.0F}, "Your name", 20.0F, false, 360.0F)
        .node()
        .setColor(PANEL_TEXT);
    TextField& name = TextField::build(screen, std::string(L::NAME_FIELD), {360.0F, 60.0F});
    name.node().setPosition({-360.0F, -110.0F});
    // The picture goes on the field's own node and gives it the light ground for which the dark
    // typed text is chosen.
    name.node().addComponent<Image>(std::string(S::FIELD));
    name.setTextColor(FIELD_TEXT);
    name.setCharacterLimit(L::NAME_LIMIT);
    name.setPlaceholder("Type your name");
    selector.mNameField = &name;

    // The avatar strip on the right, with an arrow at each end.
    label(screen, "StripCaption", {200.0F, 190.0F}, "Choose your avatar", 22.0F, true, 500.0F)
        .node()
        .setColor(PANEL_TEXT);
    ScrollView& strip = ScrollView::build(screen, std::string(L::AVATAR_STRIP), {600.0F, 140.0F});
    strip.node().setPosition({200.0F, 90.0F});
    // One pitch per avatar, so the content grows with the number of avatars while the view stays
    // 600 wide and shows a little under five at a time.
    const float contentWidth = AVATAR_PITCH * static_cast<float>(L::NUM_OF_AVATARS);
    strip.setContentSize({contentWidth, 140.0F});
    selector.mScroller = &strip;
    for (std::int32_t n = 1; n <= L::NUM_OF_AVATARS; ++n) {
        // Positions count from the content's centre, and the half step puts each avatar in the
        // middle of its slot. The first is 62 units in from the left edge, the second 186.
        const float x = -contentWidth / 2.0F + AVATAR_PITCH * (static_cast<float>(n) - 0.5F);
        Node& avatar =
            child(strip.content(), L::numbered(L::AVATAR, n), {x, 0.0F}, {112.0F, 112.0F});
        // The mark is added before the picture and is 16 units larger, so it frames the avatar
        // with a border of 8 when switched on.
        Node& mark =
            picture(avatar, L::numbered(L::AVATAR_MARK, n), {}, {112.0F, 112.0F}, S::AVATAR_SELECT);
        mark.setActive(false);
        // The list is filled in avatar order but counts from 0: avatar n has its mark at index n -
        // 1.
        selector.mAllProfiles.push_back(&mark);
        picture(avatar, "Image", {}, {96.0F, 96.0F}, avatarSprite(n));
        // The press goes to the strip as well; a release that ended a drag picks nothing.
        strip.relayDragsFrom(avatar);
        avatar.addComponent<ButtonTap>();
        // The number is captured by value, since the loop variable changes and is gone by the time
        // of a tap; the selector and the strip outlast the loop and are held by reference.
        avatar.addComponent<Button>([&selector, &strip, n] {
            if (!strip.lastPressWasDrag()) {
                selector.onProfilePictureSelected(n);
            }
        });
    }
    // The strip covers x from -100 to 500. The arrows at -135 and 535 stand just outside it, 9
    // units from each end, so they cover no avatar.
    button(screen, L::SCROLL_LEFT, {-135.0F, 90.0F}, S::ARROW, "",
           [&selector] { selector.onScrollLeft(); }, {52.0F, 52.0F});
    Node& right = button(screen, L::SCROLL_RIGHT, {535.0F, 90.0F}, S::ARROW, "",
                         [&selector] { selector.onScrollRight(); }, {52.0F, 52.0F});
    right.setScale({-1.0F, 1.0F});  // the left arrow, mirrored

    selector.mLogoutBtn = &button(screen, L::FB_LOGIN, {60.0F, -110.0F}, S::BUTTON_BLUE, "Login",
                                  [&selector] { selector.onLoginToFB(); });
    button(screen, L::PROFILE_DONE, {340.0F, -110.0F}, S::BUTTON_GREEN, "CONTINUE",
           [&selector] { selector.onContinue(); });
    label(screen, "Hint", {0.0F, -250.0F}, "Your picture and name show at the table.", 18.0F, false,
          700.0F)
        .node()
        .setColor(PANEL_TEXT);
    screen.setActive(false);
}

// The login's code and link, and the redirect check's busy mark and dialog.
void buildServiceDialogs(Node& root, TitleScene& title) {
    Node& holder = child(root, L::LOGIN_DIALOG);
    LoginDialog& login = holder.addComponent<LoginDialog>();
    Node& panel = dialog(holder, L::LOGIN_PANEL, S::PANEL, PANEL_SIZE, "LOG IN");
    Node& inner = dlgOf(panel);
    login.mPanel = &panel;
    login.mStatus = &label(inner, "Status", {0.0F, 110.0F}, "", 21.0F, false, 580.0F);
    login.mStatus->node().setColor(PANEL_TEXT);
    login.mLink = &label(inner, L::LOGIN_LINK, {0.0F, 72.0F}, "", 24.0F, true, 600.0F);
    login.mLink->node().setColor({1.0F, 0.86F, 0.35F, 1.0F});
    login.mExpiry = &label(inner, "Expiry", {0.0F, 34.0F}, "", 18.0F, false, 600.0F);
    login.mExpiry->node().setColor(PANEL_TEXT);
    login.mMessage = &label(inner, "Message", {0.0F, 20.0F}, "", 26.0F, false, 580.0F);
    login.mMessage->node().setColor(PANEL_TEXT);
    Node& plate = picture(inner, "CodePlate", {0.0F, -30.0F}, {340.0F, 76.0F}, S::FIELD);
    login.mCodePlate = &plate;
    login.mCode = &label(plate, L::LOGIN_CODE, {}, "", 44.0F, true, 320.0F);
    login.mCode->node().setColor(FIELD_TEXT);
    login.mCopyButton = &button(inner, L::LOGIN_COPY, {-140.0F, -130.0F}, S::BUTTON_BLUE,
                                "COPY LINK", [&login] { login.onCopyLink(); });
    Node& cancel = button(inner, L::LOGIN_CANCEL, {140.0F, -130.0F}, S::BUTTON_RED, "CANCEL",
                          [&login] { login.onCancel(); });
    login.mCancelButton = &cancel;
    login.mCancelCaption = cancel.find("Text")->getComponent<Text>();
    title.mLoginDialog = &login;

    Node& redirectNode = child(root, L::REDIRECT);
    GameRedirectSystem& redirect = redirectNode.addComponent<GameRedirectSystem>();
    Node& busy = picture(root, L::REDIRECT_LOADER, {590.0F, -300.0F}, {48.0F, 48.0F}, S::LOADER);
    busy.addComponent<LoadingAnimator>();
    redirect.loader = &busy;
    Node& moved = dialog(root, L::REDIRECT_DIALOG, S::PANEL, PANEL_SIZE, "UPDATE");
    redirect.dialog = &moved;
    redirect.dialogMessageText =
        &label(dlgOf(moved), L::REDIRECT_MESSAGE, {0.0F, 40.0F}, "", 22.0F, false, 560.0F);
    redirect.dialogMessageText->node().setSize({560.0F, 180.0F});
    redirect.dialogMessageText->node().setColor(PANEL_TEXT);
    redirect.downloadButton =
        &button(dlgOf(moved), L::REDIRECT_NOW, {-140.0F, -130.0F}, S::BUTTON_GREEN, "DOWNLOAD",
                [&redirect] { redirect.DownloadNow(); });
    redirect.downloadLaterButton =
        &button(dlgOf(moved), L::REDIRECT_LATER, {140.0F, -130.0F}, S::BUTTON_GREY, "LATER",
                [&redirect] { redirect.DownloadLater(); });
    title.mGameRedirectSystem = &redirect;
}

// First launch: pick a picture before the first game.
void buildAvatarDialog(Node& root, TitleScene& title) {
    Node& profile = dialog(root, L::PROFILE_DIALOG, S::PANEL, PANEL_SIZE, "CHOOSE AN AVATAR");
    for (std::int32_t n = 1; n <= L::NUM_OF_AVATARS; ++n) {
        const std::int32_t column = (n - 1) % 6;
        const std::int32_t row = (n - 1) / 6;
        button(dlgOf(profile), L::numbered(L::AVATAR_CHOICE, n),
               {-240.0F + 96.0F * static_cast<float>(column),
                50.0F - 110.0F * static_cast<float>(row)},
               avatarSprite(n), "", [&title, n] { title.onProfileSelected(std::to_string(n)); },
               {84.0F, 84.0F});
    }
    label(dlgOf(profile), "Caption", {0.0F, -135.0F}, "You can change it later on your badge.",
          19.0F, false, 560.0F)
        .node()
        .setColor(PANEL_TEXT);
    title.mProfileDlg = &profile;
}

// How many at the table: three exclusive toggles and the start button.
void buildPlayersDialog(Node& root, TitleScene& title) {
    Node& players = dialog(root, L::SELECT_PLAYERS_DIALOG, S::PANEL, PANEL_SIZE, "PLAYERS");
    label(dlgOf(players), "Caption", {0.0F, 105.0F}, "How many at the table?", 22.0F, false, 560.0F)
        .node()
        .setColor(PANEL_TEXT);
    for (std::int32_t n = 2; n <= 4; ++n) {
        Node& node = child(dlgOf(players), L::numbered(L::PLAYERS_TOGGLE, n),
                           {-160.0F + 160.0F * static_cast<float>(n - 2), 10.0F}, {130.0F, 130.0F});
        Toggle& toggle = node.addComponent<Toggle>(std::to_string(n), n == 4);
        node.addComponent<ButtonTap>();
        picture(node, "bg", {}, {130.0F, 130.0F}, S::AVATAR_SELECT);
        picture(node, "Disc", {}, {104.0F, 104.0F}, S::AVATAR_RING);
        label(node, "Number", {0.0F, 10.0F}, std::to_string(n), 46.0F, true, 100.0F)
            .node()
            .setColor(PANEL_TEXT);
        label(node, "Caption", {0.0F, -28.0F}, "players", 15.0F, false, 100.0F)
            .node()
            .setColor(PANEL_TEXT);
        toggle.setGroup(&title.mPlayerToggleGroup);
        toggle.onValueChanged.add(
            [&title](Toggle& changed) { title.onToggleValueChanged(changed); });
        title.mSelectPlayerToggles[static_cast<std::size_t>(n - 2)] = &toggle;
    }
    button(dlgOf(players), L::PLAYERS_PLAY, {0.0F, -130.0F}, S::BUTTON_GREEN, "PLAY",
           [&title] { title.onNumOfPlayerSelcted(); });
    title.mSelectPlayersDlg = &players;
}

// Play with friends: create a room or join one by its code.
void buildFriendsDialogs(Node& root, TitleScene& title) {
    Node& friends = dialog(root, L::PRIVATE_ROOM_DIALOG, S::PANEL, PANEL_SIZE, "PLAY WITH FRIENDS");
    label(dlgOf(friends), "Caption", {0.0F, 60.0F}, "Create a room and share its code,", 22.0F,
          false, 560.0F)
        .node()
        .setColor(PANEL_TEXT);
    label(dlgOf(friends), "Caption2", {0.0F, 25.0F}, "or join a friend's room.", 22.0F, false,
          560.0F)
        .node()
        .setColor(PANEL_TEXT);
    button(dlgOf(friends), L::CREATE_ROOM, {-140.0F, -80.0F}, S::BUTTON_GREEN, "CREATE",
           [&title] { title.onCreatePrivateRoom(); });
    button(dlgOf(friends), L::JOIN_ROOM, {140.0F, -80.0F}, S::BUTTON_BLUE, "JOIN",
           [&title] { title.onShowJoinRoomDlg(); });
    button(dlgOf(friends), L::PRIVATE_ROOM_CLOSE, {290.0F, 170.0F}, S::CLOSE, "",
           [&title] { title.hideCreateRoomDlg(); }, {52.0F, 52.0F});
    title.mRoomMatchNote =
        &label(dlgOf(friends), L::ROOM_MATCH_NOTE, {0.0F, -150.0F}, "", 18.0F, false, 560.0F);
    title.mRoomMatchNote->node().setColor({PANEL_TEXT.r, PANEL_TEXT.g, PANEL_TEXT.b, 0.8F});
    title.mPrivateRoomDlg = &friends;

    Node& join = dialog(root, L::JOIN_DIALOG, S::SMALL_PANEL, SMALL_PANEL_SIZE, "ROOM CODE");
    TextField& code =
        TextField::build(dlgOf(join), std::string(L::ROOM_CODE_FIELD), {300.0F, 64.0F}, 34.0F);
    code.node().setPosition({0.0F, 15.0F});
    code.node().addComponent<Image>(std::string(S::FIELD));
    code.setTextColor(FIELD_TEXT);
    code.setCharacterLimit(L::ROOM_CODE_LENGTH);
    code.setPlaceholder("5 characters");
    title.mRoomCodeField = &code;
    button(dlgOf(join), L::JOIN_CONFIRM, {0.0F, -85.0F}, S::BUTTON_GREEN, "JOIN",
           [&title, &code] { title.onJoinPrivateRoom(code.text()); });
    button(dlgOf(join), L::JOIN_CLOSE, {210.0F, 110.0F}, S::CLOSE, "",
           [&title] { title.onCloseJoinRoomDlg(); }, {52.0F, 52.0F});
    title.mPrivateRoomJoinDlg = &join;
}

// No connection, and the way out of the game.
void buildNoticeDialogs(Node& root, TitleScene& title) {
    Node& offline =
        dialog(root, L::NO_INTERNET_DIALOG, S::SMALL_PANEL, SMALL_PANEL_SIZE, "NO INTERNET");
    label(dlgOf(offline), "Caption", {0.0F, 20.0F}, "Check your connection and try again.", 20.0F,
          false, 440.0F)
        .node()
        .setColor(PANEL_TEXT);
    button(dlgOf(offline), L::NO_INTERNET_OK, {0.0F, -80.0F}, S::BUTTON_GREEN, "OK",
           [&title] { title.onHideNoInternetDlg(); });
    title.mNoInternetDlg = &offline;

    Node& quit = dialog(root, L::QUIT_DIALOG, S::SMALL_PANEL, SMALL_PANEL_SIZE, "QUIT");
    label(dlgOf(quit), "Caption", {0.0F, 25.0F}, "Leave the game?", 24.0F, false, 440.0F)
        .node()
        .setColor(PANEL_TEXT);
    button(dlgOf(quit), L::QUIT_YES, {-110.0F, -80.0F}, S::BUTTON_RED, "YES",
           [&title] { title.onQuitYES(); }, {190.0F, 70.0F});
    button(dlgOf(quit), L::QUIT_NO, {110.0F, -80.0F}, S::BUTTON_GREEN, "NO",
           [&title] { title.hideQuitDlg(); }, {190.0F, 70.0F});
    title.mQuitDlg = &quit;
}

// Shown in the title's last frame while a table is on its way.
void buildLoadingShade(Node& root, TitleScene& title) {
    Node& loading = picture(root, L::LOADING, {}, Canvas::SIZE, S::SHADE);
    loading.setColor(SHADE_TINT);
    loading.setInteractive(true);
    picture(loading, "Spinner", {0.0F, 30.0F}, {64.0F, 64.0F}, S::LOADER)
        .addComponent<LoadingAnimator>();
    label(loading, "Caption", {0.0F, -30.0F}, "Loading...", 24.0F, true, 300.0F);
    loading.setActive(false);
    title.mLoading = &loading;
}

void buildDialogs(Node& root, TitleScene& title) {
    buildAvatarDialog(root, title);
    buildPlayersDialog(root, title);
    buildFriendsDialogs(root, title);
    buildNoticeDialogs(root, title);
    buildServiceDialogs(root, title);
    buildLoadingShade(root, title);
}

}  // namespace

// Joins name and number with no separator or padding, so a base "Item" with 3 gives "Item3". Nodes
// named this way must be looked up through the same function.
std::string TitleLayout::numbered(std::string_view base, std::int32_t number) {
    return std::string(base).append(std::to_string(number));
}

void buildTitleScene(Node& root, TableSceneFor tableSceneFor) {
    // The stored preferences' first-launch set-up runs before anything reads them.
    child(root, L::PREFERENCES).addComponent<PreferenceManager>();
    SoundManager::addTo(root);
    FBManager::addTo(root);
    addWebClient(root);
    AdHelper::addTo(root);

    picture(root, L::BACKGROUND, {}, Canvas::SIZE, S::BACKGROUND);
    Node& controller = child(root, L::CONTROLLER);
    TitleScene& title = controller.addComponent<TitleScene>();
    title.mTableSceneFor = std::move(tableSceneFor);
    buildTitleScreen(root, title);
    buildProfileScreen(root, title);
    buildDialogs(root, title);
    TitleProgress::build(*title.mTitleLayout, *title.mProfileLayout);
}

void registerFrontendScenes(App& app, TableSceneFor tableSceneFor) {
    app.scenes().add(std::string(TitleLayout::SCENE),
                     [tableSceneFor = std::move(tableSceneFor)](Node& root) {
                         buildTitleScene(root, tableSceneFor);
                     });
    registerReplaysScene(app);
}

}  // namespace kaz
