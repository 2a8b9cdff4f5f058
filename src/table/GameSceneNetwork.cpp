// The networked table: other players' profiles, departures during a round, and the
// dialogs of private rooms, failed joins, lost connections and departures.
#include <string>
#include <string_view>

#include "platform/App.h"
#include "platform/Node.h"
#include "platform/RichText.h"
#include "platform/Widgets.h"
#include "platform/mp/MultiplayerClient.h"
#include "platform/os/ShareSheet.h"
#include "platform/widgets/Dialog.h"
#include "services/FBManager.h"
#include "session/Messages.h"
#include "session/PhotonManager.h"
#include "table/GameScene.h"
#include "table/TableLayout.h"
#include "table/TableSprites.h"

namespace kaz {

namespace {

constexpr float NETWORK_DLG_TIME = 0.3F;
constexpr float PLAYER_LEFT_MARK_TIME = 0.3F;

void setDialogText(Node* dialog, std::string_view name, std::string text) {
    if (dialog == nullptr) {
        return;
    }
    if (Node* node = dialog->findDeep(name)) {
        if (auto* label = node->getComponent<Text>()) {
            label->setText(std::move(text));
        }
    }
}

}  // namespace

// --- Profiles ------------------------------------------------------------------------

void GameScene::updateProfileInfo(std::int32_t playerID, std::int32_t localPicID,
                                  const std::string& name, const std::string& url) {
    Player* player = playerById(playerID);
    if (player == nullptr) {
        return;  // not seated at this table
    }
    const std::int32_t seat = player->mSeatID;
    if (url.empty()) {
        app().log("localPicID: ", localPicID, " player.mID: ", player->mID);
        // Only a numbered avatar is a picture; any other number leaves the seat's own.
        if (localPicID >= 1 && localPicID <= AVATAR_COUNT) {
            const std::string picture = TableSprites::avatar(localPicID);
            setProfilePicture(seat, picture);
            player->mProfileTexture = picture;
        }
    } else {
        // Only a picture of the Graph host is fetched: a link from another device never
        // sends this device to an address of that device's choosing. Until the picture
        // comes the seat keeps the avatar it has.
        player->mProfileUrl = url;
        FBManager* facebook = FBManager::instance(app());
        Node* frame = seat >= 0 && seat < MAX_SEATS
                          ? view.profileImages[static_cast<std::size_t>(seat)]
                          : nullptr;
        if (facebook != nullptr && frame != nullptr && facebook->isGraphPictureUrl(url)) {
            const std::int32_t id = player->mID;
            facebook->loadUserProfilePic(*frame, url, [this, id](const std::string& picture) {
                if (Player* seated = playerById(id)) {
                    seated->mProfileTexture = picture;
                    seated->mIsFbProfile = true;
                }
            });
        } else {
            app().log("profile picture link of player ", player->mID,
                      " not loaded: not on the Graph host");
        }
    }
    // The name comes from another device: kept as it came, and shown as it is (the seat's
    // label never reads a name as markup).
    player->mName = name;
    setProfileName(seat, name);
    if (seat >= 0) {
        const auto index = static_cast<std::size_t>(seat);
        if (index < mPlayerNames.size()) {
            mPlayerNames[index] = name;
        }
        auto& names = Constants::of(app()).mNames;
        if (index < names.size()) {
            names[index] = name;
        }
    }
}

// --- Departures ----------------------------------------------------------------------

void GameScene::onPlayerDisconnected(std::int32_t playerID) {
    if (round.match.has_value()) {
        round.match->leave(playerID);  // also between rounds: it plays no more of the match
    }
    if (round.over) {
        return;
    }
    Player* leaver = playerById(playerID);
    if (leaver == nullptr) {
        return;
    }
    // A leaver stays seated but no longer takes part, whatever the size of the table.
    leaver->mIsActive = false;
    onPlayerAway(playerID, false);
    if (round.seats.size() == 2) {
        round.gameEnded = true;
        showPlayerLeftDlg("Oops! Opponent has left the game!");
        return;
    }
    const std::int32_t disconIndex = leaver->mSeatID;
    if (getActivePlayersCount() < 2) {
        round.gameEnded = true;
        showPlayerLeftDlg("Oops! All players have left the game!!");
    } else {
        showPlayerLeft(disconIndex);
    }
    App& app = this->app();
    app.log("disconIndex: ", disconIndex);

    if (disconIndex == round.turn) {
        // The turn was the leaver's: a colour it still had to choose becomes red. Its card
        // lands first if it is still on its way here (the card, its colour and the leave
        // heard together), so every device asks the same of it.
        landNow();
        if (Constants::isWild(round.lastAction)) {
            round.color = CARD_COLORS::COLOR_RED;
            updateBgColor(CARD_COLORS::COLOR_RED);
            hideColorPicker();
        }
        stopTimer(disconIndex);
        if (mPhotonMgr != nullptr && mPhotonMgr->isMasterClient()) {
            mPhotonMgr->setTurn(round.lastAction);
        }
        return;
    }
    app.log("mCurPlayerIndex: ", round.turn);
    if (mPhotonMgr == nullptr) {
        return;
    }
    if (round.turn == 0 && round.ownMoveDone) {
        // A wild card's colour is still to be chosen here; the choice moves the turn on.
        if (!Constants::isWild(round.lastAction)) {
            mPhotonMgr->askMasterToSetTurn(round.lastAction);
        }
        return;
    }
    PhotonManager& session = *mPhotonMgr;
    app.log("New: ", session.mNewCardAck);
    app.log("Acks: ", session.mTurnOverAck);
    app.log("Fakes: ", session.numOfFakePlayers);
    app.log("acks: ", session.mTurnOverAck + session.numOfFakePlayers,
            " active: ", session.mNumOfActivePlayers);
    // The leaver may have been the last acknowledgement the turn waited for.
    const std::int32_t awaited = session.mTurnOverAck > 0
                                     ? session.mTurnOverAck + session.numOfFakePlayers
                                     : session.mNewCardAck + session.numOfFakePlayers;
    if (awaited == session.mNumOfActivePlayers) {
        session.askMasterToSetTurn(round.lastAction);
    }
}

std::int32_t GameScene::getActivePlayersCount() const {
    std::int32_t count = 0;
    for (const Player* player : round.seats) {
        count += player->mIsActive ? 1 : 0;
    }
    return count;
}

void GameScene::onPlayerAway(std::int32_t playerID, bool away) {
    const Player* player = playerById(playerID);
    if (player == nullptr || player->mSeatID < 0 || player->mSeatID >= MAX_SEATS) {
        return;
    }
    const auto seat = static_cast<std::size_t>(player->mSeatID);
    Node* mark = view.reconnectingMarks[seat];
    if (mark == nullptr || mark->activeSelf() == away) {
        return;
    }
    app().tweens().cancel(*mark);
    mark->setActive(away);
    if (away) {
        mark->setScale(0.0F);
        app().tweens().scale(*mark, {1.0F, 1.0F}, PLAYER_LEFT_MARK_TIME).owner(*this);
    }
    // The avatar dims while its device is away.
    if (Node* frame = view.profileImages[seat]) {
        const Color tint{1.0F, 1.0F, 1.0F, away ? 0.5F : 1.0F};
        frame->setColor(tint);
        if (Node* picture = frame->find("Image")) {
            picture->setColor(tint);
        }
    }
}

void GameScene::showPlayerLeft(std::int32_t seatId) {
    if (seatId < 0 || seatId >= MAX_SEATS) {
        return;
    }
    Node* mark = view.playerLeftMarks[static_cast<std::size_t>(seatId)];
    if (mark == nullptr) {
        return;
    }
    mark->setActive(true);
    mark->setScale(0.0F);
    app().tweens().cancel(*mark);
    app().tweens().scale(*mark, {1.0F, 1.0F}, PLAYER_LEFT_MARK_TIME).owner(*this);
}

void GameScene::showPlayerLeftDlg(const std::string& message) {
    setDialogText(view.playerLeftDialog, TableLayout::PLAYER_LEFT_MESSAGE, message);
    Dialog::show(*this, view.playerLeftDialog, NETWORK_DLG_TIME);
}

void GameScene::onFindNewPlayer() {
    if (view.playerLeftDialog == nullptr || !view.playerLeftDialog->activeSelf()) {
        return;
    }
    Dialog::hide(*this, view.playerLeftDialog, NETWORK_DLG_TIME, [this] {
        if (mPhotonMgr != nullptr) {
            mPhotonMgr->disconnect();
        }
        // The scene starts a new search with the same mode and number of seats.
        app().loadScene(TableLayout::sceneFor(Constants::of(app()).NUM_OF_PLAYERS));
    });
}

// --- The private room's code ------------------------------------------------------------

void GameScene::onPrivateRoomCreated(const std::string& roomCode) {
    mRoomCode = roomCode;
    // The room exists: the status pill tells what comes next, not the creation.
    showWaitingForPlayers();
    showPrivateRoomShareDlg();
}

void GameScene::showWaitingForPlayers() {
    if (view.notificationText != nullptr) {
        view.notificationText->setText(Constants::of(app()).NUM_OF_PLAYERS == 2
                                           ? "Waiting for other player..."
                                           : "Waiting for other players...");
    }
}

void GameScene::showPrivateRoomShareDlg() {
    setDialogText(view.shareDialog, TableLayout::SHARE_CODE,
                  "Room Code: " + escapeMarkup(mRoomCode));
    const std::string link = privateRoomLink();
    setDialogText(view.shareDialog, TableLayout::SHARE_LINK, escapeMarkup(link));
    if (view.shareDialog != nullptr) {
        for (const std::string_view name :
             {TableLayout::SHARE_LINK, TableLayout::SHARE_COPY_LINK}) {
            if (Node* node = view.shareDialog->findDeep(name)) {
                node->setActive(!link.empty());
            }
        }
    }
    setDialogText(view.shareDialog, TableLayout::SHARE_STATUS, "");
    Dialog::show(*this, view.shareDialog, NETWORK_DLG_TIME);
}

std::string GameScene::privateRoomLink() const {
    const std::string& page = app().global<MultiplayerService>().pageUrl;
    if (page.empty() || mRoomCode.empty()) {
        return {};
    }
    return page + "#join=" + mRoomCode;
}

void GameScene::hidePrivateRoomShareDlg() {
    if (view.shareDialog == nullptr || !view.shareDialog->activeSelf()) {
        return;
    }
    Dialog::hide(*this, view.shareDialog, NETWORK_DLG_TIME, [this] { showWaitingForPlayers(); });
}

void GameScene::hidePrivateRoomShareDlgEx() {
    if (view.shareDialog != nullptr && view.shareDialog->activeSelf()) {
        Dialog::hide(*this, view.shareDialog, NETWORK_DLG_TIME);
    }
}

std::string GameScene::invitationText(const std::string& roomCode) const {
    const std::string storeLink = storeDetailsUrl + "?id=" + packageName + "&hl=en";
    std::string text = "I want to play " + appName + " with you!";
    text += "\n\nInstall \nAndroid App: " + storeLink;
    text += "\n\nAfter installation, tap on \"Play With Friends\" and select \"Join Room\"";
    text += " and enter the Room Code \"" + roomCode + "\"\n\n\nEnjoy!";
    return text;
}

void GameScene::sharePrivateRoom() {
    ShareRequest request;
    request.subject = "Invitation to play " + appName;
    request.chooserTitle = "Share Room Code";
    request.text = invitationText(mRoomCode);
    shareFromDialog(request, {"Invitation copied to the clipboard", "Invitation sent",
                              "Could not share the invitation"});
}

void GameScene::copyPrivateRoomLink() {
    ShareRequest request;
    request.subject = "Invitation to play " + appName;
    request.chooserTitle = "Share the room's link";
    request.text = privateRoomLink();
    if (!request.text.empty()) {
        shareFromDialog(request,
                        {"Link copied to the clipboard", "Link sent", "Could not copy the link"});
    }
}

void GameScene::shareFromDialog(const ShareRequest& request, const ShareWords& words) {
    std::string status;
    switch (app().global<ShareSheet>().share(request)) {
        case ShareOutcome::Copied:
            status = words.copied;
            break;
        case ShareOutcome::Shared:
            status = words.sent;
            break;
        case ShareOutcome::Unavailable:
        case ShareOutcome::Failed:
            status = words.failed;
            break;
    }
    setDialogText(view.shareDialog, TableLayout::SHARE_STATUS, status);
}

// --- Other dialogs and the forced end ---------------------------------------------------

void GameScene::onJoinPrivateRoomFalied() {
    Dialog::show(*this, view.joinFailedDialog, NETWORK_DLG_TIME);
}

void GameScene::onConnectionLost() {
    if (round.over) {
        return;
    }
    round.gameEnded = true;
    Dialog::show(*this, view.connectionLostDialog, NETWORK_DLG_TIME);
}

void GameScene::onForceEndGame() {
    // Only the device that decides the result ends a round, and a round ends once.
    const bool decides =
        mPhotonMgr != nullptr ? mPhotonMgr->isMasterClient() : Constants::of(app()).PLAY_LOCAL;
    if (round.over || !decides) {
        return;
    }
    round.gameEnded = true;
    onGameOver();
}

}  // namespace kaz
