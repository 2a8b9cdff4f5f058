/*
 * Stores the action a layout hands over and runs it on a tap of its node.
 */
#include "table/TapAction.h"

#include <utility>

#include "platform/Node.h"

namespace kaz {

// An empty action is allowed: the node still becomes interactive, and a tap on it then does
// nothing.
TapAction::TapAction(Node& node, std::function<void()> action)
    : Component(node), mAction(std::move(action)) {
    node.setInteractive(true);
}

void TapAction::onTap() {
    if (mAction) {
        mAction();
    }
}

}  // namespace kaz
