#include "frontend/TitleScene.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cards/Constants.h"
#include "data/PreferenceManager.h"
#include "frontend/LoginDialog.h"
#include "frontend/ProfileSelector.h"
#include "frontend/SoundManager.h"
#include "frontend/SoundToggle.h"
#include "frontend/TitleLayout.h"
#include "frontend/TitleProgress.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/RichText.h"
#include "platform/Tween.h"
#include "platform/Widgets.h"
#include "platform/mp/MultiplayerClient.h"
#include "platform/widgets/Dialog.h"
#include "platform/widgets/TextField.h"
#include "services/FBManager.h"
#include "services/GameRedirectSystem.h"
#include "services/Reachability.h"

namespace kaz {

namespace {

// Avatar 3 gives "avatars/3". The id goes in as it is, with no range check here.
std::string avatarSprite(std::int32_t id) {
    return std::string(TitleSprites::AVATAR_PREFIX).append(std::to_string(id));
}

// The round-or-match choice in the order it goes round: a single round, then a match to
// each target the table offers.
constexpr std::array<std::int32_t, 4> MATCH_CHOICES{0, 200, 500, 1000};

// Characters, not bytes: UTF-8 continuation bytes do not count.
std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) {
        // The top two bits of a continuation byte are 10, so the mask leaves 0x80 for it and
        // something else for a byte that starts a character. "é" is the bytes C3 A9: C3 masks to
        // C0 and counts, A9 masks to 80 and does not, giving one character.
        if ((static_cast<unsigned char>(c) & 0xC0U) != 0x80U) {
            ++count;
        }
    }
    return count;
}

}  // namespace

TitleScene::TitleScene(Node& node) : Component(node) {}

TitleScene::~TitleScene() = default;

bool TitleScene::isInternetAvailable(App& app) {
    return Reachability::of(app).isReachable();
}

// --- Life of the scene ---------------------------------------------------------------

void TitleScene::onEnable() {
    App& app = this->app();
    // The handlers capture `this`, so the subscriptions are kept in `mSubscriptions` and given up
    // in `onDisable`.
    mSubscriptions.push_back(
        SoundToggle::onToggleBg(app).subscribe([this](bool val) { onBgSoundStateChanged(val); }));
    mSubscriptions.push_back(
        FBManager::onFBLoginSuccess(app).subscribe([this] { onFBLoginSuccess(); }));
    mSubscriptions.push_back(
        FBManager::onFBLoginFailure(app).subscribe([this] { onFBLoginFailure(); }));
    mSubscriptions.push_back(
        FBManager::onFBLogoutSuccess(app).subscribe([this] { onFBLogoutSuccess1(); }));
    mSubscriptions.push_back(FBManager::onFBNameRecvd(app).subscribe(
        [this](const std::string& name) { onPlayerFBNameRecvd(name); }));
}

void TitleScene::onDisable() {
    // `onEnable` appends to this list each time it runs. Without the clear, a second enable would
    // leave two sets of handlers, and each event would be handled twice.
    mSubscriptions.clear();
}

void TitleScene::start() {
    App& app = this->app();
    if (mTitleImageAndroid != nullptr) {
        mTitleImageAndroid->setActive(true);
    }
    if (mTitleImageIos != nullptr) {
        mTitleImageIos->setActive(false);
    }

    if (Node* sound = app.findObject(SoundManager::OBJECT_NAME)) {
        mSoundMgr = sound->getComponent<SoundManager>();
    }
    if (PreferenceManager::isBgSoundEnabled(app)) {
        if (mSoundMgr != nullptr) {
            mSoundMgr->playBG(Music::TABLE);
        }
    } else {
        app.log("no sound");
    }

    if (Node* facebook = app.findObject(FBManager::OBJECT_NAME)) {
        mFacebookMgr = facebook->getComponent<FBManager>();
    }

    Constants& constants = Constants::of(app);
    constants.CREATE_PVT_ROOM = false;
    constants.PLAY_LOCAL = false;
    constants.PLAY_WITH_FRIENDS = false;
    constants.mNames = {"Harry", "Kate", "Shirley", "William"};

    // The number-of-players highlights follow their toggles from the start.
    for (Toggle* toggle : mSelectPlayerToggles) {
        if (toggle != nullptr) {
            onToggleValueChanged(*toggle);
        }
    }

    if (PreferenceManager::isProfileSet(app)) {
        showTitleScreen();
        refreshProfile();
        followJoinLink();
    } else {
        if (mTitleLayout != nullptr) {
            mTitleLayout->setActive(false);
        }
        if (mProfileLayout != nullptr) {
            mProfileLayout->setActive(true);
        }
        isShowingProfile = true;
        if (mProfileSelector != nullptr) {
            mProfileSelector->show();
        }
    }

    if (mPlayArrow != nullptr) {
        mPlayArrow->setActive(PreferenceManager::isFirstLaunch(app));
    }
    if (mMatchChoiceText != nullptr) {
        mMatchChoiceText->setText(matchChoiceCaption(constants.MATCH_TARGET));
    }
    constants.RESUME_MATCH = false;
    showResumeMatch();

    if (Version != nullptr) {
        Version->setText(std::string("Version ").append(app.version()));
    }
    if (mServerLine != nullptr) {
        // A store that cannot save says so on the same faint line, above the server.
        const MultiplayerService& service = app.global<MultiplayerService>();
        std::string server = service.description;
        if (!server.empty() && !service.lastFailure.empty()) {
            // The last online game could not reach it: the line says so until one does.
            server.append(" - not reached at the last try");
        }
        const std::string saving = PreferenceManager::savingProblem(app);
        std::string line = escapeMarkup(saving);
        line.append(!line.empty() && !server.empty() ? "\n" : "").append(escapeMarkup(server));
        mServerLine->setText(line);
        mServerLine->node().setActive(!line.empty());
    }
}

void TitleScene::update(float /*dt*/) {
    if (!app().input().wasPressed(Key::Back)) {
        return;
    }
    // The login dialog and the redirect dialog take the key first.
    if (mLoginDialog != nullptr && mLoginDialog->isShowing()) {
        mLoginDialog->onBack();
        return;
    }
    if (GameRedirectSystem::showingRedirectDilaog(app())) {
        if (mGameRedirectSystem != nullptr) {
            mGameRedirectSystem->CloseRedirectSystem();
        }
        return;
    }
    app().log("Show Redirect Dialog");
    onBackPressed();
}

void TitleScene::onBackPressed() {
    // The profile screen is tested before the dialogs. The badge is refreshed on the way out
    // because the profile may have been edited while the screen was open.
    if (isShowingProfile) {
        showTitleScreen();
        refreshProfile();
        isShowingProfile = false;
        return;
    }
    if (!mIsShowingDlg) {
        app().quit();
        return;
    }
    if (mSelectPlayersDlg != nullptr) {
        mSelectPlayersDlg->setActive(false);
    }
    // Cleared at once, not only in the callback given by `hideJoinRoomDlg`. It does not matter
    // which dialog was open: all of those closed here are told to hide.
    mIsShowingDlg = false;
    // The play modes that `play` revealed fold away with the dialogs.
    showPlayModes(false);
    hideCreateRoomDlg();
    hideJoinRoomDlg();
    hideQuitDlg();
}

// --- Play modes ----------------------------------------------------------------------

void TitleScene::play() {
    playTap();
    if (PreferenceManager::isFirstLaunch(app())) {
        if (!PreferenceManager::isProfileSet(app())) {
            showProfileDlg();
            return;
        }
        // The profile screen has had the avatar chosen already: the first play stores it
        // as the answer and goes on to the play modes without asking again.
        PreferenceManager::setIsFirstLaunch(app(), false);
        PreferenceManager::setPlayerAvatar(app(),
                                           std::to_string(PreferenceManager::profileID(app())));
        if (mPlayArrow != nullptr) {
            mPlayArrow->setActive(false);
        }
    }
    mIsShowingDlg = true;
    showPlayModes(true);
}

void TitleScene::onProfileSelected(const std::string& name) {
    playTap();
    PreferenceManager::setPlayerAvatar(app(), name);
    hideProfileDlg();
}

void TitleScene::onPlayLocal() {
    playTap();
    Constants& constants = Constants::of(app());
    constants.PLAY_LOCAL = true;
    constants.JOIN_PVT_ROOM = false;
    constants.PLAY_WITH_FRIENDS = false;
    constants.NUM_OF_PLAYERS = 4;
    loadTable(constants.NUM_OF_PLAYERS);
}

void TitleScene::onPlayMultiplayer() {
    playTap();
    if (!isInternetAvailable(app())) {
        showNoInternetDlg();
        return;
    }
    if (TitleProgress* shown = TitleProgress::instance(app());
        shown != nullptr && !shown->checkEntry(PlayMode::Random)) {
        return;
    }
    Constants::of(app()).PLAY_WITH_FRIENDS = false;
    showSelectPlayersDlg();
}

void TitleScene::onPlayWithFriends() {
    playTap();
    if (!isInternetAvailable(app())) {
        showNoInternetDlg();
        return;
    }
    if (TitleProgress* shown = TitleProgress::instance(app());
        shown != nullptr && !shown->checkEntry(PlayMode::Friends)) {
        return;
    }
    Constants::of(app()).PLAY_WITH_FRIENDS = true;
    showCreatePrivateRoomDlg();
}

void TitleScene::onCreatePrivateRoom() {
    playTap();
    Constants& constants = Constants::of(app());
    constants.CREATE_PVT_ROOM = true;
    constants.JOIN_PVT_ROOM = false;
    hideCreateRoomDlg();
    showSelectPlayersDlg();
}

void TitleScene::onShowJoinRoomDlg() {
    playTap();
    Constants& constants = Constants::of(app());
    constants.CREATE_PVT_ROOM = false;
    constants.JOIN_PVT_ROOM = true;
    if (mRoomCodeField != nullptr) {
        mRoomCodeField->setText({});
    }
    // One dialog at a time: the friends dialog makes way and comes back when the code
    // entry is closed.
    hideCreateRoomDlg();
    Dialog::show(*this, mPrivateRoomJoinDlg, DLG_SHOW_TIME, true);
    if (mRoomCodeField != nullptr) {
        mRoomCodeField->focus();
    }
}

void TitleScene::onJoinPrivateRoom(const std::string& text) {
    playTap();
    Constants& constants = Constants::of(app());
    constants.CREATE_PVT_ROOM = false;
    constants.JOIN_PVT_ROOM = true;
    if (characterCount(text) != TitleLayout::ROOM_CODE_LENGTH) {
        return;  // the dialog stays open
    }
    constants.PRIVATE_ROOM_CODE = text;
    // Codes are four characters and then the room's number of seats.
    const char seats = text.back();
    if (seats < '0' || seats > '9') {
        return;
    }
    constants.NUM_OF_PLAYERS = seats - '0';
    loadTable(constants.NUM_OF_PLAYERS);
}

void TitleScene::onNumOfPlayerSelcted() {
    playTap();
    Toggle* selected = nullptr;
    for (Toggle* toggle : mSelectPlayerToggles) {
        if (toggle != nullptr && toggle->isOn()) {
            selected = toggle;
            break;
        }
    }
    if (selected == nullptr) {
        return;  // no choice made: nothing to start
    }
    // The tag is scene data ("2", "3" or "4"); anything else would start no table.
    std::int32_t players = 0;
    for (const char c : selected->tag()) {
        // The bound is tested before the multiplication, so `players` cannot pass 100 * 10 + 9 =
        // 1009 and a long run of digits cannot overflow. An empty tag skips the loop, leaves 0 and
        // is turned away by the range check below.
        if (c < '0' || c > '9' || players > 100) {
            return;
        }
        players = players * 10 + (c - '0');
    }
    if (players < 2 || players > 4) {
        return;
    }
    Constants& constants = Constants::of(app());
    constants.PLAY_LOCAL = false;
    constants.JOIN_PVT_ROOM = false;
    constants.NUM_OF_PLAYERS = players;
    loadTable(players);
}

std::string TitleScene::matchChoiceCaption(std::int32_t target) {
    return target > 0 ? "MATCH TO " + std::to_string(target) : std::string("SINGLE ROUND");
}

void TitleScene::onMatchChoice() {
    playTap();
    Constants& constants = Constants::of(app());
    const auto* at = std::find(MATCH_CHOICES.begin(), MATCH_CHOICES.end(), constants.MATCH_TARGET);
    const std::size_t next =
        at == MATCH_CHOICES.end()
            ? 0
            : (static_cast<std::size_t>(at - MATCH_CHOICES.begin()) + 1) % MATCH_CHOICES.size();
    constants.MATCH_TARGET = MATCH_CHOICES.at(next);
    if (mMatchChoiceText != nullptr) {
        mMatchChoiceText->setText(matchChoiceCaption(constants.MATCH_TARGET));
    }
}

void TitleScene::showResumeMatch() {
    if (mResumeMatch == nullptr) {
        return;
    }
    // The store holds the target, the rounds played and then each seat's standing; the
    // table reads the rest when it takes the match up.
    const std::vector<std::int32_t> kept =
        PreferenceManager::savedNumbers(PreferenceManager::savedMatch(app()));
    const bool shown = kept.size() > 2 && kept[0] > 0 && kept[1] >= 0;
    if (shown && mResumeMatchNote != nullptr) {
        mResumeMatchNote->setText("Match to " + std::to_string(kept[0]) +
                                  " against the computer, " + std::to_string(kept[1]) +
                                  (kept[1] == 1 ? " round played" : " rounds played"));
    }
    const bool modesShown = mPlayModes != nullptr && mPlayModes->activeSelf();
    mResumeMatch->setActive(shown && !modesShown);
}

void TitleScene::onResumeMatch() {
    playTap();
    Constants& constants = Constants::of(app());
    constants.PLAY_LOCAL = true;
    constants.JOIN_PVT_ROOM = false;
    constants.CREATE_PVT_ROOM = false;
    constants.PLAY_WITH_FRIENDS = false;
    constants.NUM_OF_PLAYERS = 4;
    constants.RESUME_MATCH = true;
    loadTable(constants.NUM_OF_PLAYERS);
}

void TitleScene::onAbandonMatch() {
    playTap();
    PreferenceManager::setSavedMatch(app(), "");
    showResumeMatch();
}

void TitleScene::onToggleValueChanged(Toggle& toggle) {
    // A toggle without a "bg" child simply has no highlight to switch.
    if (Node* highlight = toggle.node().find("bg")) {
        highlight->setActive(toggle.isOn());
    }
}

void TitleScene::showPlayModes(bool show) {
    if (mPlayButton != nullptr) {
        mPlayButton->setActive(!show);
    }
    if (mPlayModes == nullptr) {
        return;
    }
    mPlayModes->setActive(show);
    showResumeMatch();
    app().tweens().cancel(*mPlayModes);
    if (show) {
        // The modes grow out of the play button.
        mPlayModes->setScale(PLAY_MODES_START_SCALE);
        app()
            .tweens()
            .scale(*mPlayModes, {1.0F, 1.0F}, PLAY_MODES_TIME)
            .ease(Ease::OutBack)
            .owner(*this);
    } else {
        mPlayModes->setScale(1.0F);
    }
}

void TitleScene::loadTable(std::int32_t seats) {
    // With no `mTableSceneFor` set, the name stays empty. When `loadScene` reports failure, the
    // name is logged and the loading node is hidden, so the title does not look as if a table were
    // on its way.
    const std::string scene = mTableSceneFor ? mTableSceneFor(seats) : std::string();
    const bool known = app().loadScene(scene);
    if (!known) {
        app().log("no scene ", scene);
    }
    if (mLoading != nullptr) {
        // Drawn in this frame, before the table replaces the title.
        mLoading->setActive(known);
    }
}

// --- Dialogs -------------------------------------------------------------------------

void TitleScene::showSelectPlayersDlg() {
    mIsShowingDlg = true;
    Dialog::show(*this, mSelectPlayersDlg, PLAYERS_DLG_SHOW_TIME, true);
}

void TitleScene::showNoInternetDlg() {
    Dialog::show(*this, mNoInternetDlg, DLG_SHOW_TIME, true);
    mIsShowingDlg = true;
}

void TitleScene::onHideNoInternetDlg() {
    playTap();
    Dialog::hide(*this, mNoInternetDlg, DLG_HIDE_TIME, [this] { mIsShowingDlg = false; });
}

void TitleScene::showCreatePrivateRoomDlg() {
    if (mRoomMatchNote != nullptr) {
        const std::int32_t target = Constants::of(app()).MATCH_TARGET;
        mRoomMatchNote->setText(target > 0 ? "A room you create plays a match to " +
                                                 std::to_string(target) + "."
                                           : std::string("A room you create plays single rounds."));
    }
    Dialog::show(*this, mPrivateRoomDlg, DLG_SHOW_TIME, true);
    mIsShowingDlg = true;
}

void TitleScene::hideCreateRoomDlg() {
    // No callback is passed, so `mIsShowingDlg` stays as it is. `onCreatePrivateRoom` opens the
    // number-of-players dialog right after this, and a late reset would make Back quit with that
    // dialog open.
    Dialog::hide(*this, mPrivateRoomDlg, DLG_HIDE_TIME, {});
}

void TitleScene::hideJoinRoomDlg() {
    // Editing is ended first, so the field does not keep the focus while its dialog goes away.
    if (mRoomCodeField != nullptr && mRoomCodeField->isFocused()) {
        mRoomCodeField->endEdit();
    }
    Dialog::hide(*this, mPrivateRoomJoinDlg, DLG_HIDE_TIME, [this] { mIsShowingDlg = false; });
}

void TitleScene::onCloseJoinRoomDlg() {
    if (mRoomCodeField != nullptr && mRoomCodeField->isFocused()) {
        mRoomCodeField->endEdit();
    }
    Dialog::hide(*this, mPrivateRoomJoinDlg, DLG_HIDE_TIME, [this] { showCreatePrivateRoomDlg(); });
}

void TitleScene::showQuitDlg() {
    playTap();
    Dialog::show(*this, mQuitDlg, DLG_SHOW_TIME, true);
    mIsShowingDlg = true;  // so that the back key closes it
}

void TitleScene::hideQuitDlg() {
    Dialog::hide(*this, mQuitDlg, DLG_HIDE_TIME, {});
}

void TitleScene::onQuitYES() {
    app().quit();
}

void TitleScene::showProfileDlg() {
    if (!PreferenceManager::isFirstLaunch(app())) {
        return;
    }
    Dialog::show(*this, mProfileDlg, DLG_SHOW_TIME, true);
    // The flag is cleared as the dialog opens, not when an avatar is chosen, so this dialog is
    // offered once. The arrow goes with it, matching what `start` does from the same flag.
    PreferenceManager::setIsFirstLaunch(app(), false);
    if (mPlayArrow != nullptr) {
        mPlayArrow->setActive(false);
    }
}

void TitleScene::hideProfileDlg() {
    Dialog::hide(*this, mProfileDlg, PROFILE_DLG_HIDE_TIME, [this] {
        mIsShowingDlg = true;
        // The avatar chosen, the play modes come up as they do for a later play.
        showPlayModes(true);
    });
}

// --- Profile -------------------------------------------------------------------------

void TitleScene::showProfileScreen() {
    if (mProfileLayout != nullptr) {
        mProfileLayout->setActive(true);
    }
    if (mTitleLayout != nullptr) {
        mTitleLayout->setActive(false);
    }
}

void TitleScene::showTitleScreen() {
    if (mTitleLayout != nullptr) {
        mTitleLayout->setActive(true);
    }
    if (mProfileLayout != nullptr) {
        mProfileLayout->setActive(false);
    }
}

void TitleScene::onFBBtnTap() {
    playTap();
    isShowingProfile = false;
    if (!isInternetAvailable(app())) {
        showNoInternetDlg();
        return;
    }
    if (mFacebookMgr != nullptr) {
        mFacebookMgr->onFBBtnTap();
    }
}

void TitleScene::onProfilePicTap() {
    showProfileScreen();
    if (mProfileSelector != nullptr) {
        mProfileSelector->show();
    }
    isShowingProfile = true;
}

void TitleScene::onProfileEditComplete() {
    refreshProfile();
    isShowingProfile = false;
    followJoinLink();
}

std::string TitleScene::joinCodeOf(std::string_view linkOrCode) {
    constexpr std::string_view mark = "#join=";
    if (const auto at = linkOrCode.find(mark); at != std::string_view::npos) {
        linkOrCode.remove_prefix(at + mark.size());
        linkOrCode = linkOrCode.substr(0, linkOrCode.find('&'));
    }
    std::string code;
    for (const char c : linkOrCode) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            return {};
        }
        code += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return code.size() == TitleLayout::ROOM_CODE_LENGTH ? code : std::string();
}

void TitleScene::followJoinLink() {
    const std::string code = joinCodeOf(app().global<JoinLink>().code);
    app().global<JoinLink>().code.clear();
    if (code.empty()) {
        return;
    }
    app().log("title: joining the room of the link, ", code);
    if (!isInternetAvailable(app())) {
        showNoInternetDlg();
        return;
    }
    if (TitleProgress* shown = TitleProgress::instance(app());
        shown != nullptr && !shown->checkEntry(PlayMode::Friends)) {
        return;
    }
    Constants::of(app()).PLAY_WITH_FRIENDS = true;
    onJoinPrivateRoom(code);
}

void TitleScene::refreshProfile() {
    App& app = this->app();
    const bool loggedIn = mFacebookMgr != nullptr && mFacebookMgr->isLoggedIn();
    if (mFBButtonText != nullptr) {
        mFBButtonText->setText(loggedIn ? "LOG OUT" : "LOG IN");
    }
    // A picture the player picked locally wins over the login's picture. This path still lets
    // `updateProfile` ask for the login's name, because picture and name have separate changed
    // flags. Past this return `loggedIn` is true, which also means `mFacebookMgr` is not null.
    if (!loggedIn || PreferenceManager::isProfilePicChanged(app)) {
        updateProfile(PreferenceManager::profileID(app), {});
        return;
    }
    if (mProfileImage != nullptr) {
        mFacebookMgr->loadUserProfilePicEx(
            *mProfileImage, mFacebookMgr->userPictureUrl(FBManager::PROFILE_PICTURE_PATH));
    }
    mFacebookMgr->fetchPlayerName();
}

void TitleScene::updateProfile(std::int32_t avatarId, const std::string& name) {
    App& app = this->app();
    if (mProfileImage != nullptr) {
        mProfileImage->setSprite(avatarSprite(avatarId));
    }
    // An empty name means "show the stored one" and writes nothing. A name that is given is shown
    // and also stored.
    if (name.empty()) {
        if (mProfileName != nullptr) {
            mProfileName->setText(PreferenceManager::playerName(app));
        }
    } else {
        if (mProfileName != nullptr) {
            mProfileName->setText(name);
        }
        PreferenceManager::setPlayerName(app, name);
    }
    if (mFacebookMgr != nullptr && mFacebookMgr->isLoggedIn() &&
        !PreferenceManager::isProfileNameChanged(app)) {
        mFacebookMgr->fetchPlayerName();
    }
}

void TitleScene::onBgSoundStateChanged(bool val) {
    if (mSoundMgr != nullptr) {
        mSoundMgr->followMusicChoice(val);
    }
}

void TitleScene::onFBLoginSuccess() {
    // Both flags must be cleared before the refresh: `refreshProfile` reads the picture flag, and
    // `onPlayerFBNameRecvd` reads the name flag when the name arrives. A flag left set would keep
    // the local picture or name on the badge after the login.
    PreferenceManager::setIsProfilePicChanged(app(), false);
    PreferenceManager::setIsProfileNameChanged(app(), false);
    refreshProfile();
}

void TitleScene::onFBLoginFailure() {
    // A failed or cancelled login leaves the badge as it is.
}

void TitleScene::onFBLogoutSuccess1() {
    App& app = this->app();
    if (mProfileImage != nullptr) {
        mProfileImage->setSprite(avatarSprite(PreferenceManager::profileID(app)));
    }
    if (mProfileName != nullptr) {
        mProfileName->setText("Guest");
    }
    if (mFBButtonText != nullptr) {
        mFBButtonText->setText("LOG IN");
    }
    // Stored as well as shown, so a later `refreshProfile` reads "Guest" back. This replaces
    // whatever name was stored before; the avatar choice is kept.
    PreferenceManager::setPlayerName(app, "Guest");
}

void TitleScene::onPlayerFBNameRecvd(const std::string& name) {
    App& app = this->app();
    // The player's own edited name takes precedence: the login's name is dropped and the stored
    // one shown again.
    if (PreferenceManager::isProfileNameChanged(app)) {
        if (mProfileName != nullptr) {
            mProfileName->setText(PreferenceManager::playerName(app));
        }
        return;
    }
    if (mProfileName != nullptr) {
        mProfileName->setText(escapeMarkup(name));  // the login's name, shown as it is
    }
    // The name is stored as received; the escaping above is for display only.
    PreferenceManager::setPlayerName(app, name);
}

void TitleScene::playTap() {
    if (mSoundMgr != nullptr) {
        mSoundMgr->playSfx(Sfx::TAP);
    }
}

}  // namespace kaz
