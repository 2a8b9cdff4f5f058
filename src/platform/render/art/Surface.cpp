/*
 * Hands out cairo surfaces and contexts under owning handles and copies pixels between cairo
 * images and bitmaps. Images are created through makeImage, so a failed creation reaches the
 * caller as a null handle. toBitmap and fromBitmap touch pixel memory directly, so both flush
 * first, and fromBitmap marks the surface dirty afterwards. A round trip can lose colour precision
 * at low alpha, because cairo's channels are already multiplied by it.
 */
#include "platform/render/art/Surface.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace kaz::art {

void SurfaceDeleter::operator()(cairo_surface_t* surface) const {
    cairo_surface_destroy(surface);
}

void ContextDeleter::operator()(cairo_t* context) const {
    cairo_destroy(context);
}

void PatternDeleter::operator()(cairo_pattern_t* pattern) const {
    cairo_pattern_destroy(pattern);
}

namespace {

SurfacePtr makeImage(cairo_format_t format, int width, int height) {
    SurfacePtr surface(cairo_image_surface_create(format, width, height));
    // Cairo reports a failed creation through an error surface, not a null pointer. Returning here
    // lets the handle destroy that surface.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    return surface;
}

}  // namespace

SurfacePtr makeSurface(int width, int height) {
    return makeImage(CAIRO_FORMAT_ARGB32, width, height);
}

SurfacePtr makeOpaqueSurface(int width, int height) {
    return makeImage(CAIRO_FORMAT_RGB24, width, height);
}

ContextPtr makeContext(cairo_surface_t* surface) {
    return ContextPtr(cairo_create(surface));
}

Bitmap toBitmap(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    Bitmap out(width, height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Un-premultiplying by a table of 255 / alpha in 16.16 fixed point instead of dividing
    // each channel: this loop runs over every pixel the book draws.
    std::array<std::uint32_t, 256> inverse{};
    for (std::uint32_t a = 1; a < 256; ++a) {
        // Adding a / 2 rounds to nearest. Alpha 128 gives 130560, so a stored red of 64 becomes
        // (64 * 130560 + 32768) >> 16 = 128. The largest product, 255 * inverse[1], still fits 32
        // bits.
        inverse[a] = (255U * 65536U + a / 2U) / a;
    }
    std::uint8_t* dst = out.pixels.data();
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by stride, which may exceed width * 4.
        const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x, dst += 4) {
            std::uint32_t word = 0;
            std::memcpy(&word, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof word);
            const std::uint32_t a = word >> 24U;
            std::uint32_t r = (word >> 16U) & 0xFFU;
            std::uint32_t g = (word >> 8U) & 0xFFU;
            std::uint32_t b = word & 0xFFU;
            // Alpha 0 has no inverse and alpha 255 needs no scaling, so both keep their channels
            // as stored.
            if (a != 0U && a != 255U) {
                const std::uint32_t k = inverse[a];
                r = std::min(255U, (r * k + 32768U) >> 16U);
                g = std::min(255U, (g * k + 32768U) >> 16U);
                b = std::min(255U, (b * k + 32768U) >> 16U);
            }
            dst[0] = static_cast<std::uint8_t>(r);
            dst[1] = static_cast<std::uint8_t>(g);
            dst[2] = static_cast<std::uint8_t>(b);
            dst[3] = static_cast<std::uint8_t>(a);
        }
    }
    return out;
}

SurfacePtr fromBitmap(const Bitmap& bitmap) {
    SurfacePtr surface = makeSurface(bitmap.width, bitmap.height);
    if (!surface) {
        return nullptr;
    }
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const std::uint8_t* src = bitmap.pixels.data();
    for (int y = 0; y < bitmap.height; ++y) {
        unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < bitmap.width; ++x) {
            const std::uint32_t a = src[3];
            // Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100. No channel
            // ends up above its alpha, as cairo's premultiplied format requires.
            const std::uint32_t r = (src[0] * a + 127U) / 255U;
            const std::uint32_t g = (src[1] * a + 127U) / 255U;
            const std::uint32_t b = (src[2] * a + 127U) / 255U;
            const std::uint32_t word = (a << 24U) | (r << 16U) | (g << 8U) | b;
            std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &word, sizeof word);
            src += 4;
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

}  // namespace kaz::art
