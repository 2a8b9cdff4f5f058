// The card's pictures: body, tinted field, symbols, back, overlays and shape cues.
#include <cairo.h>

#include <cmath>
#include <numbers>
#include <string>

#include "platform/render/art/Paint.h"

namespace kaz::art {

namespace {

constexpr double CARD_RADIUS = 10.0;
constexpr double FIELD_RADIUS = 7.0;

// The symbols' rim and shadow are sized for the 64-unit centre; the corner shows the same
// picture at about a third of that, where the rim still reads as an outline.
constexpr double SYMBOL_RIM = 2.6;
constexpr double SYMBOL_SHADOW = 2.4;
constexpr double SYMBOL_SHADOW_ALPHA = 0.35;

void embossSymbol(cairo_t* cr, const Shape& shape, double scale = 1.0) {
    emboss(cr, shape, WHITE, INK, SYMBOL_RIM * scale, SYMBOL_SHADOW * scale, SYMBOL_SHADOW_ALPHA);
}

void textShape(cairo_t* cr, const std::string& text, double size, double cx, double cy,
               double scale = 1.0) {
    embossSymbol(
        cr,
        [&](cairo_t* c, double grow) {
            textPath(c, text, size, cx, cy);
            fillGrown(c, grow);
        },
        scale);
}

// The four suit colours in quarters of a disc, top-left red, top-right blue, bottom-left
// yellow, bottom-right green, with white seams and a white rim.
void colourQuarters(cairo_t* cr, double cx, double cy, double r, double seam, double tiltDeg) {
    const Rgb order[] = {SUIT_BLUE, SUIT_GREEN, SUIT_YELLOW, SUIT_RED};
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, tiltDeg * PI / 180.0);
    circle(cr, 0, 0, r + seam * 1.6);
    fill(cr, INK);
    circle(cr, 0, 0, r + seam);
    fill(cr, WHITE);
    for (int q = 0; q < 4; ++q) {
        cairo_move_to(cr, 0, 0);
        cairo_arc(cr, 0, 0, r, -PI / 2 + q * PI / 2, q * PI / 2);
        cairo_close_path(cr);
        const Rgb c = order[q];
        fillRadial(cr, -r * 0.3, -r * 0.3, 0, r * 1.4, {{0, shade(c, 1.18)}, {1, shade(c, 0.85)}});
    }
    cairo_set_line_width(cr, seam);
    setColour(cr, WHITE);
    cairo_move_to(cr, -r, 0);
    cairo_line_to(cr, r, 0);
    cairo_move_to(cr, 0, -r);
    cairo_line_to(cr, 0, r);
    cairo_stroke(cr);
    // A soft gloss on the upper left.
    ellipse(cr, -r * 0.28, -r * 0.42, r * 0.55, r * 0.28, -30);
    fill(cr, WHITE, 0.22);
    cairo_restore(cr);
}

void cardBody(cairo_t* cr, double w, double h) {
    roundedRect(cr, 0.5, 0.5, w - 1.0, h - 1.0, CARD_RADIUS);
    fillLinear(cr, 0, 0, 0, h, {{0, hex(0xFDFCF7)}, {1, hex(0xE9E7DD)}}, true);
    stroke(cr, Rgb{0, 0, 0}, 0.9, 0.28);
}

}  // namespace

void paintCardFrame(cairo_t* cr, double w, double h, int /*arg*/) {
    cardBody(cr, w, h);
}

void paintCardFace(cairo_t* cr, double w, double h, int /*arg*/) {
    // Greys under white: the card's tint gives the field its colour, a brighter tilted
    // oval in the middle and a darker edge give it depth.
    roundedRect(cr, 0, 0, w, h, FIELD_RADIUS);
    fillRadial(cr, w * 0.5, h * 0.42, 0, h * 0.62, {{0, hex(0xEDEDED)}, {1, hex(0xC9C9C9)}});
    ellipse(cr, w * 0.5, h * 0.5, w * 0.40, h * 0.40, 28);
    fill(cr, hex(0x9E9E9E), 0.35);
    ellipse(cr, w * 0.5, h * 0.5, w * 0.38, h * 0.385, 28);
    fillRadial(cr, w * 0.42, h * 0.38, 0, h * 0.42, {{0, WHITE}, {1, hex(0xF4F4F4)}});
    // The field's rim, a little darker than its edge.
    roundedRect(cr, 0.6, 0.6, w - 1.2, h - 1.2, FIELD_RADIUS);
    stroke(cr, hex(0x8A8A8A), 1.2, 0.55);
}

void paintCardSymbol(cairo_t* cr, double w, double h, int rank) {
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    if (rank >= 0 && rank <= 9) {
        const std::string digit = std::to_string(rank);
        // 6 and 9 carry a bar under them so that a turned card still reads right.
        const bool bar = rank == 6 || rank == 9;
        embossSymbol(cr, [&](cairo_t* c, double grow) {
            textPath(c, digit, 60, cx, bar ? cy - 3.0 : cy);
            fillGrown(c, grow);
            if (bar) {
                roundedRect(c, cx - 12, cy + 21, 24, 5, 2.5);
                fillGrown(c, grow);
            }
        });
        return;
    }
    if (rank == 10) {  // skip: a slashed circle
        embossSymbol(cr, [&](cairo_t* c, double grow) {
            circle(c, cx, cy, 20);
            strokeGrown(c, 8, grow);
            cairo_move_to(c, cx - 13.5, cy + 13.5);
            cairo_line_to(c, cx + 13.5, cy - 13.5);
            strokeGrown(c, 8, grow);
        });
        return;
    }
    if (rank == 11) {  // reverse: two curved arrows chasing each other
        embossSymbol(cr, [&](cairo_t* c, double grow) {
            for (int i = 0; i < 2; ++i) {
                cairo_save(c);
                cairo_translate(c, cx, cy);
                cairo_rotate(c, i * PI);
                cairo_new_path(c);
                cairo_arc(c, 0, 0, 18, PI * 0.98, PI * 1.68);
                cairo_set_line_cap(c, CAIRO_LINE_CAP_BUTT);
                strokeGrown(c, 7.5, grow);
                cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
                // Arrow head at the end of the arc, pointing along it.
                const double a = PI * 1.68;
                const double tx = 18 * std::cos(a);
                const double ty = 18 * std::sin(a);
                const double dx = -std::sin(a);  // tangent, direction of travel
                const double dy = std::cos(a);
                const double nx = std::cos(a);
                const double ny = std::sin(a);
                polygon(c, {tx + dx * 10, ty + dy * 10, tx + nx * 9.5, ty + ny * 9.5, tx - nx * 9.5,
                            ty - ny * 9.5});
                fillGrown(c, grow);
                cairo_restore(c);
            }
        });
        return;
    }
    if (rank == 12) {  // draw two
        textShape(cr, "+2", fitText(cr, "+2", 46, w * 0.84), cx, cy);
    }
}

void paintCardCorner(cairo_t* cr, double w, double h, int plus) {
    const std::string text = std::string("+").append(std::to_string(plus));
    // Drawn for the corner's own size, so the rim is relative to 22 units.
    const double s = w / 64.0;
    textShape(cr, text, fitText(cr, text, h * 0.78, w * 0.92), w * 0.5, h * 0.5, s * 2.2);
}

void paintDrawFour(cairo_t* cr, double w, double h, int /*arg*/) {
    colourQuarters(cr, w * 0.5, h * 0.5, w * 0.34, 2.0, 0);
    textShape(cr, "+4", fitText(cr, "+4", 40, w * 0.78), w * 0.5, h * 0.5);
}

void paintWild(cairo_t* cr, double w, double h, int /*arg*/) {
    colourQuarters(cr, w * 0.5, h * 0.5, w * 0.40, 2.6, 0);
}

void paintCardBack(cairo_t* cr, double w, double h, int /*arg*/) {
    cardBody(cr, w, h);
    const double inset = 4.0;
    const double fw = w - inset * 2;
    const double fh = h - inset * 2;
    cairo_save(cr);
    roundedRect(cr, inset, inset, fw, fh, FIELD_RADIUS);
    cairo_clip_preserve(cr);
    fillRadial(cr, w * 0.5, h * 0.5, 0, h * 0.62, {{0, hex(0x24386A)}, {1, hex(0x121C38)}});
    // The fine diamond lattice.
    cairo_set_line_width(cr, 0.9);
    setColour(cr, hex(0x3A5590), 0.75);
    for (double d = -h; d < w + h; d += 7.0) {
        cairo_move_to(cr, d, 0);
        cairo_line_to(cr, d + h, h);
        cairo_move_to(cr, d, h);
        cairo_line_to(cr, d + h, 0);
    }
    cairo_stroke(cr);
    // Darker towards the rim, so the monogram sits in light.
    roundedRect(cr, inset, inset, fw, fh, FIELD_RADIUS);
    fillRadial(cr, w * 0.5, h * 0.5, h * 0.2, h * 0.62,
               {{0, Rgb{0, 0, 0}, 0.0}, {1, Rgb{0, 0, 0}, 0.45}});
    cairo_restore(cr);
    // A fine gold line inside the field.
    roundedRect(cr, inset + 4, inset + 4, fw - 8, fh - 8, FIELD_RADIUS - 2);
    stroke(cr, GOLD, 1.0, 0.7);
    // The monogram: a gold ring on a navy disc with a "K".
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    softShadow(
        cr, [&](cairo_t* c) { circle(c, cx, cy, 25); }, 0, 1.5, 3, 0.5);
    circle(cr, cx, cy, 25);
    fillRadial(cr, cx, cy - 8, 0, 28, {{0, hex(0x2C4580)}, {1, hex(0x15224A)}});
    circle(cr, cx, cy, 24);
    stroke(cr, GOLD, 3.2);
    circle(cr, cx, cy, 20);
    stroke(cr, GOLD, 0.8, 0.7);
    textPath(cr, "K", 30, cx, cy);
    fillLinear(cr, 0, cy - 12, 0, cy + 12, {{0, hex(0xF6DC8C)}, {0.55, GOLD}, {1, hex(0xB08A2E)}});
    // Two small gold diamonds above and below the ring.
    for (const double y : {cy - 40.0, cy + 40.0}) {
        star(cr, cx, y, 5, 5, 4);
        fill(cr, GOLD, 0.9);
    }
}

void paintCardDim(cairo_t* cr, double w, double h, int /*arg*/) {
    roundedRect(cr, 0, 0, w, h, CARD_RADIUS);
    fill(cr, hex(0x0A0D18), 0.45);
}

void paintCardShadow(cairo_t* cr, double w, double h, int /*arg*/) {
    const double m = 6.0;
    softShadow(
        cr, [&](cairo_t* c) { roundedRect(c, m + 3, m + 3, w - 2 * m - 6, h - 2 * m - 6, 8); }, 0,
        0, m, 0.5);
}

void paintCardGlow(cairo_t* cr, double w, double h, int /*arg*/) {
    const double m = 12.0;
    constexpr int LAYERS = 8;
    for (int i = LAYERS; i >= 1; --i) {
        roundedRect(cr, m, m, w - 2 * m, h - 2 * m, CARD_RADIUS);
        const double t = static_cast<double>(i) / LAYERS;
        stroke(cr, hex(0xFFE9A6), m * 2.0 * t, 0.16 * (1.0 - t) + 0.03);
    }
    roundedRect(cr, m - 1, m - 1, w - 2 * m + 2, h - 2 * m + 2, CARD_RADIUS + 1);
    stroke(cr, hex(0xFFF3C8), 2.0, 0.9);
}

void paintCue(cairo_t* cr, double w, double h, int colour) {
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    const double r = w * 0.36;
    emboss(
        cr,
        [&](cairo_t* c, double grow) {
            switch (colour) {
                case 0:
                    circle(c, cx, cy, r);
                    break;
                case 1:
                    roundedRect(c, cx - r * 0.9, cy - r * 0.9, r * 1.8, r * 1.8, 1.0);
                    break;
                case 2:
                    star(c, cx, cy, r * 1.2, r * 1.2, 4);
                    break;
                case 3:
                    star(c, cx, cy + r * 0.2, r * 1.25, r * 1.25, 3);
                    break;
                default:
                    star(c, cx, cy + 0.4, r * 1.25, r * 0.52, 5);
                    break;
            }
            fillGrown(c, grow);
        },
        WHITE, INK, 1.3, 1.0, 0.3);
}

}  // namespace kaz::art
