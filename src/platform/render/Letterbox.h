// Where the logical canvas (Canvas.h: origin at the centre, y up) lies in a window
// of any pixel size: scaled uniformly to fit and centred, with bars on the longer sides.
// Pointer positions come back through the same mapping, so a tap lands where it is seen.
#pragma once

#include <algorithm>

#include "platform/Canvas.h"
#include "platform/Math.h"

namespace kaz {

struct Letterbox {
    float scale = 1.0F;  // pixels per canvas unit
    float offsetX = 0.0F;
    float offsetY = 0.0F;  // top-left of the canvas, in pixels

    [[nodiscard]] static Letterbox fit(int pixelWidth, int pixelHeight) {
        Letterbox box;
        const float w = static_cast<float>(std::max(pixelWidth, 1));
        const float h = static_cast<float>(std::max(pixelHeight, 1));
        box.scale = std::min(w / Canvas::SIZE.x, h / Canvas::SIZE.y);
        box.offsetX = (w - Canvas::SIZE.x * box.scale) * 0.5F;
        box.offsetY = (h - Canvas::SIZE.y * box.scale) * 0.5F;
        return box;
    }

    [[nodiscard]] Vec2 toPixels(Vec2 canvas) const {
        return {offsetX + (canvas.x + Canvas::HALF.x) * scale,
                offsetY + (Canvas::HALF.y - canvas.y) * scale};
    }
    [[nodiscard]] Vec2 toCanvas(Vec2 pixels) const {
        return {(pixels.x - offsetX) / scale - Canvas::HALF.x,
                Canvas::HALF.y - (pixels.y - offsetY) / scale};
    }
    // Whether a pixel falls on the canvas rather than on a bar.
    [[nodiscard]] bool onCanvas(Vec2 pixels) const {
        const Vec2 c = toCanvas(pixels);
        return c.x >= -Canvas::HALF.x && c.x <= Canvas::HALF.x && c.y >= -Canvas::HALF.y &&
               c.y <= Canvas::HALF.y;
    }
};

}  // namespace kaz
