// Seating: the members of a round put into seats with the device's own player at seat 0,
// their default pictures and names, and the round's card order applied to the draw pile.
#include <algorithm>
#include <map>
#include <string>

#include "cards/Shuffle.h"
#include "data/PreferenceManager.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/RichText.h"
#include "platform/Widgets.h"
#include "services/FBManager.h"
#include "services/Reachability.h"
#include "session/PhotonManager.h"
#include "table/ChatComp.h"
#include "table/GameScene.h"
#include "table/TableSprites.h"

namespace kaz {

void GameScene::updateJoinedPlayers(const std::vector<std::shared_ptr<RoomMember>>& players) {
    app().log("updateJoinedPlayers: ", players.size());
    if (!seatMembers(players)) {
        return;
    }
    takeUpMatch();
    mKAZ = KAZ();
    mKAZ.setPlayers(round.seats);
    if (view.notification != nullptr) {
        view.notification->setActive(false);
    }
    if (mIsResetForNewGame) {
        keepSeatPictures();
    } else {
        announceOwnProfile(showSeatPictures());
    }
    showScores();
    mIsResetForNewGame = false;
}

bool GameScene::seatMembers(const std::vector<std::shared_ptr<RoomMember>>& players) {
    // Totals belong to the participants for the life of the table, across re-seating.
    std::map<std::int32_t, std::int32_t> totals;
    for (const auto& record : mPlayerRecords) {
        totals[record->mID] = record->mTotalScore;
    }
    round.seats.clear();
    mPlayerRecords.clear();

    std::vector<std::shared_ptr<RoomMember>> members;
    for (const auto& member : players) {
        if (member != nullptr) {
            members.push_back(member);
        }
    }
    if (members.empty()) {
        return false;
    }
    // Seats follow increasing actor numbers from the local player on, wrapping round.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a->actorNumber < b->actorNumber; });
    std::size_t local = 0;
    const bool connected = mPhotonMgr != nullptr && mPhotonMgr->isConnected();
    if (connected) {
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (members[i]->isLocal) {
                local = i;
                break;
            }
        }
    } else {
        // The first member of the list as given: the person of a computer game.
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (members[i] == players.front()) {
                local = i;
                break;
            }
        }
    }
    for (std::size_t k = 0; k < members.size(); ++k) {
        const auto& member = members[(local + k) % members.size()];
        auto player = std::make_unique<Player>();
        player->mPhotonPlayer = member;
        player->mID = member->actorNumber;
        player->mSeatID = static_cast<std::int32_t>(k);
        // Every member of a room is a device with its own person (each says so when it
        // joins, and the word may reach some devices only after the start); only the
        // computer seats of a game without a connection are played by the table.
        player->mIsRealSeat = connected || player->isRealNWPlayer();
        if (auto found = totals.find(player->mID); found != totals.end()) {
            player->mTotalScore = found->second;
        }
        round.seats.push_back(player.get());
        mPlayerRecords.push_back(std::move(player));
    }
    return true;
}

void GameScene::keepSeatPictures() {
    for (Player* player : round.seats) {
        const auto seat = static_cast<std::size_t>(player->mSeatID);
        if (seat < mPlayerNames.size()) {
            player->mName = mPlayerNames[seat];
        }
        Node* frame = seat < view.profileImages.size() ? view.profileImages[seat] : nullptr;
        Node* fb = frame != nullptr ? frame->find("fb") : nullptr;
        Node* avatar = frame != nullptr ? frame->find("Image") : nullptr;
        const Image* fbPicture = fb != nullptr ? fb->getComponent<Image>() : nullptr;
        if (fbPicture != nullptr && fb->activeSelf() && !fbPicture->sprite().empty()) {
            player->mProfileTexture = fbPicture->sprite();
            player->mIsFbProfile = true;
        } else if (const Image* picture =
                       avatar != nullptr ? avatar->getComponent<Image>() : nullptr) {
            player->mProfileTexture = picture->sprite();
        }
    }
}

GameScene::OwnPicture GameScene::showSeatPictures() {
    updatePlayerPics();
    updateProfileNames();
    showAllProfiles();
    const std::int32_t profileID = PreferenceManager::profileID(app());
    OwnPicture own{profileID, {}};
    FBManager* facebook = FBManager::instance(app());
    if (facebook == nullptr || !facebook->isLoggedIn() || !Reachability::of(app()).isReachable()) {
        loadPlayerPicFromResource();
        app().log("prfo id: ", profileID);
        return own;
    }
    const std::string url = facebook->userPictureUrl(FBManager::SEAT_PICTURE_PATH);
    if (PreferenceManager::isProfilePicChanged(app())) {
        loadPlayerPicFromResource();
        return own;
    }
    if (view.profileImages[0] != nullptr) {
        // The own seat's record takes the picture too, for the result screen.
        const std::int32_t myId = round.seats.front()->mID;
        facebook->loadUserProfilePic(*view.profileImages[0], url,
                                     [this, myId](const std::string& picture) {
                                         if (Player* player = playerById(myId)) {
                                             player->mProfileTexture = picture;
                                             player->mIsFbProfile = true;
                                         }
                                     });
    }
    return {-1, url};
}

void GameScene::announceOwnProfile(const OwnPicture& picture) {
    const std::string name = PreferenceManager::playerName(app());
    Player& me = *round.seats.front();
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->broadcastProfile(me.mID, picture.avatar, name, picture.link);
    }
    me.mName = name;
    setProfileName(0, name);
    if (!mPlayerNames.empty()) {
        mPlayerNames[0] = name;
    }
    if (view.chat != nullptr) {
        view.chat->mName = name;
    }
}

void GameScene::setProfilePicture(std::int32_t seat, const std::string& picture) {
    if (seat < 0 || seat >= MAX_SEATS) {
        return;
    }
    Node* frame = view.profileImages[static_cast<std::size_t>(seat)];
    if (frame == nullptr) {
        return;
    }
    if (Node* avatar = frame->find("Image")) {
        avatar->setActive(true);
        if (auto* image = avatar->getComponent<Image>()) {
            image->setSprite(picture);
        }
    }
    if (Node* fb = frame->find("fb")) {
        fb->setActive(false);
    }
}

void GameScene::setProfileName(std::int32_t seat, const std::string& name) {
    if (seat < 0 || seat >= MAX_SEATS) {
        return;
    }
    if (Text* label = view.profileNames[static_cast<std::size_t>(seat)]) {
        // A name is shown as it is, whoever chose it: never read as markup.
        label->setText(escapeMarkup(name));
        label->node().setActive(true);
    }
}

void GameScene::updatePlayerPics() {
    for (Player* player : round.seats) {
        app().log("i: ", player->mSeatID);
        const std::string picture = TableSprites::avatar(player->mID);
        setProfilePicture(player->mSeatID, picture);
        player->mProfileTexture = picture;
    }
}

void GameScene::updateProfileNames() {
    const Constants& constants = Constants::of(app());
    for (Player* player : round.seats) {
        const std::int32_t seat = player->mSeatID;
        if (seat < 1) {
            continue;
        }
        const std::int32_t entry = constants.PLAY_LOCAL ? seat : player->mID - 1;
        if (entry < 0 || static_cast<std::size_t>(entry) >= constants.mNames.size()) {
            continue;
        }
        // A computer seat takes a computer's name: the names heard from the network in an
        // earlier search of this app belong to the people who sent them.
        const auto index = static_cast<std::size_t>(entry);
        player->mName = player->mIsRealSeat ? constants.mNames[index]
                                            : std::string(Constants::COMPUTER_NAMES[index]);
        setProfileName(seat, player->mName);
    }
}

void GameScene::loadPlayerPicFromResource() {
    if (round.seats.empty()) {
        return;
    }
    const std::string picture = TableSprites::avatar(PreferenceManager::profileID(app()));
    setProfilePicture(0, picture);
    round.seats.front()->mProfileTexture = picture;
}

void GameScene::showAllProfiles() {
    const std::size_t n = round.seats.size();
    for (std::size_t i = 0; i < view.profiles.size(); ++i) {
        if (view.profiles[i] == nullptr) {
            continue;
        }
        const bool shown = n == 2 ? (i == 0 || i == 2) : i < n;
        if (shown) {
            view.profiles[i]->setActive(true);
        }
    }
}

std::vector<std::int32_t> GameScene::getShuffledCardIndices() {
    // The kaz:: prefix is needed: without it the name would find this member function, which takes
    // no argument, instead of the free one.
    return kaz::getShuffledCardIndices(app().random());
}

void GameScene::updateCardIndices(const std::vector<std::int32_t>& inList) {
    app().log("COUNT: ", inList.size());
    auto pile = applyPermutation(round.drawPile, inList);
    if (!pile) {
        app().log("card order does not fit the pile of ", round.drawPile.size(), " cards");
        return;
    }
    round.drawPile = std::move(*pile);
    startTask(dealCardsEx());
}

}  // namespace kaz
