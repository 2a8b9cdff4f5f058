/*
 * Scales a panel's inner node up or down with a tween, switching the panel on before the growth
 * and off once the shrink completes. Both directions first cancel the tweens on the inner node, so
 * the latest call decides how the panel ends.
 */
#include "platform/widgets/Dialog.h"

#include <utility>

#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Owner.h"

namespace kaz {

void Dialog::show(Owner& owner, Node* panel, float seconds, bool toFront) {
    if (panel == nullptr) {
        return;
    }
    panel->setActive(true);
    if (toFront) {
        panel->setAsLastSibling();
    }
    if (Node* dlg = panel->find(INNER_PANEL)) {
        TweenSystem& tweens = panel->app().tweens();
        tweens.cancel(*dlg);
        tweens.scale(*dlg, {1.0F, 1.0F}, seconds).ease(Ease::OutBack).owner(owner);
    }
}

void Dialog::hide(Owner& owner, Node* panel, float seconds, std::function<void()> after) {
    if (panel == nullptr) {
        return;
    }
    Node* dlg = panel->find(INNER_PANEL);
    if (dlg == nullptr) {
        panel->setActive(false);
        // Runs inside this call, not later as on the animated path.
        if (after) {
            after();
        }
        return;
    }
    TweenSystem& tweens = panel->app().tweens();
    tweens.cancel(*dlg);
    tweens.scale(*dlg, {0.0F, 0.0F}, seconds)
        .ease(Ease::InBack)
        .owner(owner)
        .onComplete([panel, after = std::move(after)] {
            // Switched off before `after` runs, so a callback that shows this panel again is not
            // undone.
            panel->setActive(false);
            if (after) {
                after();
            }
        });
}

}  // namespace kaz
