// A dialog is a full-screen panel with an inner panel named "dlg"; showing it grows "dlg"
// from its current scale to 1, hiding it shrinks "dlg" to 0 and then hides the panel. The
// tweens belong to the given owner, so they stop with the screen that shows the dialog.
#pragma once

#include <functional>

namespace kaz {

class Node;
class Owner;

struct Dialog {
    static constexpr const char* INNER_PANEL = "dlg";

    // Shows the panel (on top of its siblings when `toFront`) and grows "dlg" over
    // `seconds`; a closing animation under way is stopped so it cannot hide it again.
    static void show(Owner& owner, Node* panel, float seconds, bool toFront = false);
    // Shrinks "dlg" over `seconds`, then hides the panel and runs `after`. A panel without
    // "dlg" is hidden at once.
    static void hide(Owner& owner, Node* panel, float seconds, std::function<void()> after = {});
};

}  // namespace kaz
