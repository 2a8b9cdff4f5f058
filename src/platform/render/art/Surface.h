// Owning handles of cairo's surfaces, contexts and patterns, and the copies between a cairo image
// and a `Bitmap`. Internal to the art folder; cairo's header stays in the sources.
#pragma once

#include <memory>

#include "platform/render/art/Bitmap.h"
// NOLINTBEGIN(bugprone-reserved-identifier): cairo's own declarations of its types

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;
// NOLINTEND(bugprone-reserved-identifier)

namespace kaz::art {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const;
};
struct ContextDeleter {
    void operator()(cairo_t* context) const;
};
struct PatternDeleter {
    void operator()(cairo_pattern_t* pattern) const;
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// An ARGB image surface; null when cairo cannot make one of that size.
SurfacePtr makeSurface(int width, int height);
// An opaque image surface (no alpha), for layers drawn under everything else.
SurfacePtr makeOpaqueSurface(int width, int height);
ContextPtr makeContext(cairo_surface_t* surface);
// Cairo keeps premultiplied native-endian ARGB words; a bitmap keeps straight RGBA bytes.
Bitmap toBitmap(cairo_surface_t* surface);
SurfacePtr fromBitmap(const Bitmap& bitmap);

}  // namespace kaz::art
