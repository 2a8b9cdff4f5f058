/*
 * Two tweens start each other from their completion callbacks, which gives an endless bob; both
 * are owned by this component, whose methods those callbacks call.
 */
#include "frontend/ArrowMove.h"

#include "platform/App.h"
#include "platform/Node.h"

namespace kaz {

ArrowMove::ArrowMove(Node& node) : Component(node) {}

void ArrowMove::start() {
    moveUp();
}

void ArrowMove::moveUp() {
    app().tweens().move(node(), TOP, HALF_CYCLE_SECONDS).owner(*this).onComplete([this] {
        moveDown();
    });
}

void ArrowMove::moveDown() {
    app().tweens().moveY(node(), 0.0F, HALF_CYCLE_SECONDS).owner(*this).onComplete([this] {
        moveUp();
    });
}

}  // namespace kaz
