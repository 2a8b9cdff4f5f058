/*
 * Sorts a hand in steps that depend on each other: gather the cards by colour, sort inside the
 * groups, then sort the groups and join them.
 */
#include "cards/HandOrder.h"

#include <algorithm>

#include "cards/Card.h"

namespace kaz {

std::vector<Card*> getGroupedCards(const std::vector<Card*>& cards) {
    std::vector<std::vector<Card*>> groups;
    for (Card* card : cards) {
        if (card == nullptr) {
            continue;
        }
        auto group = std::find_if(groups.begin(), groups.end(), [card](const auto& g) {
            // A group is created with a card in it, so front() exists.
            return g.front()->COLOR == card->COLOR;
        });
        if (group == groups.end()) {
            groups.push_back({card});
        } else {
            group->push_back(card);
        }
    }
    for (auto& group : groups) {
        std::stable_sort(group.begin(), group.end(),
                         [](const Card* a, const Card* b) { return a->RANK < b->RANK; });
    }
    // Needs the groups sorted first, so that front() is the lowest rank. Red 7, blue 3, red 2
    // becomes red 2, red 7, blue 3.
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        return a.front()->RANK < b.front()->RANK;
    });
    std::vector<Card*> ordered;
    ordered.reserve(cards.size());
    for (const auto& group : groups) {
        ordered.insert(ordered.end(), group.begin(), group.end());
    }
    return ordered;
}

}  // namespace kaz
