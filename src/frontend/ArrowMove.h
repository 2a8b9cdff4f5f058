// Makes a pointing arrow bob: from its scene's start it moves to (-13, 8) over 0.5 s, then
// its y back to 0 over 0.5 s, and again, for as long as it lives. After the first move the
// arrow stays at x -13 and goes up 8 units and down once a second.
#pragma once

#include "platform/Component.h"
#include "platform/Math.h"

namespace kaz {

class ArrowMove : public Component {
public:
    static constexpr Vec2 TOP{-13.0F, 8.0F};
    static constexpr float HALF_CYCLE_SECONDS = 0.5F;

    explicit ArrowMove(Node& node);

protected:
    void start() override;

private:
    void moveUp();
    void moveDown();
};

}  // namespace kaz
