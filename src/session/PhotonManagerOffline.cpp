// The game against computer players: the person at seat 0 and computer seats in the
// others, a locally shuffled card order, and no connection.
#include "cards/Player.h"
#include "platform/App.h"
#include "session/PhotonManager.h"
#include "session/SessionTable.h"

namespace kaz {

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
    numOfFakePlayers = 0;  // a match's next round seats the same computers again
    createDummyPlayers(0, list);
    mGameComp->updateJoinedPlayers(list);
    mNumOfActivePlayers = MIN_PLAYERS;
    const std::vector<std::int32_t> order = mGameComp->getShuffledCardIndices();
    noteLocal(Msg::setCardIndices, {order});
    mGameComp->updateCardIndices(order);
    mGameComp->onComputerGameStarted();
}

}  // namespace kaz
