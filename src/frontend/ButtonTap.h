// Pressed feedback by size: the element shrinks to 0.85 of its resting scale while the
// pointer is down on it and returns to it on release. The resting scale is the one the
// element has when its scene starts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/Component.h"
#include "platform/Math.h"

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

// A picture button of the screens' look: its caption "Text" (none when empty), its pressed
// picture (the "button/" pictures have one) and the shrink feedback. The caption is 0.36 of
// the button's height and as wide as the button unless its size or width is given.
Node& captionButton(Node& parent, std::string_view name, Vec2 position, Vec2 size,
                    std::string_view sprite, std::string caption, std::function<void()> action,
                    float captionSize = 0.0F, float captionWidth = 0.0F);

}  // namespace kaz
