// The rules object of a table: which cards of a hand may be played on the open card, and
// which one a computer player plays. A card may be played when its colour or its rank
// matches, or when it is wild; every action has its own rank, so a rank match between
// action cards is a match of their actions. Neither question changes the hand.
#pragma once

#include <cstdint>
#include <vector>

#include "cards/Constants.h"

namespace kaz {

class Card;
struct Player;

class KAZ {
public:
    std::vector<Player*> mPlayers;  // the table's seats; the rules do not read them

    void setPlayers(std::vector<Player*> players);

    // The playable cards: in hand order those that match COLOR or RANK, then in hand order
    // the wild cards. A wild card that also matched (only while the colour to match is
    // COLOR_BLACK) is listed twice.
    [[nodiscard]] std::vector<Card*> getDroppableCardList(const std::vector<Card*>& cardsList,
                                                          std::int32_t RANK,
                                                          CARD_COLORS COLOR) const;

    // The computer's card: the first of the colour to match, else the first of the rank,
    // else the first wild card; null when nothing is playable.
    [[nodiscard]] Card* getDropCard(const std::vector<Card*>& cardsList, std::int32_t RANK,
                                    CARD_COLORS COLOR) const;
};

}  // namespace kaz
