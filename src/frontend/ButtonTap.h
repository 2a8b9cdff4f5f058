// Pressed feedback by size: the element shrinks to 0.85 of its resting scale while the
// pointer is down on it and returns to it on release. The resting scale is the one the
// element has when its scene starts.
#pragma once

#include "platform/Component.h"

namespace kaz {

class ButtonTap : public Component {
public:
    static constexpr float PRESSED_SHARE = 0.85F;

    explicit ButtonTap(Node& node);

    // The resting scale; z is kept for the element's depth, which a flat node leaves at 1.
    float scaleX = 1.0F;
    float scaleY = 1.0F;
    float scaleZ = 1.0F;

    void onPointerDown(const PointerEvent& event) override;
    void onPointerUp(const PointerEvent& event) override;

protected:
    void start() override;
};

}  // namespace kaz
