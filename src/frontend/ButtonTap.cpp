/*
 * Shrinks the node on press and restores it on release, both times from the scale stored at start,
 * so repeated presses do not add up.
 */
#include "frontend/ButtonTap.h"

#include "platform/Node.h"

namespace kaz {

ButtonTap::ButtonTap(Node& node) : Component(node) {
    node.setInteractive(true);
}

void ButtonTap::start() {
    scaleX = node().scale().x;
    scaleY = node().scale().y;
}

void ButtonTap::onPointerDown(const PointerEvent& /*event*/) {
    node().setScale(
        {scaleX - scaleX * (1.0F - PRESSED_SHARE), scaleY - scaleY * (1.0F - PRESSED_SHARE)});
}

void ButtonTap::onPointerUp(const PointerEvent& /*event*/) {
    node().setScale({scaleX, scaleY});
}

}  // namespace kaz
