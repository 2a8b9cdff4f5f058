#include "net/PhotonManager.h"

#include <string_view>
#include <utility>

#include "cards/Constants.h"
#include "cards/Player.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "table/GameScene.h"

namespace kaz {

namespace {

std::string_view actionName(ACTION_CARDS action) {
    switch (action) {
        case ACTION_CARDS::None:
            return "None";
        case ACTION_CARDS::PluseTwo:
            return "PluseTwo";
        case ACTION_CARDS::PlusFour:
            return "PlusFour";
        case ACTION_CARDS::Reverse:
            return "Reverse";
        case ACTION_CARDS::Skip:
            return "Skip";
        case ACTION_CARDS::Wild:
            return "Wild";
    }
    return "None";
}

std::int32_t toInt(ACTION_CARDS action) {
    return static_cast<std::int32_t>(action);
}

}  // namespace

PhotonManager::PhotonManager(Node& node) : Component(node) {}

PhotonManager::~PhotonManager() = default;

void PhotonManager::awake() {
    if (mGameComp == nullptr) {
        mGameComp = node().getComponent<GameScene>();
    }
}

bool PhotonManager::isConnected() const {
    return mClient != nullptr && mClient->isConnected();
}

bool PhotonManager::isMasterClient() const {
    if (isConnected()) {
        return mClient->isMasterClient();
    }
    return Constants::of(app()).PLAY_LOCAL;
}

void PhotonManager::send(const char* method, std::vector<CallValue> args, CallTarget target) {
    mClient->call(method, std::move(args), target);
}

bool PhotonManager::makeClient() {
    if (mClient == nullptr) {
        mClient = app().global<MultiplayerService>().makeClient(app());
    }
    return mClient != nullptr;
}

// --- Start ---------------------------------------------------------------------------

void PhotonManager::setNumOfPlayers(std::int32_t number) {
    MIN_PLAYERS = number;
}

void PhotonManager::init() {
    if (Constants::of(app()).PLAY_LOCAL) {
        app().log("play loacl");
        cancelInvoke("mainTimer");
        cancelInvoke("startWaitTimer");
        mMainTimer = 0;
        mCardCreatedAck = 0;
        app().log("Local player....");
        createGameWithDummyPlayers();
        return;
    }
    // Matchmaking comes with the online game. Without a multiplayer service no room can
    // ever fill, so a random match turns into the computer game at once, as it would when
    // its wait runs out.
    if (!makeClient() || !mClient->connect(GAME_VERSION)) {
        app().log("no multiplayer service");
        if (!Constants::of(app()).PLAY_WITH_FRIENDS) {
            Constants::of(app()).PLAY_LOCAL = true;
            init();
        }
    }
}

void PhotonManager::initAndCreatePrivateRoom() {
    if (!makeClient() || !mClient->connect(GAME_VERSION)) {
        app().log("no multiplayer service: no private room");
    }
}

void PhotonManager::initAndJoinPrivateRoom() {
    if (!makeClient() || !mClient->connect(GAME_VERSION)) {
        app().log("no multiplayer service: no private room");
    }
}

void PhotonManager::disconnect() {
    cancelInvoke("mainTimer");
    if (isConnected()) {
        if (mClient->inRoom()) {
            mClient->leaveRoom();
        }
        mClient->disconnect();
    }
}

// --- The computer game ---------------------------------------------------------------

void PhotonManager::createDummyPlayers(std::int32_t startingIndex,
                                       std::vector<std::shared_ptr<RoomMember>>& newList) {
    if (newList.size() < static_cast<std::size_t>(MIN_PLAYERS)) {
        newList.resize(static_cast<std::size_t>(MIN_PLAYERS));
    }
    for (std::int32_t i = startingIndex; i < MIN_PLAYERS; ++i) {
        newList[static_cast<std::size_t>(i)] = makeComputerSeatMember(i);
        ++numOfFakePlayers;
        app().log("adding fake player");
    }
}

void PhotonManager::createGameWithDummyPlayers() {
    if (mGameComp == nullptr) {
        return;
    }
    std::vector<std::shared_ptr<RoomMember>> list;
    createDummyPlayers(0, list);
    mGameComp->updateJoinedPlayers(list);
    mNumOfActivePlayers = MIN_PLAYERS;
    mGameComp->updateCardIndices(mGameComp->getShuffledCardIndices());
    mGameComp->mIsFakeAIGameStarted = true;
}

// --- The turn decision ---------------------------------------------------------------

void PhotonManager::setTurn(ACTION_CARDS lastAction) {
    mTurnOverAck = 0;
    mNewCardAck = 0;
    if (mGameComp == nullptr) {
        return;
    }
    GameScene& table = *mGameComp;
    if (table.mCurPlayerIndex == -1) {
        if (isConnected()) {
            send("setNextPlayerTurn", {mClient->localMember()->actorNumber}, CallTarget::All);
        } else {
            setNextPlayerTurn(1);
        }
        return;
    }
    app().log("CARD ", actionName(lastAction), " NumOfActivePlayers: ", mNumOfActivePlayers);
    const bool skipNext = lastAction == ACTION_CARDS::PluseTwo ||
                          lastAction == ACTION_CARDS::PlusFour ||
                          lastAction == ACTION_CARDS::Skip ||
                          (lastAction == ACTION_CARDS::Reverse && mNumOfActivePlayers == 2);
    Player* current = nullptr;
    for (Player* player : table.mPlayers) {
        if (player->mSeatID == table.mCurPlayerIndex) {
            current = player;
            break;
        }
    }
    if (current == nullptr) {
        return;
    }
    if (current->mIsKAZdisplayed) {
        if (isConnected()) {
            send("onCatchToPlayer", {current->mID}, CallTarget::All);
        } else {
            onCatchToPlayer(current->mID);
        }
        executeNextTurn(current->mID, skipNext);
        return;
    }
    app().log("SKIP NEXT: ", skipNext ? "True" : "False");
    Player* next = table.getNextPlayer(current->mID, skipNext);
    if (next == nullptr) {
        return;
    }
    if (isConnected()) {
        send("setNextPlayerTurn", {next->mID}, CallTarget::All);
    } else {
        setNextPlayerTurn(next->mID);
    }
}

void PhotonManager::setNextPlayerTurn(std::int32_t playerID) {
    mTurnOverAck = 0;
    mNewCardAck = 0;
    if (mGameComp == nullptr) {
        return;
    }
    mGameComp->lastCardType = ACTION_CARDS::None;
    Player* player = mGameComp->playerById(playerID);
    if (player == nullptr) {
        return;
    }
    mGameComp->mCurPlayerIndex = player->mSeatID;
    mGameComp->setTurn();
}

void PhotonManager::executeNextTurn(std::int32_t nextPlayerID, bool skipNext) {
    invoke("executeNextTurn", 1.0, [this, nextPlayerID, skipNext] {
        if (mGameComp == nullptr) {
            return;
        }
        Player* next = mGameComp->getNextPlayer(nextPlayerID, skipNext);
        if (next == nullptr) {
            return;
        }
        if (isConnected()) {
            send("setNextPlayerTurn", {next->mID}, CallTarget::All);
        } else {
            setNextPlayerTurn(next->mID);
        }
    });
}

// --- Sending operations --------------------------------------------------------------

void PhotonManager::onCardDrop(std::int32_t playerId, std::int32_t color, std::int32_t rank,
                               std::int32_t action, std::int32_t score) {
    if (isConnected()) {
        send("onCardDroppedByOtherPlayer", {playerId, color, rank, action, score},
             CallTarget::Others);
    }
}

void PhotonManager::onAddNewCard(std::int32_t playerID) {
    if (isConnected()) {
        send("onAddNewCardToPlayer", {playerID}, CallTarget::Others);
    }
}

void PhotonManager::onNewCardTaken(std::int32_t playerID) {
    if (isConnected()) {
        send("onNewCardTakenACK", {playerID}, CallTarget::All);
    } else {
        onNewCardTakenACK(playerID);
    }
}

void PhotonManager::onColorChanged(std::int32_t color) {
    if (isConnected()) {
        send("onColorChangedByPlayer", {color}, CallTarget::Others);
    }
}

void PhotonManager::ackCmdExecute(std::int32_t playerId, ACTION_CARDS action) {
    app().log("ackCmdExecute: ", playerId, " ", actionName(action));
    if (isConnected()) {
        send("onAckTurnOver", {playerId, toInt(action)}, CallTarget::All);
    } else {
        onAckTurnOver(playerId, action);
    }
}

void PhotonManager::askMasterToSetTurn(ACTION_CARDS lastAction) {
    if (isConnected()) {
        send("onAskMasterToSetTurn", {toInt(lastAction)}, CallTarget::All);
    }
}

void PhotonManager::notifyKAZShown(std::int32_t toPlayerID) {
    if (isConnected()) {
        send("onKAZShownToPlayer", {toPlayerID}, CallTarget::All);
    }
}

void PhotonManager::notifyKAZHidden(std::int32_t toPlayerID) {
    if (isConnected()) {
        send("onKazHiddenByPlayer", {toPlayerID}, CallTarget::All);
    }
}

void PhotonManager::announceKAZ(std::int32_t playerId) {
    if (isConnected()) {
        send("onKAZannouncedByPlayer", {playerId}, CallTarget::Others);
    }
}

void PhotonManager::onCatch(std::int32_t toPlayerID) {
    if (isConnected()) {
        send("onCatchToPlayer", {toPlayerID}, CallTarget::All);
    }
}

void PhotonManager::reloadDeck() {
    if (isConnected()) {
        if (mClient->isMasterClient()) {
            send("onReloadDeck", {}, CallTarget::All);
        }
        return;
    }
    onReloadDeck();
}

void PhotonManager::onDealComplete() {
    if (isConnected()) {
        send("dealACK", {mClient->localMember()}, CallTarget::MasterClient);
    } else {
        dealACK();
    }
}

void PhotonManager::sendCardCreatedAckToMaster() {
    if (isConnected()) {
        send("cardCreatedAck", {}, CallTarget::MasterClient);
    }
}

void PhotonManager::broadcastProfile(std::int32_t playerID, std::int32_t localPicID,
                                     const std::string& name, const std::string& url) {
    if (isConnected()) {
        send("onProfileInfoUpdate", {playerID, localPicID, name, url}, CallTarget::OthersBuffered);
    }
}

void PhotonManager::broadcastResult(const std::vector<std::int32_t>& winOrder) {
    if (isConnected()) {
        send("onGameResultRecvd", {winOrder}, CallTarget::Others);
    }
}

void PhotonManager::broadcastChangeDir(std::int32_t direction) {
    if (isConnected() && mClient->isMasterClient()) {
        send("onSetPlayDirection", {direction}, CallTarget::All);
    }
}

void PhotonManager::onBroadcastMyChat(const std::string& name, const std::string& message) {
    if (isConnected()) {
        send("onReceivedChatMessge", {name, message, mClient->localMember()->actorNumber},
             CallTarget::Others);
    }
}

void PhotonManager::onContinue() {
    if (isConnected()) {
        send("onPlayAgainReqToMaster", {}, CallTarget::MasterClient);
    }
}

void PhotonManager::onTimeOut(std::int32_t playerSeat) {
    if (isConnected()) {
        if (mClient->isMasterClient() && mGameComp != nullptr) {
            mGameComp->onPlayTimeOut(playerSeat);
        }
        return;
    }
    if (mGameComp != nullptr) {
        mGameComp->onPlayTimeOut(playerSeat);
    }
}

// --- Receiving sides run locally -----------------------------------------------------

void PhotonManager::dealACK() {
    // Without a connection nobody else has to finish dealing: the first turn follows.
    if (!isConnected()) {
        setTurn(ACTION_CARDS::None);
    }
}

void PhotonManager::onAckTurnOver(std::int32_t /*playerID*/, ACTION_CARDS lastAction) {
    if (!isConnected()) {
        setTurn(lastAction);
    }
}

void PhotonManager::onNewCardTakenACK(std::int32_t /*playerID*/) {
    if (!isConnected()) {
        setTurn(ACTION_CARDS::None);
    }
}

void PhotonManager::onCatchToPlayer(std::int32_t playerID) {
    app().log("onCatchToPlayer");
    if (mGameComp == nullptr) {
        return;
    }
    Player* player = mGameComp->playerById(playerID);
    if (player == nullptr) {
        return;
    }
    player->mIsKAZdisplayed = false;
    mGameComp->onCatch(player->mSeatID);
}

void PhotonManager::onReloadDeck() {
    if (mGameComp != nullptr) {
        mGameComp->startTask(mGameComp->onDeckEmpty());
    }
}

}  // namespace kaz
