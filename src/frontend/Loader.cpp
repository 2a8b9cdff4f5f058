#include "frontend/Loader.h"

#include <cmath>

#include "platform/Node.h"

namespace kaz {

float wrapDegrees(float degrees) {
    const float wrapped = std::fmod(degrees, 360.0F);
    return wrapped < 0.0F ? wrapped + 360.0F : wrapped;
}

Loader::Loader(Node& node, Vec3 speed) : Component(node), Speed(speed), thisTransform(&node) {}

void Loader::update(float dt) {
    // The turns add up angle by angle: exact for a turn about one axis, which is how
    // indicators spin.
    const Vec3 turned = thisTransform->rotation() + Speed * dt;
    thisTransform->setRotation(
        {wrapDegrees(turned.x), wrapDegrees(turned.y), wrapDegrees(turned.z)});
}

}  // namespace kaz
