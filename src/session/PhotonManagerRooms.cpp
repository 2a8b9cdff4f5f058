// The session's life from table start to game start: connecting, the lobby, random and
// private rooms, the wait and main timers, the start decision and its fall-backs, the
// client's failures, leaving, and the keep-alive while the app is in the background.
#include <ctime>
#include <vector>

#include "cards/Constants.h"
#include "cards/Player.h"
#include "platform/App.h"
#include "session/PhotonManager.h"
#include "session/SessionTable.h"

namespace kaz {

// --- Entry ---------------------------------------------------------------------------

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
    connect();
    mainTimer();
}

void PhotonManager::initAndCreatePrivateRoom() {
    mIsCeatePrivateRoom = true;
    MAIN_TIME_OUT = 120;
    connect();
    mainTimer();
}

void PhotonManager::initAndJoinPrivateRoom() {
    mIsJoinPrivateRoom = true;
    MAIN_TIME_OUT = 120;
    connect();
    mainTimer();
}

bool PhotonManager::makeClient() {
    if (mClient != nullptr) {
        return true;
    }
    mClient = app().global<MultiplayerService>().makeClient(app());
    if (mClient == nullptr) {
        return false;
    }
    MultiplayerClient& c = *mClient;
    c.numberMethods(messageNames());
    auto& subs = mClientSubscriptions;
    subs.push_back(c.onConnected.subscribe([this] { onConnected(); }));
    subs.push_back(c.onConnectAttemptFailed.subscribe(
        [this](const std::string& cause) { onConnectAttemptFailed(cause); }));
    subs.push_back(c.onConnectionFailed.subscribe(
        [this](const std::string& cause) { onConnectionFailed(cause); }));
    subs.push_back(c.onLobbyJoined.subscribe([this] { onLobbyJoined(); }));
    subs.push_back(c.onLobbyLeft.subscribe([this] { app().log("Left Lobby"); }));
    subs.push_back(c.onRoomJoined.subscribe([this] { onJoinedRoom(); }));
    subs.push_back(c.onJoinRoomFailed.subscribe(
        [this](const std::string& cause) { onJoinRoomFailed(cause); }));
    subs.push_back(c.onJoinRandomRoomFailed.subscribe([this](const std::string& cause) {
        app().log("OnJoinRandomFailed: ", cause);
        connectToOrCreateRoom();
    }));
    // A failed create has no handling of its own: the main timer ends the attempt.
    subs.push_back(c.onCreateRoomFailed.subscribe(
        [this](const std::string& cause) { app().log("OnCreateRoomFailed: ", cause); }));
    subs.push_back(c.onMemberJoined.subscribe(
        [this](const std::shared_ptr<RoomMember>& member) { onMemberJoined(*member); }));
    subs.push_back(c.onMemberLeft.subscribe(
        [this](const std::shared_ptr<RoomMember>& member) { onMemberLeft(*member); }));
    subs.push_back(c.onMemberAway.subscribe(
        [this](const std::shared_ptr<RoomMember>& member) { onMemberAway(*member, true); }));
    subs.push_back(c.onMemberBack.subscribe(
        [this](const std::shared_ptr<RoomMember>& member) { onMemberAway(*member, false); }));
    subs.push_back(c.onResuming.subscribe([this](bool resuming) { onResuming(resuming); }));
    subs.push_back(c.onMasterClientChanged.subscribe(
        [this](const std::shared_ptr<RoomMember>& /*master*/) { onMasterChanged(); }));
    subs.push_back(c.onRoomLeft.subscribe([this] { onRoomLeft(); }));
    subs.push_back(
        c.onRemoteCall.subscribe([this](const RemoteCall& call) { onRemoteCall(call); }));
    return true;
}

void PhotonManager::connect() {
    if (!makeClient()) {
        // No multiplayer service at all is a connection that can never be made.
        app().log("no multiplayer service");
        onConnectAttemptFailed("no multiplayer service");
        return;
    }
    if (!mClient->isConnected() && !mClient->connect(GAME_VERSION)) {
        app().log("connect: already connecting");
    }
}

void PhotonManager::onConnected() {
    app().log("OnConnectedToMaster");
    app().global<MultiplayerService>().lastFailure.clear();
    mClient->setResendLimit(RESEND_LIMIT);
}

void PhotonManager::onLobbyJoined() {
    app().log("OnJoinedLobby");
    if (isRandomMatch()) {
        connectToRandomRoom();
    } else if (mIsCeatePrivateRoom) {
        createPrivateRoom();
    } else {
        joinPrivateRoom();
    }
}

// --- Rooms ---------------------------------------------------------------------------

void PhotonManager::connectToRandomRoom() {
    app().log("connectToRandomRoom");
    mClient->joinRandomRoom({{ROOM_PROPERTY, MIN_PLAYERS}}, MIN_PLAYERS);
}

void PhotonManager::connectToOrCreateRoom() {
    app().log("connectToOrCreateRoom");
    RoomOptions options;
    options.cleanupCacheOnLeave = true;
    options.maxMembers = MIN_PLAYERS;
    options.customProperties = {{ROOM_PROPERTY, MIN_PLAYERS}};
    options.lobbyProperties = {ROOM_PROPERTY};
    std::string name(RANDOM_ROOM_PREFIX);
    name += std::to_string(app().deltaTime());
    mClient->createRoom(name, options);
}

std::string PhotonManager::roomCodeAt(std::chrono::system_clock::time_point when,
                                      std::int32_t seats) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto sinceSecond = when - std::chrono::system_clock::from_time_t(seconds);
    const auto hundredths =
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count() / 10;
    const auto twoDigits = [](long value) {
        return std::string{static_cast<char>('0' + value / 10),
                           static_cast<char>('0' + value % 10)};
    };
    std::string code = twoDigits(local.tm_sec % 60);
    code += twoDigits(static_cast<long>(hundredths % 100));
    code += static_cast<char>('0' + (seats % 10 + 10) % 10);
    return code;
}

void PhotonManager::createPrivateRoom() {
    const Constants& constants = Constants::of(app());
    mRoomCode = roomCodeAt(mLocalTime(), constants.NUM_OF_PLAYERS);
    app().log("createPrivateRoom: ", mRoomCode);
    RoomOptions options;
    options.maxMembers = constants.NUM_OF_PLAYERS;
    if (constants.MATCH_TARGET > 0) {
        // Every joiner plays the creator's choice: the room carries it.
        options.customProperties = {{MATCH_PROPERTY, constants.MATCH_TARGET}};
    }
    mClient->createRoom(mRoomCode, options);
}

void PhotonManager::joinPrivateRoom() {
    mClient->joinRoom(Constants::of(app()).PRIVATE_ROOM_CODE);
}

void PhotonManager::onJoinedRoom() {
    app().log("OnJoinedRoom");
    mClient->setLocalProperties({{REAL_PLAYER_PROPERTY, true}});
    if (mIsCeatePrivateRoom) {
        if (mGameComp != nullptr) {
            mGameComp->onPrivateRoomCreated(mRoomCode);
        }
    } else if (!mIsJoinPrivateRoom && mClient->isMasterClient()) {
        // A joiner of a private room only waits, with the table's "Joining" notice.
        startWaitTimer();
    }
}

void PhotonManager::onJoinRoomFailed(const std::string& cause) {
    app().log("OnJoinRoomFailed: ", cause);
    if (Constants::of(app()).JOIN_PVT_ROOM && mGameComp != nullptr) {
        mGameComp->onJoinPrivateRoomFalied();
    }
}

// --- Timers --------------------------------------------------------------------------

void PhotonManager::startWaitTimer() {
    ++mTimer;
    if (mTimer >= TIME_OUT) {
        app().log("Time out...");
        onWaitTimeOut();
        return;
    }
    app().log("......");
    invoke("startWaitTimer", 1.0, [this] { startWaitTimer(); });
}

void PhotonManager::mainTimer() {
    if (mMainTimer < MAIN_TIME_OUT || mGameStarted) {
        ++mMainTimer;
        invoke("mainTimer", 1.0, [this] { mainTimer(); });
        return;
    }
    mMainTimer = 0;
    cancelInvoke("mainTimer");
    cancelInvoke("startWaitTimer");
    app().log("main time out");
    if (isConnected()) {
        disconnect();
    }
    if (Constants::of(app()).PLAY_WITH_FRIENDS) {
        if (mGameComp != nullptr) {
            mGameComp->onConnectionLost();
        }
    } else {
        fallBackToComputers();
    }
}

// --- The start decision --------------------------------------------------------------

void PhotonManager::onMemberJoined(const RoomMember& member) {
    app().log("OnPlayerEnteredRoom: ", member.actorNumber);
    if (mGameStarted || roomMemberCount() != static_cast<std::size_t>(MIN_PLAYERS)) {
        return;
    }
    if (mClient->isMasterClient()) {
        if (Constants::of(app()).PLAY_WITH_FRIENDS && mGameComp != nullptr) {
            mGameComp->hidePrivateRoomShareDlgEx();
        }
        cancelInvoke("startWaitTimer");
        onWaitTimeOut();
    } else {
        cancelInvoke("mainTimer");
    }
}

void PhotonManager::onWaitTimeOut() {
    cancelInvoke("mainTimer");
    cancelInvoke("startWaitTimer");
    mMainTimer = 0;
    mCardCreatedAck = 0;
    mCardsCreatedBy.clear();
    const bool connected = isConnected() && mClient->inRoom();
    if (connected) {
        app().log("NW player....");
    }
    if (connected && mClient->isMasterClient()) {
        mClient->setRoomOpen(false);
        mClient->setRoomVisible(false);
        if (roomMemberCount() == static_cast<std::size_t>(MIN_PLAYERS)) {
            mGameStarted = true;
            send(Msg::onWaitTimeOver, {});
        } else {
            abandonRoom();
        }
        return;
    }
    app().log("Local player....");
    createGameWithDummyPlayers();
}

void PhotonManager::abandonRoom() {
    const auto me = mClient->localMember();
    for (const auto& member : mClient->members()) {
        if (me == nullptr || member->actorNumber != me->actorNumber) {
            send(Msg::onLeaveRoom, {}, member->actorNumber);
        }
    }
    disconnect();
}

void PhotonManager::fallBackToComputers() {
    Constants::of(app()).PLAY_LOCAL = true;
    init();
}

// --- Leaving and failures ------------------------------------------------------------

void PhotonManager::disconnect() {
    cancelInvoke("mainTimer");
    if (isConnected()) {
        if (mClient->inRoom()) {
            mClient->leaveRoom();
        }
        mClient->disconnect();
    }
}

void PhotonManager::setName(const std::string& name) {
    if (mClient != nullptr) {
        mClient->setNickname(name);
    }
}

void PhotonManager::onConnectAttemptFailed(const std::string& cause) {
    app().log("OnConnectFailed: ", cause);
    app().global<MultiplayerService>().lastFailure = cause.empty() ? "not reached" : cause;
    if (!mGameStarted && isRandomMatch()) {
        fallBackToComputers();
    } else if (mGameComp != nullptr) {
        mGameComp->onConnectionLost();
    }
}

void PhotonManager::onConnectionFailed(const std::string& cause) {
    app().log("OnConnectionFail: ", cause);
    cancelInvoke("startWaitTimer");
    if (mClient != nullptr && mClient->serverWentAway()) {
        serverWentAway();
        return;
    }
    if (mGameStarted && mGameComp != nullptr) {
        mGameComp->onConnectionLost();
    }
}

void PhotonManager::serverWentAway() {
    app().global<MultiplayerService>().lastFailure = "went away";
    if (!mGameStarted) {
        // As when the room is left before the game: computers, or the lost dialog.
        cancelInvoke("mainTimer");
        if (isRandomMatch()) {
            fallBackToComputers();
        } else if (mGameComp != nullptr) {
            mGameComp->onConnectionLost();
        }
        return;
    }
    if (mGameComp == nullptr) {
        return;
    }
    // Every other seat leaves, as the room would tell if each of its members left.
    std::vector<std::int32_t> others;
    const std::vector<Player*>& seats = mGameComp->seats();
    for (std::size_t i = 1; i < seats.size(); ++i) {
        if (seats[i] != nullptr && seats[i]->mIsActive) {
            others.push_back(seats[i]->mID);
        }
    }
    for (const std::int32_t actor : others) {
        --mNumOfActivePlayers;
        mDealAcked.erase(actor);
        mCardsCreatedBy.erase(actor);
        mGameComp->onPlayerDisconnected(actor);
    }
}

void PhotonManager::onRoomLeft() {
    app().log("Left Room");
    cancelInvoke("startWaitTimer");
    if (!mGameStarted && isRandomMatch()) {
        fallBackToComputers();
    } else if (mGameComp != nullptr) {
        mGameComp->onConnectionLost();
    }
}

void PhotonManager::onMemberLeft(const RoomMember& member) {
    app().log("OnPlayerLeftRoom: ", member.actorNumber);
    if (!mGameStarted) {
        if (!isRandomMatch()) {
            if (mGameComp != nullptr) {
                mGameComp->onConnectionLost();
            }
        } else if (isConnected() && mClient->isMasterClient()) {
            cancelInvoke("startWaitTimer");
            abandonRoom();
        }
        return;
    }
    mAwayMembers.erase(member.actorNumber);
    mCardsCreatedBy.erase(member.actorNumber);
    mContinuedBy.erase(member.actorNumber);
    checkContinues();
    checkCardsCreated();
    if (mOutOfRound.contains(member.actorNumber)) {
        // Its seat left the round already; the master's role may still come with it.
        takeUpTheTurn();
        return;
    }
    leaveRound(member.actorNumber);
}

void PhotonManager::onMemberAway(const RoomMember& member, bool away) {
    app().log(away ? "OnPlayerAway: " : "OnPlayerBack: ", member.actorNumber);
    // An away member is waited for while the service keeps its place; back, it has the
    // whole time again for what it still owes.
    if (away) {
        mAwayMembers.insert(member.actorNumber);
    } else if (mAwayMembers.erase(member.actorNumber) > 0 && mGameStarted) {
        armAckDeadline();
        if (mAwaitingCards) {
            armCardsDeadline();
        }
    }
    // Nothing else changes: the seat plays on (its timer runs, the master plays for it at
    // the time-out) and a member that does not come back leaves as any leaver does.
    if (mGameComp != nullptr) {
        mGameComp->onPlayerAway(member.actorNumber, away);
    }
}

void PhotonManager::onResuming(bool resuming) {
    app().log(resuming ? "OnReconnecting" : "OnReconnected");
    mReconnecting = resuming;
    // The device's own seat shows it too: its person cannot play until it is back.
    const auto me = mClient != nullptr ? mClient->localMember() : nullptr;
    if (mGameComp != nullptr && me != nullptr) {
        mGameComp->onPlayerAway(me->actorNumber, resuming);
    }
}

void PhotonManager::onPause(bool paused) {
    app().log("OnApplicationPause: ", paused ? "True" : "False");
    if (!mGameStarted || mClient == nullptr) {
        return;
    }
    mClient->setBackgroundKeepAlive(
        paused ? static_cast<double>(mGameComp != nullptr ? mGameComp->turnTimeLeft() : 0.0F)
               : KEEP_ALIVE_RESUMED);
}

}  // namespace kaz
