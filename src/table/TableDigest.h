// A compact, comparable picture of one device's table: the draw pile and the discard pile
// in order, each hand (as a sorted set of cards: a hand's display order is the device's own
// business) by actor number, the colour and rank to match, the direction of play and whose
// turn it is by actor number; in a match, its target and standing. Seats are local to a device,
// actor numbers are not, so two devices at one table have equal digests whenever they agree on the
// round.
//
// A card is one byte: its colour times 16 plus its rank.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kaz {

struct RoundState;

struct TableDigest {
    std::vector<std::uint8_t> drawPile;     // from the front (dealt first) to the back
    std::vector<std::uint8_t> discardPile;  // oldest first; the last is open
    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> hands;  // by actor number
    std::int32_t color = -1;
    std::int32_t rank = -1;
    std::int32_t direction = 0;
    std::int32_t turnActor = 0;  // 0: no turn is running
    // In a match: its target and each seat's total by actor number, with 1 added for a
    // seat still playing (total * 2 + 1) and nothing for one that left; empty in a single
    // round.
    std::int32_t matchTarget = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> standing;

    bool operator==(const TableDigest&) const = default;

    // The whole digest as one readable line.
    [[nodiscard]] std::string text() const;
};

[[nodiscard]] TableDigest digestOf(const RoundState& round);

// A card byte as a short readable code: colour letter and rank ("r7", "gS", "wF").
[[nodiscard]] std::string cardCode(std::uint8_t card);

// The first thing in which the two digests differ, told in words ("the discard pile: card
// 12 is r7 on one and g3 on the other"); none when they are equal.
[[nodiscard]] std::optional<std::string> firstDifference(const TableDigest& one,
                                                         const TableDigest& other);

}  // namespace kaz
