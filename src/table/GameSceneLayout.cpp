// The layout of "GameScene", three or four seats: the player along the bottom, seat 1 up
// the left edge, seat 2 along the top, seat 3 up the right edge (left empty with three).
#include "table/TableBuilder.h"
#include "table/TableLayout.h"

namespace kaz {

void buildGameScene(Node& root) {
    TableArrangement arrangement;
    arrangement.seats = {{
        {{-212.55F, -280.0F}, 0},
        {{-550.0F, -52.0F}, 1},
        {{-91.05F, 275.0F}, 2},
        {{550.0F, -120.0F}, 3},
    }};
    arrangement.panels = {
        {{-490.0F, -280.0F}, {-550.0F, 250.0F}, {-210.0F, 280.0F}, {550.0F, 210.0F}}};
    assembleTable(root, arrangement);
}

}  // namespace kaz
