// The table's pictures: the felt backgrounds, the direction ring, the colour picker and the
// turn timer.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/render/art/Paint.h"
#include "platform/render/art/Surface.h"

namespace kaz::art {

namespace {

struct Felt {
    Rgb centre;
    Rgb middle;
    Rgb edge;
};

Felt feltOf(int variant) {
    switch (variant) {
        case 2:
            return {hex(0x23999A), hex(0x0E5256), hex(0x042427)};
        case 3:
            return {hex(0x9A304E), hex(0x561429), hex(0x260711)};
        case 1:
        default:
            return {hex(0x2B9A5E), hex(0x105632), hex(0x062A17)};
    }
}

// The colour of each picker quarter: top-left red, top-right yellow, bottom-left green,
// bottom-right blue.
Rgb quarterColour(int quarter) {
    const Rgb colours[] = {SUIT_RED, SUIT_YELLOW, SUIT_GREEN, SUIT_BLUE};
    return colours[quarter & 3];
}

// The pixels per layout unit of the context.
void deviceScale(cairo_t* cr, double& sx, double& sy) {
    sx = 1.0;
    sy = 1.0;
    cairo_user_to_device_distance(cr, &sx, &sy);
    sx = std::abs(sx);
    sy = std::abs(sy);
}

// Paints `source` (of pw x ph pixels) over the layout rectangle (0, 0, w, h), smoothed.
void paintScaled(cairo_t* cr, cairo_surface_t* source, int pw, int ph, double w, double h,
                 bool repeat, double tile = 0.0) {
    const PatternPtr pattern(cairo_pattern_create_for_surface(source));
    cairo_matrix_t m;
    if (repeat) {
        cairo_matrix_init_scale(&m, pw / tile, ph / tile);
        cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
    } else {
        cairo_matrix_init_scale(&m, pw / w, ph / h);
        cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_GOOD);
    }
    cairo_pattern_set_matrix(pattern.get(), &m);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, pattern.get());
    cairo_fill(cr);
}

// The felt's base gradient, light from above and the vignette, over the whole surface
// (past the picture's edges too, so that a grid of samples at its edges takes them whole).
void feltGradients(cairo_t* cr, double w, double h, const Felt& f) {
    const double cx = w * 0.5;
    const double cy = h * 0.46;
    const auto everywhere = [&] { cairo_rectangle(cr, -w, -h, w * 3, h * 3); };
    everywhere();
    fillRadial(cr, cx, cy, 0, w * 0.62, {{0, f.centre}, {0.55, f.middle}, {1, f.edge}});
    everywhere();
    fillRadial(cr, cx, cy - 40, 0, 420, {{0, WHITE, 0.07}, {1, WHITE, 0.0}});
    everywhere();
    fillRadial(cr, cx, cy, h * 0.45, w * 0.72, {{0, BLACK, 0.0}, {1, BLACK, 0.5}});
}

// The felt's smooth light: base gradient, light from above and the vignette. Gradients
// over the whole canvas are slow to rasterize and have no detail, so they are drawn at an
// eighth of the size and scaled up smoothly.
void feltLight(cairo_t* cr, double w, double h, const Felt& f) {
    double sx = 1.0;
    double sy = 1.0;
    deviceScale(cr, sx, sy);
    const int pw = std::max(16, static_cast<int>(std::lround(w * sx / 8.0)));
    const int ph = std::max(16, static_cast<int>(std::lround(h * sy / 8.0)));
    const SurfacePtr low = makeOpaqueSurface(pw, ph);
    if (!low) {
        return;
    }
    const ContextPtr lc = makeContext(low.get());
    cairo_scale(lc.get(), pw / w, ph / h);
    feltGradients(lc.get(), w, h, f);
    cairo_surface_flush(low.get());
    paintScaled(cr, low.get(), pw, ph, w, h, false);
}

// The felt's weave: one small tile of cross-hatching repeated over the table.
void feltWeave(cairo_t* cr, double w, double h) {
    constexpr double TILE = 10.0;
    double sx = 1.0;
    double sy = 1.0;
    deviceScale(cr, sx, sy);
    const int pw = std::max(1, static_cast<int>(std::lround(TILE * sx)));
    const int ph = std::max(1, static_cast<int>(std::lround(TILE * sy)));
    const SurfacePtr tile = makeSurface(pw, ph);
    if (!tile) {
        return;
    }
    {
        const ContextPtr tc = makeContext(tile.get());
        cairo_scale(tc.get(), pw / TILE, ph / TILE);
        cairo_set_line_width(tc.get(), 1.0);
        setColour(tc.get(), WHITE, 0.035);
        cairo_move_to(tc.get(), -1, -1);
        cairo_line_to(tc.get(), TILE + 1, TILE + 1);
        cairo_stroke(tc.get());
        setColour(tc.get(), BLACK, 0.045);
        cairo_move_to(tc.get(), TILE + 1, -1);
        cairo_line_to(tc.get(), -1, TILE + 1);
        cairo_stroke(tc.get());
    }
    cairo_surface_flush(tile.get());
    paintScaled(cr, tile.get(), pw, ph, w, h, true, TILE);
}

}  // namespace

void paintBackground(cairo_t* cr, double w, double h, int variant) {
    const Felt f = feltOf(variant);
    feltLight(cr, w, h, f);
    feltWeave(cr, w, h);
    for (const Ring& ring : feltMarkings(w, h)) {
        ellipse(cr, ring.cx, ring.cy, ring.rx, ring.ry);
        stroke(cr, ring.colour, ring.width, ring.alpha);
    }
}

void paintFeltLight(cairo_t* cr, double w, double h, int variant) {
    feltGradients(cr, w, h, feltOf(variant));
}

void paintFeltWeave(cairo_t* cr, double w, double h, int /*arg*/) {
    feltWeave(cr, w, h);
}

std::vector<Ring> feltMarkings(double w, double h) {
    // The playing area's markings: a wide oval with a fine inner line.
    const double cx = w * 0.5;
    const double cy = h * 0.46;
    return {{cx, cy, 330, 205, 3.0, WHITE, 0.06}, {cx, cy, 318, 195, 1.2, hex(0xF3D98B), 0.08}};
}

void paintPixel(cairo_t* cr, double w, double h, int /*arg*/) {
    cairo_rectangle(cr, 0, 0, w, h);
    fill(cr, WHITE);
}

void paintColorWash(cairo_t* cr, double w, double h, int /*arg*/) {
    // White of low opacity, clearer over the playing area: the colour to match tints the
    // felt without hiding it.
    // Past the edges too, for a grid of samples at the edges (see feltGradients).
    cairo_rectangle(cr, -w, -h, w * 3, h * 3);
    fillRadial(cr, w * 0.5, h * 0.46, 0.0, std::hypot(w, h) * 0.5,
               {{0.0, WHITE, 0.16}, {0.55, WHITE, 0.22}, {1.0, WHITE, 0.38}});
}

void paintArrows(cairo_t* cr, double w, double h, int anticlockwise) {
    if (anticlockwise != 0) {
        // The mirror image runs the other way round.
        cairo_translate(cr, w, 0);
        cairo_scale(cr, -1, 1);
    }
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    const double r = w * 0.5 - 16;
    constexpr int ARROWS = 4;
    constexpr double SPAN = PI * 2 / ARROWS;
    const Shape shape = [&](cairo_t* c, double grow) {
        for (int i = 0; i < ARROWS; ++i) {
            // Clockwise on screen (y grows downwards): each arrow runs to a larger angle.
            const double a0 = -PI / 2 + i * SPAN + 0.16;
            const double a1 = a0 + SPAN - 0.52;
            cairo_new_path(c);
            cairo_arc(c, cx, cy, r, a0, a1);
            cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
            strokeGrown(c, 9, grow);
            const double tx = cx + r * std::cos(a1);
            const double ty = cy + r * std::sin(a1);
            const double dx = -std::sin(a1);
            const double dy = std::cos(a1);
            const double nx = std::cos(a1);
            const double ny = std::sin(a1);
            polygon(c, {tx + dx * 20, ty + dy * 20, tx + nx * 13 - dx * 2, ty + ny * 13 - dy * 2,
                        tx - nx * 13 - dx * 2, ty - ny * 13 - dy * 2});
            fillGrown(c, grow);
        }
    };
    emboss(cr, shape, WHITE, hex(0x0B2A1A), 1.5, 3.0, 0.3);
}

void paintArrowRing(cairo_t* cr, double w, double h, int /*arg*/) {
    const double r = w * 0.5 - 16;
    const double dashes[] = {34.0, 16.0};
    circle(cr, w * 0.5, h * 0.5, r);
    cairo_set_dash(cr, dashes, 2, 0);
    stroke(cr, WHITE, 5.0, 0.22);
    cairo_set_dash(cr, nullptr, 0, 0);
    circle(cr, w * 0.5, h * 0.5, r - 9);
    stroke(cr, WHITE, 1.0, 0.12);
}

void paintWildBurst(cairo_t* cr, double w, double h, int /*arg*/) {
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    const double r = w * 0.5;
    const Rgb colours[] = {SUIT_RED, SUIT_YELLOW, SUIT_GREEN, SUIT_BLUE};
    constexpr int RAYS = 16;
    for (int i = 0; i < RAYS; ++i) {
        const double a = 2 * PI * i / RAYS;
        const double half = PI / RAYS * 0.7;
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, cx + std::cos(a - half) * r, cy + std::sin(a - half) * r);
        cairo_line_to(cr, cx + std::cos(a + half) * r, cy + std::sin(a + half) * r);
        cairo_close_path(cr);
        const Rgb c = colours[i % 4];
        fillRadial(cr, cx, cy, r * 0.15, r, {{0, c, 0.95}, {0.7, c, 0.6}, {1, c, 0.0}});
    }
    circle(cr, cx, cy, r * 0.3);
    fillRadial(cr, cx, cy, 0, r * 0.3, {{0, WHITE}, {0.6, WHITE, 0.8}, {1, WHITE, 0.0}});
}

void paintColourBurst(cairo_t* cr, double w, double h, int /*arg*/) {
    // White, for the chosen colour's tint: a ring with short rays, fading outwards.
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    const double r = w * 0.5;
    circle(cr, cx, cy, r * 0.62);
    stroke(cr, WHITE, r * 0.09, 0.9);
    circle(cr, cx, cy, r * 0.62);
    stroke(cr, WHITE, r * 0.2, 0.25);
    constexpr int RAYS = 12;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < RAYS; ++i) {
        const double a = 2 * PI * i / RAYS + PI / RAYS;
        cairo_move_to(cr, cx + std::cos(a) * r * 0.74, cy + std::sin(a) * r * 0.74);
        cairo_line_to(cr, cx + std::cos(a) * r * 0.92, cy + std::sin(a) * r * 0.92);
    }
    stroke(cr, WHITE, r * 0.05, 0.85);
    circle(cr, cx, cy, r * 0.5);
    fillRadial(cr, cx, cy, 0, r * 0.5, {{0, WHITE, 0.0}, {0.7, WHITE, 0.05}, {1, WHITE, 0.35}});
}

void paintDrawHint(cairo_t* cr, double w, double h, int /*arg*/) {
    roundedRect(cr, 1, 1, w - 2, h - 2, (h - 2) * 0.5);
    fillLinear(cr, 0, 0, 0, h, {{0, hex(0x101830), 0.8}, {1, hex(0x05080F), 0.85}}, true);
    stroke(cr, GOLD, 1.5, 0.9);
    // An arrow up to the pile, then the words.
    const double ax = h * 0.55;
    polygon(cr, {ax, h * 0.2, ax + h * 0.26, h * 0.5, ax + h * 0.1, h * 0.5, ax + h * 0.1, h * 0.8,
                 ax - h * 0.1, h * 0.8, ax - h * 0.1, h * 0.5, ax - h * 0.26, h * 0.5});
    fill(cr, hex(0xFFE066));
    const double left = ax + h * 0.4;
    textPath(cr, "TAP TO DRAW", fitText(cr, "TAP TO DRAW", h * 0.42, w - left - h * 0.35),
             (left + w - h * 0.3) * 0.5, h * 0.5);
    fill(cr, WHITE);
}

void paintRoundButton(cairo_t* cr, double w, double h, int /*arg*/) {
    // Greys only: the table tints it with the colour it stands for.
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    const double r = w * 0.5 - 4;
    circle(cr, cx, cy + 3, r);
    fill(cr, hex(0x383838));
    circle(cr, cx, cy, r);
    fillRadial(cr, cx - r * 0.3, cy - r * 0.35, 0, r * 1.5,
               {{0, WHITE}, {0.55, hex(0xE8E8E8)}, {1, hex(0xA8A8A8)}}, true);
    stroke(cr, WHITE, 3.0);
    ellipse(cr, cx, cy - r * 0.48, r * 0.58, r * 0.26);
    fill(cr, WHITE, 0.5);
}

void paintPickerFrame(cairo_t* cr, double w, double h, int /*arg*/) {
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    const double r = w * 0.5 - 6;
    softShadow(
        cr, [&](cairo_t* c) { circle(c, cx, cy, r); }, 0, 5, 6, 0.55);
    circle(cr, cx, cy, r);
    fillLinear(cr, 0, cy - r, 0, cy + r, {{0, hex(0x2B3A67)}, {1, hex(0x141C36)}}, true);
    stroke(cr, GOLD, 4.0);
    circle(cr, cx, cy, r - 5);
    stroke(cr, hex(0xF6DC8C), 1.0, 0.6);
    // The wells the four quarter buttons sit in.
    circle(cr, cx, cy, r - 12);
    fill(cr, BLACK, 0.35);
}

void paintPickerQuarter(cairo_t* cr, double w, double h, int quarter) {
    // The quarter's corner at the picker's centre: bottom-right of the top-left quarter...
    const bool right = (quarter & 1) != 0;
    const bool bottom = (quarter & 2) != 0;
    const double ox = right ? 0.0 : w;
    const double oy = bottom ? 0.0 : h;
    const double start = bottom ? (right ? 0.0 : PI / 2) : (right ? -PI / 2 : PI);
    const double gap = 4.0;
    const double r = w - 4;
    const Rgb c = quarterColour(quarter);
    cairo_save(cr);
    cairo_translate(cr, ox + (right ? gap : -gap), oy + (bottom ? gap : -gap));
    const auto path = [&](cairo_t* p, double radius) {
        cairo_new_path(p);
        cairo_move_to(p, 0, 0);
        cairo_arc(p, 0, 0, radius, start, start + PI / 2);
        cairo_close_path(p);
    };
    path(cr, r);
    fillRadial(cr, right ? r * 0.25 : -r * 0.25, bottom ? r * 0.25 : -r * 0.25, 0, r * 1.1,
               {{0, shade(c, 1.2)}, {0.7, c}, {1, shade(c, 0.78)}}, true);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    stroke(cr, shade(c, 0.6), 2.0);
    // A gloss along the outer curve.
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, r - 9, start + 0.18, start + PI / 2 - 0.18);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    stroke(cr, WHITE, 4.0, 0.3);
    cairo_restore(cr);
}

void paintPickerHub(cairo_t* cr, double w, double h, int /*arg*/) {
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    const double r = w * 0.5 - 3;
    softShadow(
        cr, [&](cairo_t* c) { circle(c, cx, cy, r); }, 0, 2, 3, 0.5);
    circle(cr, cx, cy, r);
    fillRadial(cr, cx, cy - 8, 0, r * 1.2, {{0, hex(0x34498A)}, {1, hex(0x16224A)}}, true);
    stroke(cr, GOLD, 3.0);
    // Four drops of colour: the choice to make.
    const Rgb colours[] = {SUIT_RED, SUIT_YELLOW, SUIT_BLUE, SUIT_GREEN};
    for (int i = 0; i < 4; ++i) {
        const double a = -PI * 3 / 4 + i * PI / 2;
        circle(cr, cx + std::cos(a) * r * 0.42, cy + std::sin(a) * r * 0.42, r * 0.2);
        fill(cr, colours[i], 1.0, true);
        stroke(cr, WHITE, 1.4);
    }
}

void paintTimerRing(cairo_t* cr, double w, double h, int /*arg*/) {
    // White, so the table tints it; the renderer's radial fill shows the share left.
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    const double r = w * 0.5 - 5;
    circle(cr, cx, cy, r);
    stroke(cr, hex(0xE6E6E6), 8.0);
    circle(cr, cx, cy, r + 2.2);
    stroke(cr, WHITE, 2.2);
}

void paintTimerTrack(cairo_t* cr, double w, double h, int /*arg*/) {
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    const double r = w * 0.5 - 5;
    circle(cr, cx, cy, r);
    stroke(cr, BLACK, 10.0, 0.4);
    circle(cr, cx, cy, r);
    stroke(cr, WHITE, 8.0, 0.12);
}

}  // namespace kaz::art
