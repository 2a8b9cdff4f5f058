// Moving a card between the table's parents (the draw pile, a hand anchor, the discard
// pile) without a jump: the node keeps its place on the canvas and its tweens then carry
// it to its spot in the new parent.
#pragma once

#include "platform/Math.h"
#include "platform/Node.h"

namespace kaz {

inline void moveUnderKeepingPlace(Node& node, Node& parent) {
    if (node.parent() == &parent) {
        return;
    }
    const Vec2 world = node.worldPosition();
    node.setParent(parent);
    node.setWorldPosition(world);
}

// Where `target`'s centre lies in the local space of `space`.
inline Vec2 positionIn(const Node& space, const Node& target) {
    return space.worldToLocal(target.worldPosition());
}

}  // namespace kaz
