/*
 * Builds finished pictures in memory from the art book's drawings and saves them as PNG.
 * composeParts runs partBitmap over a card's parts to draw and tint them, then hands the results
 * to composeBitmaps, which paints them back to front on a cairo surface and reads the pixels back.
 * contactSheet works in two passes, because the sheet's height is known only after its tiles have
 * been placed. Nothing is kept between calls, and a picture that cannot be made comes back as a
 * default Bitmap.
 */
#include "platform/render/art/ArtSheet.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/render/art/Fonts.h"
#include "platform/render/art/Paint.h"
#include "platform/render/art/Surface.h"

namespace kaz {

// Tint factors have to stay within 0 to 1: 200 times 0.5 gives 100, but the cast to a byte does
// not clamp a larger product. Alpha is multiplied too, so a tint can fade the picture.
Bitmap partBitmap(const ArtBook& book, const CardPart& part, float scale) {
    DrawnSprite drawn = book.drawForNode(part.sprite, part.size, scale);
    if (!drawn.ok()) {
        return {};
    }
    // The multiplied tint, as the window applies a node's colour to its picture.
    const Color t = part.tint;
    std::vector<std::uint8_t>& px = drawn.bitmap.pixels;
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        px[i] = static_cast<std::uint8_t>(std::lround(px[i] * t.r));
        px[i + 1] = static_cast<std::uint8_t>(std::lround(px[i + 1] * t.g));
        px[i + 2] = static_cast<std::uint8_t>(std::lround(px[i + 2] * t.b));
        px[i + 3] = static_cast<std::uint8_t>(std::lround(px[i + 3] * t.a));
    }
    // A member of a local is not moved implicitly on return; without std::move the pixels would be
    // copied.
    return std::move(drawn.bitmap);
}

Bitmap composeBitmaps(const std::vector<PlacedBitmap>& layers, Vec2 canvasSize, float scale) {
    // A canvas that rounds to nothing still gets one pixel each way.
    const int width = std::max(1, static_cast<int>(std::lround(canvasSize.x * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(canvasSize.y * scale)));
    const art::SurfacePtr surface = art::makeSurface(width, height);
    if (!surface) {
        return {};
    }
    const art::ContextPtr context = art::makeContext(surface.get());
    cairo_t* cr = context.get();
    for (const PlacedBitmap& layer : layers) {
        if (layer.bitmap.empty()) {
            continue;
        }
        const art::SurfacePtr image = art::fromBitmap(layer.bitmap);
        if (!image) {
            continue;
        }
        cairo_save(cr);
        // Cairo applies the last transform first, so read these upwards: centre the picture on the
        // origin, stretch it to its layout size, turn it, place it, scale to pixels. On a 100 by
        // 140 canvas a centre of (10, 20) lands at (60, 50), which is pixel (120, 100) at scale 2.
        cairo_scale(cr, scale, scale);
        // Layout units with y up and the origin at the centre, to the canvas's y down.
        cairo_translate(cr, canvasSize.x * 0.5 + layer.centre.x,
                        canvasSize.y * 0.5 - layer.centre.y);
        // Positive cairo angles turn clockwise when y points down, hence the minus for an
        // anticlockwise rotation.
        cairo_rotate(cr, -layer.rotation * std::numbers::pi / 180.0);
        cairo_scale(cr, layer.size.x / layer.bitmap.width, layer.size.y / layer.bitmap.height);
        cairo_translate(cr, -layer.bitmap.width * 0.5, -layer.bitmap.height * 0.5);
        cairo_set_source_surface(cr, image.get(), 0, 0);
        // The filter belongs to the current source pattern, so it must be set after the source.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    return art::toBitmap(surface.get());
}

Bitmap composeParts(const ArtBook& book, const std::vector<CardPart>& parts, Vec2 cardSize,
                    float scale) {
    std::vector<PlacedBitmap> layers;
    layers.reserve(parts.size());
    for (const CardPart& part : parts) {
        // A part that could not be drawn still gets an entry; composeBitmaps skips it.
        layers.push_back({partBitmap(book, part, scale), part.centre, part.size, part.rotation});
    }
    return composeBitmaps(layers, cardSize, scale);
}

Bitmap contactSheet(const ArtBook& book, const std::vector<SheetSection>& sections, float scale) {
    constexpr double COLUMN = 1900.0;  // layout units of one row
    constexpr double LARGEST = 420.0;  // longest side of one tile
    constexpr double GAP = 18.0;
    constexpr double LABEL = 16.0;
    constexpr double TITLE = 34.0;

    struct Tile {
        Bitmap bitmap;
        std::string label;
        double x, y, w, h;
    };
    std::vector<Tile> tiles;
    std::vector<std::pair<std::string, double>> titles;
    double y = GAP;
    for (const SheetSection& section : sections) {
        titles.emplace_back(section.title, y);
        y += TITLE;
        double x = GAP;
        double rowHeight = 0.0;
        // Puts one tile at the cursor, starting a new row when it would cross the column's end.
        // The x > GAP test keeps a tile wider than the column from leaving an empty row above
        // itself.
        const auto place = [&](Bitmap bitmap, std::string label, double w, double h) {
            // A label is about 6.5 units a character at its size; the tile is as wide as it.
            const double wide = std::max(w, 6.5 * static_cast<double>(label.size()));
            if (x + wide > COLUMN && x > GAP) {
                x = GAP;
                y += rowHeight + GAP + LABEL;
                rowHeight = 0.0;
            }
            tiles.push_back({std::move(bitmap), std::move(label), x, y, w, h});
            x += wide + GAP;
            rowHeight = std::max(rowHeight, h);
        };
        for (const std::string& name : section.names) {
            const std::optional<Vec2> size = book.logicalSize(name);
            if (!size) {
                continue;
            }
            // Shrinks but never enlarges: 840 by 420 becomes 420 by 210, while 100 by 50 stays as
            // it is.
            const double shrink = std::min(1.0, LARGEST / std::max(size->x, size->y));
            const double w = size->x * shrink;
            const double h = size->y * shrink;
            // Drawn afresh at the shrunk pixel size, so the sheet needs no resampling later.
            DrawnSprite drawn =
                book.drawSized(name, std::max(1, static_cast<int>(std::lround(w * scale))),
                               std::max(1, static_cast<int>(std::lround(h * scale))));
            if (drawn.ok()) {
                place(std::move(drawn.bitmap), name, w, h);
            }
        }
        for (const Bitmap& bitmap : section.extra) {
            // These are already in sheet pixels, so dividing by the scale gives layout units: 300
            // pixels at scale 2 take 150.
            place(bitmap, {}, bitmap.width / scale, bitmap.height / scale);
        }
        // Closes the last row with its label space, then adds a second gap before the next title.
        y += rowHeight + GAP + LABEL + GAP;
    }

    const int width = static_cast<int>(std::lround(COLUMN * scale));
    const int height = static_cast<int>(std::lround(y * scale));
    const art::SurfacePtr surface = art::makeSurface(width, height);
    if (!surface) {
        return {};
    }
    const art::ContextPtr context = art::makeContext(surface.get());
    cairo_t* cr = context.get();
    cairo_scale(cr, scale, scale);
    const art::FontPtr labelFont = art::loadFont(art::DEFAULT_LABEL_FONT);
    const art::FontPtr titleFont = art::loadFont(art::DEFAULT_FONT);
    const auto useFont = [cr](const art::FontPtr& font, bool bold) {
        if (font) {
            cairo_set_font_face(cr, font.get());
        } else {
            cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                                   bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        }
    };
    art::setColour(cr, art::hex(0x6E7179));
    cairo_paint(cr);
    for (const auto& [title, top] : titles) {
        useFont(titleFont, true);
        cairo_set_font_size(cr, 20);
        art::setColour(cr, art::hex(0xF2F2F2));
        cairo_move_to(cr, GAP, top + 22);
        cairo_show_text(cr, title.c_str());
    }
    for (const Tile& tile : tiles) {
        const art::SurfacePtr image = art::fromBitmap(tile.bitmap);
        if (!image) {
            continue;
        }
        cairo_save(cr);
        cairo_translate(cr, tile.x, tile.y);
        // Undoes the sheet-wide scale, because tile bitmaps already hold final pixels; only their
        // positions are in layout units.
        cairo_scale(cr, 1.0 / scale, 1.0 / scale);
        cairo_set_source_surface(cr, image.get(), 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        if (!tile.label.empty()) {
            useFont(labelFont, false);
            cairo_set_font_size(cr, 11);
            art::setColour(cr, art::hex(0xE8E8E8));
            cairo_move_to(cr, tile.x, tile.y + tile.h + 13);
            cairo_show_text(cr, tile.label.c_str());
        }
    }
    return art::toBitmap(surface.get());
}

// The error text is set on failure and left untouched on success.
bool writePng(const Bitmap& bitmap, const std::string& path, std::string& error) {
    const art::SurfacePtr surface = art::fromBitmap(bitmap);
    if (!surface) {
        error = "no pixel buffer for the picture";
        return false;
    }
    const cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot write ")
                    .append(path)
                    .append(": ")
                    .append(cairo_status_to_string(status));
        return false;
    }
    return true;
}

}  // namespace kaz
