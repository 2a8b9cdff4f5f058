#include "platform/render/art/ArtSheet.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/render/art/Fonts.h"
#include "platform/render/art/Paint.h"
#include "platform/render/art/Surface.h"

namespace kaz {

namespace {

void turnHalf(Bitmap& b) {
    std::vector<std::uint8_t> out(b.pixels.size());
    const std::size_t n = b.pixels.size() / 4U;
    for (std::size_t i = 0; i < n; ++i) {
        std::copy_n(&b.pixels[i * 4U], 4, &out[(n - 1U - i) * 4U]);
    }
    b.pixels = std::move(out);
}

// Straight-alpha "over" of a tinted source onto the destination at (left, top).
void blendTinted(Bitmap& dst, const Bitmap& src, int left, int top, Color tint) {
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) {
            const Rgba8 s = src.at(x, y);
            const float sa = s.a / 255.0F * tint.a;
            if (sa <= 0.0F) {
                continue;
            }
            const Rgba8 d = dst.at(left + x, top + y);
            const float da = d.a / 255.0F;
            const float oa = sa + da * (1.0F - sa);
            const auto channel = [&](std::uint8_t sc, float t, std::uint8_t dc) {
                const float sv = sc / 255.0F * t;
                const float dv = dc / 255.0F;
                const float v = (sv * sa + dv * da * (1.0F - sa)) / oa;
                return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255.0F));
            };
            dst.set(
                left + x, top + y,
                {channel(s.r, tint.r, d.r), channel(s.g, tint.g, d.g), channel(s.b, tint.b, d.b),
                 static_cast<std::uint8_t>(std::lround(oa * 255.0F))});
        }
    }
}

}  // namespace

Bitmap composeParts(const ArtBook& book, const std::vector<CardPart>& parts, Vec2 cardSize,
                    float scale) {
    Bitmap card(static_cast<int>(std::lround(cardSize.x * scale)),
                static_cast<int>(std::lround(cardSize.y * scale)));
    for (const CardPart& part : parts) {
        const int w = static_cast<int>(std::lround(part.size.x * scale));
        const int h = static_cast<int>(std::lround(part.size.y * scale));
        DrawnSprite drawn = book.drawSized(part.sprite, w, h);
        if (!drawn.ok()) {
            continue;
        }
        if (part.halfTurn) {
            turnHalf(drawn.bitmap);
        }
        const float cx = (cardSize.x * 0.5F + part.centre.x) * scale;
        const float cy = (cardSize.y * 0.5F - part.centre.y) * scale;
        blendTinted(card, drawn.bitmap, static_cast<int>(std::lround(cx - w * 0.5F)),
                    static_cast<int>(std::lround(cy - h * 0.5F)), part.tint);
    }
    return card;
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
        const auto place = [&](Bitmap bitmap, std::string label, double w, double h) {
            if (x + w > COLUMN && x > GAP) {
                x = GAP;
                y += rowHeight + GAP + (label.empty() ? 0.0 : LABEL);
                rowHeight = 0.0;
            }
            tiles.push_back({std::move(bitmap), std::move(label), x, y, w, h});
            x += std::max(w, label.empty() ? 0.0 : 7.0 * tiles.back().label.size()) + GAP;
            rowHeight = std::max(rowHeight, h);
        };
        for (const std::string& name : section.names) {
            const std::optional<Vec2> size = book.logicalSize(name);
            if (!size) {
                continue;
            }
            const double shrink = std::min(1.0, LARGEST / std::max(size->x, size->y));
            const double w = size->x * shrink;
            const double h = size->y * shrink;
            DrawnSprite drawn =
                book.drawSized(name, std::max(1, static_cast<int>(std::lround(w * scale))),
                               std::max(1, static_cast<int>(std::lround(h * scale))));
            if (drawn.ok()) {
                place(std::move(drawn.bitmap), name, w, h);
            }
        }
        for (const Bitmap& bitmap : section.extra) {
            place(bitmap, {}, bitmap.width / scale, bitmap.height / scale);
        }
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
