#include "data/TapHandler.h"

#include "platform/Node.h"

namespace kaz {

TapHandler::TapHandler(Node& node, Action action) : Component(node), mAction(std::move(action)) {
    node.setInteractive(true);
}

void TapHandler::onTap() {
    if (mAction) {
        // A copy: the action may replace itself or remove this node.
        const Action action = mAction;
        action();
    }
}

}  // namespace kaz
