// What the two table layouts share: the builder of a whole table scene from a seat
// arrangement. A layout gives, per seat, where its hand anchor starts (in scene units),
// and which badge panel carries the
// seat's parts; and per badge panel where it stands on the canvas. Hands run to the right,
// and up at the side seats of a larger table.
#pragma once

#include <array>
#include <cstdint>

#include "platform/Math.h"

namespace kaz {

class Node;

struct SeatPlacement {
    Vec2 anchor;             // start of the hand, scene units
    std::int32_t panel = 0;  // the badge panel that holds this seat's parts
};

struct TableArrangement {
    std::array<SeatPlacement, 4> seats;
    std::array<Vec2, 4> panels;  // badge panel centres, canvas units
};

// Builds the table under `root`: the table's object with the table controller, the
// session and the deck, and every presentation part.
void buildTable(Node& root, const TableArrangement& arrangement);

}  // namespace kaz
