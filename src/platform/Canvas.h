// The logical canvas every layout works in: a landscape of 1280 x 720 units, origin at
// its centre, y up. The window letterboxes it into any size (Letterbox), the art book
// gives full-screen pictures its size, and the scenes' layouts place their nodes on it.
#pragma once

#include "platform/Math.h"

namespace kaz {

struct Canvas {
    static constexpr int WIDTH = 1280;
    static constexpr int HEIGHT = 720;
    static constexpr Vec2 SIZE{static_cast<float>(WIDTH), static_cast<float>(HEIGHT)};
    static constexpr Vec2 HALF{SIZE.x * 0.5F, SIZE.y * 0.5F};  // from the centre to an edge
};

}  // namespace kaz
