/*
 * Searches, scores and clears a seat's hand, and orders seats by hand size. The loops over a hand
 * skip null entries, but the size comparison counts them.
 */
#include "cards/Player.h"

#include <algorithm>

#include "cards/Card.h"
#include "platform/Node.h"

namespace kaz {

Card* Player::getCard(CARD_COLORS color, std::int32_t rank, ACTION_CARDS action,
                      std::int32_t score) const {
    for (Card* card : mCards) {
        if (card != nullptr && card->COLOR == color && card->RANK == rank && card->SCORE == score &&
            card->ACTION == action) {
            return card;
        }
    }
    return nullptr;
}

void Player::destroyCards() {
    for (Card* card : mCards) {
        if (card != nullptr) {
            card->node().destroy();
        }
    }
    // Drops the pointers at once, so the hand no longer refers to cards that are about to go.
    mCards.clear();
}

std::int32_t Player::calculateCardScore() const {
    std::int32_t total = 0;
    for (const Card* card : mCards) {
        if (card != nullptr) {
            total += card->SCORE;
        }
    }
    return total;
}

bool Player::isRealNWPlayer() const {
    return mPhotonPlayer != nullptr && mPhotonPlayer->boolProperty("isRealPlayer").value_or(false);
}

int PlayerSort(const Player& left, const Player& right) {
    const std::size_t l = left.mCards.size();
    const std::size_t r = right.mCards.size();
    // The sizes are unsigned and are therefore compared, not subtracted: 2 - 5 would wrap to a
    // huge number.
    if (l > r) {
        return 1;
    }
    return l < r ? -1 : 0;
}

void sortPlayersByHandSize(std::vector<Player*>& players) {
    // Testing for below 0 makes ties count as "not before", which the sort requires. The seat
    // pointers must not be null.
    std::stable_sort(players.begin(), players.end(),
                     [](const Player* a, const Player* b) { return PlayerSort(*a, *b) < 0; });
}

std::shared_ptr<RoomMember> makeComputerSeatMember(std::int32_t seatIndex) {
    return RoomMember::makeLocal(seatIndex + 1, "xyz", {{"isRealPlayer", PropertyValue{false}}});
}

}  // namespace kaz
