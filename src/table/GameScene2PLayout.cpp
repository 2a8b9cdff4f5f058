// The layout of "GameScene_2P", two seats: the player along the bottom, the opponent along
// the top. The opponent's badge is panel 2, the one a two-player table shows; seats 2 and
// 3 keep anchors and parts at the sides, never used.
#include "table/TableBuilder.h"
#include "table/TableLayout.h"

namespace kaz {

void buildGameScene2P(Node& root) {
    TableArrangement arrangement;
    arrangement.seats = {{
        {{-212.55F, -280.0F}, 0},
        {{-91.05F, 275.0F}, 2},
        {{-550.0F, -52.0F}, 1},
        {{550.0F, -120.0F}, 3},
    }};
    arrangement.panels = {
        {{-490.0F, -280.0F}, {-550.0F, 250.0F}, {-300.0F, 280.0F}, {550.0F, 210.0F}}};
    assembleTable(root, arrangement);
}

}  // namespace kaz
