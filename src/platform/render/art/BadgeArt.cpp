// Badges over a seat's avatar (skip, draw two, draw four, the call, caught, left), the
// seat's card count and name plate, and the chat's unread mark.
#include <cairo.h>

#include <cmath>
#include <numbers>
#include <string>

#include "platform/render/art/Paint.h"

namespace kaz::art {

namespace {

// Paints a filled circle in layers that must keep this order: shadow, body, white rim, gloss. The
// rim is centred on the edge, so the disc reaches r + 2.
void disc(cairo_t* cr, double cx, double cy, double r, Rgb colour) {
    softShadow(
        cr, [&](cairo_t* c) { circle(c, cx, cy, r); }, 0, 3, 4, 0.5);
    circle(cr, cx, cy, r);
    // The gradient's centre sits half a radius up and left (0.3 and 0.4 of r), so the farthest
    // edge point is 1.5 r away, just where the darkest stop falls. The path is kept for the rim
    // stroke below.
    fillRadial(cr, cx - r * 0.3, cy - r * 0.4, 0, r * 1.5,
               {{0, shade(colour, 1.25)}, {0.6, colour}, {1, shade(colour, 0.7)}}, true);
    stroke(cr, WHITE, 4.0);
    // Gloss on the upper half.
    ellipse(cr, cx, cy - r * 0.45, r * 0.62, r * 0.3);
    fill(cr, WHITE, 0.18);
}

// (cx, cy) is the band's centre, not its corner. The shadow builds its own copy of the path and
// uses it up, so the rectangle is laid again for the fill.
void ribbon(cairo_t* cr, double cx, double cy, double w, double h, Rgb colour,
            const std::string& text) {
    const double x = cx - w / 2;
    const double y = cy - h / 2;
    softShadow(
        cr, [&](cairo_t* c) { roundedRect(c, x, y, w, h, 3); }, 0, 2, 2, 0.4);
    roundedRect(cr, x, y, w, h, 3);
    fillLinear(cr, 0, y, 0, y + h, {{0, shade(colour, 1.2)}, {1, shade(colour, 0.8)}}, true);
    stroke(cr, WHITE, 1.6);
    // The text starts at 72% of the band's height, 12.96 for a band of 18, and shrinks if its ink
    // would come nearer than 4 units to either end.
    textPath(cr, text, fitText(cr, text, h * 0.72, w - 8), cx, cy);
    fill(cr, WHITE);
}

// emboss runs the lambda once a layer. The text path is built anew each time because fillGrown
// consumes it.
void boldText(cairo_t* cr, const std::string& text, double size, double cx, double cy, Rgb face,
              Rgb rim, double rimWidth) {
    emboss(
        cr,
        [&](cairo_t* c, double grow) {
            textPath(c, text, size, cx, cy);
            fillGrown(c, grow);
        },
        face, rim, rimWidth, 2.0, 0.35);
}

}  // namespace

void paintBadge(cairo_t* cr, double w, double h, int kind) {
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    // The 6 units left around the disc hold the outer half of its rim and part of its shadow. The
    // star of BADGE_KAZ uses 4 of them.
    const double r = w * 0.5 - 6;
    switch (kind) {
        case BADGE_SKIP:
            disc(cr, cx, cy, r, hex(0xE53935));
            emboss(
                cr,
                [&](cairo_t* c, double grow) {
                    circle(c, cx, cy, r * 0.52);
                    strokeGrown(c, 7, grow);
                    // The slash ends about 0.51 r from the centre (0.36 r each way), on the middle
                    // line of the ring at 0.52 r, so the two strokes join without the slash
                    // sticking out.
                    cairo_move_to(c, cx - r * 0.36, cy + r * 0.36);
                    cairo_line_to(c, cx + r * 0.36, cy - r * 0.36);
                    strokeGrown(c, 7, grow);
                },
                WHITE, hex(0x7A1010), 1.5, 2.0, 0.3);
            break;
        case BADGE_DRAW_TWO:
            disc(cr, cx, cy, r, hex(0xFB8C00));
            boldText(cr, "+2", fitText(cr, "+2", 34, r * 1.4), cx, cy, WHITE, hex(0x7A3A00), 2.0);
            break;
        case BADGE_DRAW_FOUR: {
            disc(cr, cx, cy, r, hex(0x6A3FD0));
            const Rgb colours[] = {SUIT_BLUE, SUIT_GREEN, SUIT_YELLOW, SUIT_RED};
            for (int q = 0; q < 4; ++q) {
                cairo_new_path(cr);
                // Angles run clockwise from the right, so q = 0 is the top-right quarter and q = 3
                // the top-left. Taking 0.12 radians off both ends leaves gaps of about 14 degrees
                // between the colours.
                cairo_arc(cr, cx, cy, r - 7, -PI / 2 + q * PI / 2 + 0.12, q * PI / 2 - 0.12);
                stroke(cr, colours[q], 4.0);
            }
            boldText(cr, "+4", fitText(cr, "+4", 32, r * 1.3), cx, cy, WHITE, hex(0x2A1060), 2.0);
            break;
        }
        case BADGE_KAZ: {
            softShadow(
                cr, [&](cairo_t* c) { star(c, cx, cy, r + 4, r * 0.78, 14); }, 0, 3, 3, 0.45);
            star(cr, cx, cy, r + 4, r * 0.78, 14);
            fillRadial(cr, cx, cy - 6, 0, r * 1.2,
                       {{0, hex(0xFFF176)}, {0.6, hex(0xFFC107)}, {1, hex(0xF57C00)}}, true);
            // Round joins keep the rim from growing spikes at the star's sharp tips. softShadow
            // sets the same join but restores the old one when it returns, so it has to be set
            // here.
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            stroke(cr, WHITE, 2.5);
            boldText(cr, "KAZ!", fitText(cr, "KAZ!", 26, r * 1.45), cx, cy, hex(0xE53935), WHITE,
                     2.4);
            break;
        }
        case BADGE_CAUGHT:
            softShadow(
                cr, [&](cairo_t* c) { star(c, cx, cy - 4, r, r * 0.8, 10); }, 0, 3, 3, 0.45);
            star(cr, cx, cy - 4, r, r * 0.8, 10);
            fillRadial(cr, cx, cy - 10, 0, r * 1.2,
                       {{0, hex(0xFF6B6B)}, {0.7, hex(0xD32F2F)}, {1, hex(0x8E1A1A)}}, true);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            stroke(cr, WHITE, 2.5);
            boldText(cr, "!", 40, cx, cy - 8, WHITE, hex(0x5A0C0C), 2.0);
            // Drawn last so that it lies over the star's lower part. At 64 by 64, r is 26 and the
            // band runs from about 7 to 25 units below the centre.
            ribbon(cr, cx, cy + r * 0.62, w - 8, 18, hex(0x222A44), "CAUGHT");
            break;
        case BADGE_LEFT:
        // A kind outside the enum is painted as BADGE_LEFT too.
        default:
            disc(cr, cx, cy - 3, r - 2, hex(0x607089));
            // An open door with an arrow going out of it.
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            roundedRect(cr, cx - 16, cy - 22, 20, 32, 2);
            stroke(cr, WHITE, 3.5);
            // The leaf's free edge is set lower than its hinge edge, at the top by 5 units and at
            // the foot by 4, which makes it look swung open. These offsets are fixed units and do
            // not scale with w or h.
            polygon(cr, {cx - 16, cy - 22, cx - 4, cy - 17, cx - 4, cy + 14, cx - 16, cy + 10});
            fill(cr, WHITE);
            cairo_move_to(cr, cx - 2, cy - 6);
            cairo_line_to(cr, cx + 16, cy - 6);
            stroke(cr, WHITE, 4.0);
            // The head's base lies 3 units behind the shaft's end, so the shaft's round cap is
            // hidden inside the head.
            polygon(cr, {cx + 22, cy - 6, cx + 13, cy - 13, cx + 13, cy + 1});
            fill(cr, WHITE);
            ribbon(cr, cx, cy + r * 0.66, w - 14, 18, hex(0x2B2F3A), "LEFT");
            break;
    }
}

void paintCallBubble(cairo_t* cr, double w, double h, int /*arg*/) {
    // A speech bubble with the call, its tail pointing down to the avatar.
    const double tail = h * 0.22;
    // Shared by the shadow and the bubble itself, so a change to the outline reaches both.
    const auto bubble = [&](cairo_t* c) {
        roundedRect(c, 3, 2, w - 6, h - tail - 4, (h - tail - 4) * 0.45);
        polygon(c, {w * 0.42, h - tail - 3, w * 0.5, h - 2, w * 0.58, h - tail - 3});
    };
    softShadow(cr, bubble, 0, 2, 2, 0.4);
    bubble(cr);
    fillLinear(cr, 0, 0, 0, h, {{0, hex(0xFFF176)}, {1, hex(0xFFB300)}}, true);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    stroke(cr, WHITE, 2.2);
    // Size and centre come from the height without the tail, which keeps the word in the bubble's
    // body. With h = 50 the tail takes 11, the size is at most 24.18 and the centre is at y =
    // 20.5.
    boldText(cr, "KAZ!", fitText(cr, "KAZ!", (h - tail) * 0.62, w - 20), w * 0.5,
             (h - tail) * 0.5 + 1, hex(0xE53935), WHITE, 1.8);
}

void paintCountBadge(cairo_t* cr, double w, double h, int /*arg*/) {
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    // Leaves room for the rim's outer unit. The radius follows the width alone, so h should not be
    // less than w. The number itself is not drawn here.
    const double r = w * 0.5 - 2;
    circle(cr, cx, cy + 1, r);
    fill(cr, BLACK, 0.35);
    circle(cr, cx, cy, r);
    fillLinear(cr, 0, cy - r, 0, cy + r, {{0, hex(0xFF5A52)}, {1, hex(0xC62828)}}, true);
    stroke(cr, WHITE, 2.0);
}

void paintUnreadBadge(cairo_t* cr, double w, double h, int /*arg*/) {
    // The rim reaches 0.8 beyond this radius, which leaves 0.7 units clear at the sides.
    const double r = w * 0.5 - 1.5;
    circle(cr, w * 0.5, h * 0.5, r);
    fillLinear(cr, 0, 0, 0, h, {{0, hex(0xFF5A52)}, {1, hex(0xD32F2F)}}, true);
    stroke(cr, WHITE, 1.6);
}

void paintNamePlate(cairo_t* cr, double w, double h, int /*arg*/) {
    // The half-unit inset keeps the one-unit rim inside the picture. roundedRect cuts the radius
    // down to half the inset height, which makes the ends full half circles.
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, h * 0.5);
    fillLinear(cr, 0, 0, 0, h, {{0, hex(0x0E1424), 0.72}, {1, hex(0x05080F), 0.82}}, true);
    stroke(cr, WHITE, 1.0, 0.28);
}

}  // namespace kaz::art
