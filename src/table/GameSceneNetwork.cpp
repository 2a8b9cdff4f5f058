// The networked table: other players' profiles, departures during a round, and the
// dialogs of private rooms, failed joins, lost connections and departures.
// (Being built: the operations below are filled in with the networked table.)
#include "table/GameScene.h"

namespace kaz {

void GameScene::updateProfileInfo(std::int32_t /*playerID*/, std::int32_t /*localPicID*/,
                                  const std::string& /*name*/, const std::string& /*url*/) {}
void GameScene::onPlayerDisconnected(std::int32_t /*playerID*/) {}
std::int32_t GameScene::getActivePlayersCount() const {
    std::int32_t count = 0;
    for (const Player* player : mPlayers) {
        count += player->mIsActive ? 1 : 0;
    }
    return count;
}
void GameScene::showPlayerLeft(std::int32_t /*seatId*/) {}
void GameScene::showPlayerLeftDlg(const std::string& /*message*/) {}
void GameScene::onFindNewPlayer() {}
void GameScene::onPrivateRoomCreated(const std::string& roomCode) { mRoomCode = roomCode; }
void GameScene::showPrivateRoomShareDlg() {}
void GameScene::hidePrivateRoomShareDlg() {}
void GameScene::hidePrivateRoomShareDlgEx() {}
void GameScene::sharePrivateRoom() {}
void GameScene::onJoinPrivateRoomFalied() {}
void GameScene::onConnectionLost() {}
void GameScene::onForceEndGame() {}

}  // namespace kaz
