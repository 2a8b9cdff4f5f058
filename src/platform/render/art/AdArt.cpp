// The house ads' own pieces: the gold "AD" mark, the coin a rewarded video pays in, and
// the banner's ground, in the card back's navy and gold.
#include <cairo.h>

#include <cmath>

#include "platform/render/art/Paint.h"

namespace kaz::art {

void paintAdTag(cairo_t* cr, double w, double h, int /*arg*/) {
    roundedRect(cr, 1, 1, w - 2, h - 2, h * 0.3);
    fillLinear(cr, 0, 0, 0, h, {{0, hex(0xF6DC8C)}, {1, hex(0xC8941E)}}, true);
    stroke(cr, hex(0x6E4E10), 1.2, 0.8);
}

void paintCoin(cairo_t* cr, double w, double h, int /*arg*/) {
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    const double r = std::min(w, h) * 0.5 - 3.0;
    softShadow(
        cr, [&](cairo_t* c) { circle(c, cx, cy, r); }, 0, r * 0.06, r * 0.08, 0.45);
    // The rim, the milled edge, the face and a "K" struck in it.
    circle(cr, cx, cy, r);
    fillLinear(cr, 0, cy - r, 0, cy + r, {{0, hex(0xFFE9A6)}, {0.5, GOLD}, {1, hex(0x9A7322)}});
    const double face = r * 0.8;
    cairo_set_line_width(cr, r * 0.035);
    setColour(cr, hex(0x8A6414), 0.55);
    for (int i = 0; i < 48; ++i) {
        const double a = i * 2.0 * PI / 48.0;
        cairo_move_to(cr, cx + std::cos(a) * face * 1.06, cy + std::sin(a) * face * 1.06);
        cairo_line_to(cr, cx + std::cos(a) * r * 0.97, cy + std::sin(a) * r * 0.97);
    }
    cairo_stroke(cr);
    circle(cr, cx, cy, face);
    fillRadial(cr, cx - face * 0.3, cy - face * 0.35, 0, face * 1.3,
               {{0, hex(0xFFF1C2)}, {0.45, hex(0xF0C95E)}, {1, hex(0xB88A26)}});
    circle(cr, cx, cy, face);
    stroke(cr, hex(0x8A6414), r * 0.05, 0.9);
    circle(cr, cx, cy, face * 0.82);
    stroke(cr, hex(0xFFF3C8), r * 0.02, 0.8);
    textPath(cr, "K", face * 1.15, cx, cy + r * 0.02);
    fill(cr, hex(0x8A6414), 0.95);
    textPath(cr, "K", face * 1.15, cx - r * 0.02, cy - r * 0.01);
    fillLinear(cr, 0, cy - face, 0, cy + face, {{0, hex(0xFFF6D6)}, {1, hex(0xD9A93A)}});
}

void paintAdBanner(cairo_t* cr, double w, double h, int /*arg*/) {
    const double r = std::min(h * 0.28, 18.0);
    softShadow(
        cr, [&](cairo_t* c) { roundedRect(c, 3, 3, w - 6, h - 6, r); }, 0, 2, 4, 0.5);
    roundedRect(cr, 3, 3, w - 6, h - 6, r);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    fillLinear(cr, 0, 0, 0, h, {{0, hex(0x24386A)}, {1, hex(0x111A34)}});
    // The card back's diamond lattice, fainter.
    cairo_set_line_width(cr, 0.8);
    setColour(cr, hex(0x3A5590), 0.35);
    for (double d = -h; d < w + h; d += 9.0) {
        cairo_move_to(cr, d, 0);
        cairo_line_to(cr, d + h, h);
        cairo_move_to(cr, d, h);
        cairo_line_to(cr, d + h, 0);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    roundedRect(cr, 3, 3, w - 6, h - 6, r);
    stroke(cr, GOLD, 2.0, 0.9);
    roundedRect(cr, 7, 7, w - 14, h - 14, r - 3);
    stroke(cr, GOLD, 0.8, 0.45);
}

}  // namespace kaz::art
