// What a test's hands need to know of the running game, whoever the hands are: the
// desktop's script driver (ScriptDriver.h) and the browser page's test hooks read the same
// answers. A node "shown" by a path ("A/dlg/B": the first name found anywhere, the rest
// below it), the first shown text that starts with a prefix, the player's playable card,
// and the move a plain player makes next at the table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kaz {

class App;
class Card;
class Node;
class Text;

namespace probe {

[[nodiscard]] Node* shown(App& app, std::string_view path);
[[nodiscard]] Text* shownTextStarting(App& app, std::string_view prefix);
// A playable card of the player's hand, not a wild one when there is another; none while
// the colour picker is open.
[[nodiscard]] Card* litCard(App& app);

// The player's next move: the colour the hand holds most while the picker is open, the
// call when it shows, a playable card, else the draw pile; none while nothing can be done.
struct Move {
    Node* node = nullptr;
    std::string what;  // "colour 2", "call", "play color=1 rank=7", "draw"
};
[[nodiscard]] std::optional<Move> nextMove(App& app);

}  // namespace probe
}  // namespace kaz
