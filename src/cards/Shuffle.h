// The order of the deck for a round: a uniformly random permutation of the creation
// indices, drawn on one device, and its application to the cards on every device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kaz {

class Card;
class Random;

// The elements of `list` in random order: repeatedly draw one of the remaining elements
// uniformly, append it to the result and remove it. Every order is equally likely.
[[nodiscard]] std::vector<std::int32_t> shuffleIndexes(std::vector<std::int32_t> list,
                                                       Random& random);

// A shuffle of the creation indices 0 to 53.
[[nodiscard]] std::vector<std::int32_t> getShuffledCardIndices(Random& random);

// Whether `indices` holds each of 0 .. count-1 exactly once.
[[nodiscard]] bool isPermutation(const std::vector<std::int32_t>& indices, std::size_t count);

// The cards reordered by a permutation: position j holds the card of creation index
// permutation[j]. None when the permutation is not one of 0 .. cards.size()-1.
[[nodiscard]] std::optional<std::vector<Card*>> applyPermutation(
    const std::vector<Card*>& cardsInCreationOrder, const std::vector<std::int32_t>& permutation);

}  // namespace kaz
