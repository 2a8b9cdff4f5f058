/*
 * Reads and writes single pixels of a bitmap through one shared index formula. Points outside the
 * picture are caught before the buffer is touched: a read gives zeros and a write is dropped.
 */
#include "platform/render/art/Bitmap.h"

namespace kaz {

Rgba8 Bitmap::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return {};
    }
    // Widened before multiplying so that a large picture cannot overflow int. At width 100, (3, 2)
    // gives 812.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4U;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

void Bitmap::set(int x, int y, Rgba8 colour) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4U;
    pixels[i] = colour.r;
    pixels[i + 1] = colour.g;
    pixels[i + 2] = colour.b;
    pixels[i + 3] = colour.a;
}

}  // namespace kaz
