// Spins a busy indicator: every frame the element turns by `Speed` degrees per second
// about the x, y and z axes (z points at the viewer). The default turns it about its
// vertical axis, which shows as a coin-like flip.
#pragma once

#include "platform/Component.h"
#include "platform/Math.h"

namespace kaz {

class Loader : public Component {
public:
    explicit Loader(Node& node, Vec3 speed = {0.0F, 20.0F, 0.0F});

    Vec3 Speed;
    Node* thisTransform = nullptr;  // the element itself

protected:
    void update(float dt) override;
};

// An angle in degrees brought into 0 (included) to 360 (excluded).
[[nodiscard]] float wrapDegrees(float degrees);

}  // namespace kaz
