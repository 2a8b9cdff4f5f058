/*
 * Draws a random order of creation indices and turns such an order back into cards.
 * applyPermutation checks its input through isPermutation before it indexes, so a malformed list
 * gives no result instead of a read out of bounds.
 */
#include "cards/Shuffle.h"

#include <numeric>
#include <utility>

#include "cards/Constants.h"
#include "platform/Random.h"

namespace kaz {

std::vector<std::int32_t> shuffleIndexes(std::vector<std::int32_t> list, Random& random) {
    std::vector<std::int32_t> shuffled;
    shuffled.reserve(list.size());
    while (!list.empty()) {
        // With three elements left k must be 0, 1 or 2, so this relies on range leaving out its
        // upper bound.
        const auto k =
            static_cast<std::size_t>(random.range(0, static_cast<std::int32_t>(list.size())));
        shuffled.push_back(list[k]);
        // Erasing keeps the remaining elements in order, so the result depends only on the input
        // and the numbers drawn.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
    }
    return shuffled;
}

std::vector<std::int32_t> getShuffledCardIndices(Random& random) {
    std::vector<std::int32_t> indices(static_cast<std::size_t>(Constants::NUM_OF_CARDS));
    std::iota(indices.begin(), indices.end(), 0);
    return shuffleIndexes(std::move(indices), random);
}

bool isPermutation(const std::vector<std::int32_t>& indices, std::size_t count) {
    // With the right length, indices in range and no repeats, no index can be missing: {0, 2, 2}
    // for count 3 fails at the second 2.
    if (indices.size() != count) {
        return false;
    }
    std::vector<bool> seen(count, false);
    for (const std::int32_t index : indices) {
        if (index < 0 || static_cast<std::size_t>(index) >= count) {
            return false;
        }
        const auto at = static_cast<std::size_t>(index);
        if (seen[at]) {
            return false;
        }
        seen[at] = true;
    }
    return true;
}

std::optional<std::vector<Card*>> applyPermutation(const std::vector<Card*>& cardsInCreationOrder,
                                                   const std::vector<std::int32_t>& permutation) {
    if (!isPermutation(permutation, cardsInCreationOrder.size())) {
        return std::nullopt;
    }
    std::vector<Card*> ordered;
    ordered.reserve(permutation.size());
    for (const std::int32_t index : permutation) {
        ordered.push_back(cardsInCreationOrder[static_cast<std::size_t>(index)]);
    }
    return ordered;
}

}  // namespace kaz
