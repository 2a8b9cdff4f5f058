// A picture drawn by the art library: RGBA pixels with straight (not premultiplied) alpha,
// row by row from the top-left, four bytes a pixel and no padding. That is the layout an
// RGBA texture upload takes as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kaz {

struct Rgba8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend bool operator==(Rgba8, Rgba8) = default;
};

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    Bitmap() = default;
    Bitmap(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4U) {}

    [[nodiscard]] bool empty() const { return width <= 0 || height <= 0; }
    // The pixel at (x, y); a point outside the picture reads as transparent black.
    [[nodiscard]] Rgba8 at(int x, int y) const;
    void set(int x, int y, Rgba8 colour);
};

}  // namespace kaz
