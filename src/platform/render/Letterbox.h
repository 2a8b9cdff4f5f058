// Where the logical canvas (1280 x 720 units, origin at the centre, y up) lies in a window
// of any pixel size: scaled uniformly to fit and centred, with bars on the longer sides.
// Pointer positions come back through the same mapping, so a tap lands where it is seen.
#pragma once

#include <algorithm>

#include "platform/Math.h"

namespace kaz {

struct Letterbox {
    static constexpr float CANVAS_WIDTH = 1280.0F;
    static constexpr float CANVAS_HEIGHT = 720.0F;

    float scale = 1.0F;  // pixels per canvas unit
    float offsetX = 0.0F;
    float offsetY = 0.0F;  // top-left of the canvas, in pixels

    [[nodiscard]] static Letterbox fit(int pixelWidth, int pixelHeight) {
        Letterbox box;
        const float w = static_cast<float>(std::max(pixelWidth, 1));
        const float h = static_cast<float>(std::max(pixelHeight, 1));
        box.scale = std::min(w / CANVAS_WIDTH, h / CANVAS_HEIGHT);
        box.offsetX = (w - CANVAS_WIDTH * box.scale) * 0.5F;
        box.offsetY = (h - CANVAS_HEIGHT * box.scale) * 0.5F;
        return box;
    }

    [[nodiscard]] Vec2 toPixels(Vec2 canvas) const {
        return {offsetX + (canvas.x + CANVAS_WIDTH * 0.5F) * scale,
                offsetY + (CANVAS_HEIGHT * 0.5F - canvas.y) * scale};
    }
    [[nodiscard]] Vec2 toCanvas(Vec2 pixels) const {
        return {(pixels.x - offsetX) / scale - CANVAS_WIDTH * 0.5F,
                CANVAS_HEIGHT * 0.5F - (pixels.y - offsetY) / scale};
    }
    // Whether a pixel falls on the canvas rather than on a bar.
    [[nodiscard]] bool onCanvas(Vec2 pixels) const {
        const Vec2 c = toCanvas(pixels);
        return c.x >= -CANVAS_WIDTH * 0.5F && c.x <= CANVAS_WIDTH * 0.5F &&
               c.y >= -CANVAS_HEIGHT * 0.5F && c.y <= CANVAS_HEIGHT * 0.5F;
    }
};

}  // namespace kaz
