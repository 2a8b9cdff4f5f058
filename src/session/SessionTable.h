// What the session needs of the table it serves: the operations it calls and the little
// state it reads. The table scene implements it; tests can drive a session through a table
// of their own. The session never sees the scene itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cards/Constants.h"

namespace kaz {

class Card;
struct Player;
struct RoomMember;

// NOLINTBEGIN(readability-identifier-naming): the game's own names
class SessionTable {
public:
    SessionTable() = default;
    SessionTable(const SessionTable&) = delete;
    SessionTable& operator=(const SessionTable&) = delete;
    virtual ~SessionTable() = default;

    // --- State the session reads ------------------------------------------------------
    // The seats in seat order; entry 0 is this device's own player.
    [[nodiscard]] virtual const std::vector<Player*>& seats() const = 0;
    // The first seat with that actor number; null when there is none.
    [[nodiscard]] virtual Player* playerById(std::int32_t id) const = 0;
    // The seat whose turn it is; -1 before the first turn of a round.
    [[nodiscard]] virtual std::int32_t curPlayerIndex() const = 0;
    // The action of the last card played in the current turn.
    [[nodiscard]] virtual ACTION_CARDS lastAction() const = 0;
    // The next active player after `curPlayerID` in the direction of play.
    [[nodiscard]] virtual Player* getNextPlayer(std::int32_t curPlayerID, bool skipNext) = 0;
    // Whether the card may be played on the open card of this table.
    [[nodiscard]] virtual bool isPlayable(const Card& card) const = 0;
    // Seconds left on the running turn timer (the timers' shared value).
    [[nodiscard]] virtual float turnTimeLeft() const = 0;
    // The round has ended (the result is on its way or shown).
    [[nodiscard]] virtual bool isRoundOver() const = 0;

    // --- Seating and the card order ---------------------------------------------------
    virtual void updateJoinedPlayers(const std::vector<std::shared_ptr<RoomMember>>& players) = 0;
    [[nodiscard]] virtual std::vector<std::int32_t> getShuffledCardIndices() = 0;
    virtual void updateCardIndices(const std::vector<std::int32_t>& inList) = 0;
    virtual void onComputerGameStarted() = 0;

    // --- A turn -----------------------------------------------------------------------
    // Makes `seat` the current seat and starts its turn on this device.
    virtual void beginTurn(std::int32_t seat) = 0;
    // Another device played `card` from that seat's hand: it is shown from the seat.
    virtual void playCardOfOther(std::int32_t seat, Card& card) = 0;
    virtual void onOtherPlayerDeckTap(std::int32_t seat) = 0;
    virtual void onColorChangedByOther(std::int32_t color) = 0;
    virtual void makeKAZAnnouncement(std::int32_t seat) = 0;
    virtual void onCatch(std::int32_t seat) = 0;
    virtual void onPlayTimeOut(std::int32_t seat) = 0;
    virtual void reloadDrawPile() = 0;  // rebuild the draw pile from the discard pile
    // Hands out at once the cards of a penalty deal still under way.
    virtual void givePenaltyNow() {}
    // The player whose turn it is makes a move of its own (a card, a draw) from its own
    // device: the table keeps what it was before, for as long as the turn lasts.
    virtual void noteSeatMove() {}
    // Takes back every such move of the turn after the first `kept`: the table is again
    // as it was before the next one, its pending steps lapse.
    virtual void takeBackSeatMoves(std::size_t /*kept*/) {}
    virtual void setPlayDirection(std::int32_t direction) = 0;

    // --- Round end and the next round ----------------------------------------------------
    virtual void showResult(const std::vector<std::int32_t>& winOrder) = 0;
    virtual void resetForNewGame() = 0;
    // This device has become the master with the round over and no result heard: the old
    // master's went with it, so this one sends it.
    virtual void announceOwedResult() {}

    // --- The networked table --------------------------------------------------------------
    virtual void updateProfileInfo(std::int32_t playerID, std::int32_t localPicID,
                                   const std::string& name, const std::string& url) = 0;
    virtual void onPlayerDisconnected(std::int32_t playerID) = 0;
    // That player's connection dropped and the service keeps the seat while it comes back
    // (`away`), or it came back; the table only marks the seat.
    virtual void onPlayerAway(std::int32_t playerID, bool away) = 0;
    virtual void onPrivateRoomCreated(const std::string& roomCode) = 0;
    virtual void hidePrivateRoomShareDlgEx() = 0;
    virtual void onJoinPrivateRoomFalied() = 0;
    virtual void onConnectionLost() = 0;
};
// NOLINTEND(readability-identifier-naming)

}  // namespace kaz
