/*
 * Answers both rule questions with plain scans of the hand that skip null entries. The results
 * point to the hand's own cards, so they last no longer than those cards do.
 */
#include "cards/KAZ.h"

#include <utility>

#include "cards/Card.h"

namespace kaz {

namespace {

template <class Pred>
Card* firstOf(const std::vector<Card*>& cards, Pred pred) {
    for (Card* card : cards) {
        if (card != nullptr && pred(*card)) {
            return card;
        }
    }
    return nullptr;
}

}  // namespace

void KAZ::setPlayers(std::vector<Player*> players) {
    mPlayers = std::move(players);
}

std::vector<Card*> KAZ::getDroppableCardList(const std::vector<Card*>& cardsList, std::int32_t RANK,
                                             CARD_COLORS COLOR) const {
    std::vector<Card*> matching;
    std::vector<Card*> wild;
    for (Card* card : cardsList) {
        if (card != nullptr && (card->COLOR == COLOR || card->RANK == RANK)) {
            matching.push_back(card);
        }
    }
    // A second pass keeps the wild cards behind all the matches, wherever they stand in the hand.
    for (Card* card : cardsList) {
        if (card != nullptr && Constants::isWild(card->ACTION)) {
            wild.push_back(card);
        }
    }
    matching.insert(matching.end(), wild.begin(), wild.end());
    return matching;
}

Card* KAZ::getDropCard(const std::vector<Card*>& cardsList, std::int32_t RANK,
                       CARD_COLORS COLOR) const {
    // Each scan covers the whole hand before the next begins. On a red 5, a hand of blue 5, wild,
    // red 9 gives the red 9, although the blue 5 comes first.
    if (Card* card = firstOf(cardsList, [&](const Card& c) { return c.COLOR == COLOR; })) {
        return card;
    }
    if (Card* card = firstOf(cardsList, [&](const Card& c) { return c.RANK == RANK; })) {
        return card;
    }
    return firstOf(cardsList, [](const Card& c) { return Constants::isWild(c.ACTION); });
}

}  // namespace kaz
