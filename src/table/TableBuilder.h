// What the two table layouts share: the builder of a whole table scene from a seat
// arrangement. A layout gives, per seat, where its hand anchor starts (in scene units),
// and which badge panel carries the
// seat's parts; and per badge panel where it stands on the canvas. Hands run to the right,
// and up at the side seats of a larger table.
//
// `buildTable` builds the picture (TableLayout.cpp) and knows the controller only as the
// `TableControls` its buttons call; `assembleTable` (TableScene.cpp) puts the table
// controller and the session on the table's object and hands them the view.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/Math.h"
#include "table/TableView.h"

namespace kaz {

class App;
class Node;

struct SeatPlacement {
    Vec2 anchor;             // start of the hand, scene units
    std::int32_t panel = 0;  // the badge panel that holds this seat's parts
};

struct TableArrangement {
    std::array<SeatPlacement, 4> seats;
    std::array<Vec2, 4> panels;  // badge panel centres, canvas units
};

// Puts the controller on the table's object (which holds the deck already) and returns
// what the buttons call.
using MakeTable = std::function<TableControls&(Node& tableObject)>;

// Builds the table's picture under `root`, the table's object with the deck among it, and
// returns the nodes it built.
TableView buildTable(Node& root, const TableArrangement& arrangement, const MakeTable& makeTable);

// Builds the whole table scene under `root`: the picture, the table controller, the
// session and the deck.
void assembleTable(Node& root, const TableArrangement& arrangement);

// The table's pre-made clips (the wild-card flash, the colour change, a seat's call).
void defineTableClips(App& app);

}  // namespace kaz
