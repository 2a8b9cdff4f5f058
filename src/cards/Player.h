// The record of one seat at the table: its hand in display order, its participant number
// `mID` in the session, its place `mSeatID` on this device (0 is the device's own player),
// its running score, flags and profile. A plain record that the table owns; the cards it
// lists belong to the table too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cards/Constants.h"
#include "platform/mp/RoomMember.h"

namespace kaz {

class Card;

struct Player {
    std::vector<Card*> mCards;  // the hand, in display order
    std::int32_t mID = -1;
    std::int32_t mSeatID = -1;
    std::int32_t mTotalScore = 0;
    std::shared_ptr<RoomMember> mPhotonPlayer;  // the participant behind the seat; empty: none
    bool mIsKAZdisplayed = false;               // the one-card call was offered and not made
    bool mIsActive = true;                      // false once the participant has left
    std::string mProfileTexture;                // picture resource of the avatar; empty: none
    std::string mProfileUrl;                    // link of the player's own picture; empty: none
    std::string mName;
    bool mIsFbProfile = false;
    // A person on some device plays this seat: fixed when the round is seated, so that
    // what a member changes of its properties meanwhile changes nothing at the table.
    bool mIsRealSeat = false;

    // The first card of the hand with all four values; null when there is none.
    [[nodiscard]] Card* getCard(CARD_COLORS color, std::int32_t rank, ACTION_CARDS action,
                                std::int32_t score) const;
    // Destroys every card object of the hand (at the end of the frame) and empties it.
    void destroyCards();
    // The sum of SCORE over the hand.
    [[nodiscard]] std::int32_t calculateCardScore() const;
    // Whether a person on some device plays this seat: the participant's "isRealPlayer"
    // property is present and the bool true.
    [[nodiscard]] bool isRealNWPlayer() const;
};

// Compares by hand size: 1 if the left holds more cards, -1 if fewer, 0 if as many.
// NOLINTNEXTLINE(readability-identifier-naming): the game's own name
[[nodiscard]] int PlayerSort(const Player& left, const Player& right);

// Orders the seats by PlayerSort, fewest cards first: the finishing order of a round.
// Seats with equally many cards keep their order.
void sortPlayersByHandSize(std::vector<Player*>& players);

// The locally made participant record of the computer seat at `seatIndex`: actor number
// seatIndex + 1, not local, nickname "xyz", "isRealPlayer" false.
[[nodiscard]] std::shared_ptr<RoomMember> makeComputerSeatMember(std::int32_t seatIndex);

}  // namespace kaz
