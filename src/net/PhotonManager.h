// The session of a table: it decides whose turn comes next and relays every move between
// the devices of a room. It lives on the table's own object and calls back into the table
// (`mGameComp`). A game against computer players runs without a connection: the session
// seats the person and the computer players, shuffles, and every sending operation that
// closes a step of a turn runs its receiving side here at once, so the local game and the
// online game share one flow.
//
// A multiplayer client is made only when a connection is wanted (the online modes); a
// local game makes none. Each sending operation's connected branch is one remote call
// through the client, with the message's name, arguments and target; receiving, rooms and
// the master client's counting of acknowledgements come with the online game.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cards/Constants.h"
#include "platform/Component.h"
#include "platform/mp/MultiplayerClient.h"
#include "platform/mp/RoomMember.h"

namespace kaz {

class ChatComp;
class GameScene;
struct Player;

// NOLINTBEGIN(readability-identifier-naming): the game's own names
class PhotonManager : public Component {
public:
    static constexpr const char* GAME_VERSION = "v2.3";

    explicit PhotonManager(Node& node);
    ~PhotonManager() override;

    std::int32_t MIN_PLAYERS = 4;
    std::int32_t mNumOfActivePlayers = 0;
    std::int32_t numOfFakePlayers = 0;  // computer seats made by this session, never reset
    std::int32_t mTurnOverAck = 0;
    std::int32_t mNewCardAck = 0;
    std::int32_t mDealAck = 0;
    std::int32_t mCardCreatedAck = 0;
    std::int32_t mMainTimer = 0;
    bool mGameStarted = false;
    bool mIsPlayAgainSentToAll = false;
    GameScene* mGameComp = nullptr;
    ChatComp* mChatComp = nullptr;

    // The client, when a connection was wanted; null in a local game.
    [[nodiscard]] MultiplayerClient* client() const { return mClient.get(); }
    [[nodiscard]] bool isConnected() const;
    // Connected: whether this device is the master client; otherwise PLAY_LOCAL.
    [[nodiscard]] bool isMasterClient() const;

    // Start.
    void setNumOfPlayers(std::int32_t number);
    void init();
    void initAndCreatePrivateRoom();
    void initAndJoinPrivateRoom();
    void disconnect();

    // The computer game.
    void createGameWithDummyPlayers();
    void createDummyPlayers(std::int32_t startingIndex,
                            std::vector<std::shared_ptr<RoomMember>>& newList);

    // The turn decision and the beginning of a turn.
    void setTurn(ACTION_CARDS lastAction);
    void setNextPlayerTurn(std::int32_t playerID);
    void executeNextTurn(std::int32_t nextPlayerID, bool skipNext);

    // Sending operations the table calls.
    void onCardDrop(std::int32_t playerId, std::int32_t color, std::int32_t rank,
                    std::int32_t action, std::int32_t score);
    void onAddNewCard(std::int32_t playerID);
    void onNewCardTaken(std::int32_t playerID);
    void onColorChanged(std::int32_t color);
    void ackCmdExecute(std::int32_t playerId, ACTION_CARDS action);
    void askMasterToSetTurn(ACTION_CARDS lastAction);
    void notifyKAZShown(std::int32_t toPlayerID);
    void notifyKAZHidden(std::int32_t toPlayerID);
    void announceKAZ(std::int32_t playerId);
    void onCatch(std::int32_t toPlayerID);
    void reloadDeck();
    void onDealComplete();
    void sendCardCreatedAckToMaster();
    void broadcastProfile(std::int32_t playerID, std::int32_t localPicID, const std::string& name,
                          const std::string& url);
    void broadcastResult(const std::vector<std::int32_t>& winOrder);
    void broadcastChangeDir(std::int32_t direction);
    void onBroadcastMyChat(const std::string& name, const std::string& message);
    void onContinue();
    void onTimeOut(std::int32_t playerSeat);

    // Receiving sides that a local game runs on itself.
    void dealACK();
    void onAckTurnOver(std::int32_t playerID, ACTION_CARDS lastAction);
    void onNewCardTakenACK(std::int32_t playerID);
    void onCatchToPlayer(std::int32_t playerID);
    void onReloadDeck();

protected:
    void awake() override;

private:
    // The one place a connected session sends a remote call.
    void send(const char* method, std::vector<CallValue> args, CallTarget target);
    // Makes the client of an online mode; false when the app has no multiplayer service.
    bool makeClient();

    std::unique_ptr<MultiplayerClient> mClient;
};
// NOLINTEND(readability-identifier-naming)

}  // namespace kaz
