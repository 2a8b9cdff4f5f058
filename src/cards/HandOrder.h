// The display order of a hand: the cards grouped by colour, each group in ascending rank,
// the groups ordered by their lowest rank. The computer player takes the first matching
// card in this order, and every device keeps every hand in it, so it must be exact.
#pragma once

#include <vector>

namespace kaz {

class Card;

// The display order of `cards` (which is not changed). Groups are taken in the order in
// which their colour first occurs, and both orderings are stable, so ties keep the hand's
// previous order. Null entries are left out.
[[nodiscard]] std::vector<Card*> getGroupedCards(const std::vector<Card*>& cards);

}  // namespace kaz
