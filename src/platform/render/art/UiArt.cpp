// Dialog panels, buttons, icons, the sound toggles, the result screen's pieces, the title
// logo and the loading spinner.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/render/art/Paint.h"
#include "platform/render/art/Surface.h"

namespace kaz::art {

namespace {

// The top and bottom are the ends of the face's gradient; the lip is the darker edge showing below
// the face, and paintButton also derives the outline from it.
struct ButtonColours {
    Rgb top;
    Rgb bottom;
    Rgb lip;
};

ButtonColours buttonColours(int style) {
    switch (style) {
        case BUTTON_BLUE:
            return {hex(0x5C9DFF), hex(0x2F62E0), hex(0x1C3A94)};
        case BUTTON_RED:
            return {hex(0xFF6F61), hex(0xE0352B), hex(0x8E1C16)};
        case BUTTON_GREY:
            return {hex(0xB8C0CC), hex(0x7D8797), hex(0x4A5261)};
        case BUTTON_GREEN:
        // A style that matches no case is drawn green.
        default:
            return {hex(0x7EE07A), hex(0x2FAE3A), hex(0x1B6B22)};
    }
}

// The icons' rounded square; a lit one (a control whose panel is open) glows blue.
void iconBase(cairo_t* cr, double w, double h, bool lit = false) {
    // The dark square lies two units below the face, so a strip of it shows as a shadow along the
    // lower edge.
    roundedRect(cr, 2, 3, w - 4, h - 4, 12);
    fill(cr, BLACK, 0.3);
    roundedRect(cr, 2, 1, w - 4, h - 4, 12);
    if (lit) {
        fillLinear(cr, 0, 0, 0, h, {{0, hex(0x5C9DFF)}, {1, hex(0x2F62E0)}}, true);
        stroke(cr, WHITE, 2.0, 0.9);
    } else {
        // The unlit ground is partly transparent, so what lies behind the icon shows through. The
        // stroke that follows builds no path of its own and relies on the outline this fill leaves
        // in place.
        fillLinear(cr, 0, 0, 0, h, {{0, hex(0x2A3556), 0.85}, {1, hex(0x121932), 0.9}}, true);
        stroke(cr, WHITE, 1.2, 0.3);
    }
}

void laurel(cairo_t* cr, double cx, double cy, double r, double side) {
    for (int i = 0; i < 7; ++i) {
        const double a = PI / 2 + side * (0.35 + i * 0.26);
        const double x = cx + std::cos(a) * r;
        const double y = cy + std::sin(a) * r;
        // The tilt is in degrees, unlike the angle a. For the first leaf it is about 110 + 60 =
        // 170 on the left and 70 - 60 = 10 on the right, which are mirror images of each other.
        const double tilt = (a * 180 / PI) + side * 60;
        ellipse(cr, x, y, 12, 5.5, tilt);
        fillLinear(cr, x - 10, y - 10, x + 10, y + 10, {{0, hex(0xFFE8A0)}, {1, hex(0xC8941E)}},
                   true);
        stroke(cr, hex(0x8A6414), 1.0);
    }
}

}  // namespace

void paintDialogPanel(cairo_t* cr, double w, double h, int /*arg*/) {
    // The margin keeps the panel off the picture's edge, leaving room for the shadow. Everything
    // below is inset from it.
    const double m = 12.0;
    const double r = 28.0;
    softShadow(
        cr, [&](cairo_t* c) { roundedRect(c, m, m, w - 2 * m, h - 2 * m, r); }, 0, 6, m, 0.55);
    roundedRect(cr, m, m, w - 2 * m, h - 2 * m, r);
    fillLinear(cr, 0, m, 0, h - m, {{0, hex(0xF8D77A)}, {0.5, GOLD}, {1, hex(0xA87A20)}});
    // The gold rim is what remains of the gold fill once this smaller blue shape covers it, five
    // units wide. The radius shrinks by the same five units, keeping the two corners concentric;
    // change inset and radius together.
    roundedRect(cr, m + 5, m + 5, w - 2 * m - 10, h - 2 * m - 10, r - 5);
    fillLinear(cr, 0, m, 0, h - m, {{0, hex(0x2E4378)}, {1, hex(0x162248)}}, true);
    stroke(cr, BLACK, 1.5, 0.4);
    // A soft sheen on the upper part.
    roundedRect(cr, m + 10, m + 10, w - 2 * m - 20, (h - 2 * m) * 0.42, r - 10);
    // The gradient reaches zero opacity exactly at the lower edge of the sheen, so no line shows
    // where it stops.
    fillLinear(cr, 0, m + 10, 0, m + 10 + (h - 2 * m) * 0.42, {{0, WHITE, 0.10}, {1, WHITE, 0.0}});
}

void paintTextField(cairo_t* cr, double w, double h, int /*arg*/) {
    // Low fields get smaller corners: a height of 30 gives 9, and from 40 upwards the radius stays
    // at 12.
    const double r = std::min(12.0, h * 0.3);
    roundedRect(cr, 1, 1, w - 2, h - 2, r);
    fillLinear(cr, 0, 0, 0, h, {{0, hex(0xE9EDF5)}, {0.25, WHITE}, {1, WHITE}}, true);
    stroke(cr, hex(0x8E9AB5), 1.5);
    // An inner shadow along the top edge: the field is set into the panel.
    roundedRect(cr, 2.5, 2.5, w - 5, h - 5, r - 1.5);
    stroke(cr, BLACK, 1.5, 0.08);
}

void paintChatBubble(cairo_t* cr, double w, double h, int own) {
    // The player's own lines on the right in blue, the others' on the left in white; the
    // tail squares off the bubble's lower corner on its side and points outwards.
    const double tail = 8.0;
    const bool mine = own != 0;
    // The tail's eight units are taken from the bubble's own side only; the other side runs to
    // half a unit from the edge.
    const double left = mine ? 0.5 : tail;
    const double right = mine ? w - tail : w - 0.5;
    // Staying under half the height keeps the upper and lower corners from meeting: a height of 20
    // gives 9 rather than 14.
    const double r = std::min(14.0, h * 0.45);
    // Fills whatever path is current. The gradient is fixed to the whole height instead of the
    // shape, so body and tail, filled one after the other, have the same colour at each height and
    // show no seam.
    const auto paint = [&] {
        if (mine) {
            fillLinear(cr, 0, 0, 0, h, {{0, hex(0x5C9DFF)}, {1, hex(0x2F62E0)}});
        } else {
            fillLinear(cr, 0, 0, 0, h, {{0, WHITE}, {1, hex(0xE6EAF2)}});
        }
    };
    roundedRect(cr, left, 0.5, right - left, h - 1, r);
    paint();
    if (mine) {
        // Covers the body's rounded lower corner with a square one and runs 7.5 units past it to
        // the tip. The other branch is its mirror image.
        polygon(cr,
                {right - r, h - 0.5, w - 0.5, h - 0.5, right, h - 0.5 - r, right - r, h - 0.5 - r});
    } else {
        polygon(cr, {left + r, h - 0.5, 0.5, h - 0.5, left, h - 0.5 - r, left + r, h - 0.5 - r});
    }
    paint();
}

void paintListPanel(cairo_t* cr, double w, double h, int /*arg*/) {
    roundedRect(cr, 1, 1, w - 2, h - 2, 16);
    // At 0.6 opacity the panel underneath still shows through, so the list darkens it instead of
    // hiding it.
    fill(cr, hex(0x0B1226), 0.6, true);
    stroke(cr, WHITE, 1.2, 0.18);
}

void paintDialogHeader(cairo_t* cr, double w, double h, int /*arg*/) {
    const double fold = 22.0;
    // The band is 14 units shorter than the picture, and the tails start 14 units down, so they
    // hang out below it.
    const double band = h - 14;
    // The ribbon's tails behind the band.
    for (const double s : {-1.0, 1.0}) {
        // x is the outer edge and subtracting a multiple of s always moves inwards, so one set of
        // points serves both ends. The tail reaches 46 units in, 24 past the band's edge at 22,
        // which hides its inner end. The last point, 12 units in at half height, cuts the notch.
        const double x = s < 0 ? 0 : w;
        polygon(cr, {x, 14, x - s * (fold + 24), 14, x - s * (fold + 24), h, x, h, x - s * 12,
                     (14 + h) * 0.5});
        fill(cr, hex(0xA31F1F));
        // The darker triangle below the band reads as the ribbon's underside where it folds back.
        polygon(cr,
                {x - s * (fold + 24), h, x - s * (fold + 8), h - 8, x - s * (fold + 24), h - 8});
        fill(cr, hex(0x5E0F0F));
    }
    softShadow(
        cr, [&](cairo_t* c) { roundedRect(c, fold, 0, w - 2 * fold, band, 8); }, 0, 3, 3, 0.4);
    roundedRect(cr, fold, 0, w - 2 * fold, band, 8);
    fillLinear(cr, 0, 0, 0, band, {{0, hex(0xFF6A5C)}, {1, hex(0xC62828)}}, true);
    stroke(cr, hex(0xFFE3A0), 2.0);
}

void paintDialogShade(cairo_t* cr, double w, double h, int /*arg*/) {
    cairo_rectangle(cr, 0, 0, w, h);
    fill(cr, hex(0x04060C), 0.6);
}

void paintDialogClose(cairo_t* cr, double w, double h, int /*arg*/) {
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    // Four units of margin hold the outer half of the 3-unit rim and the shadow disc, which sits
    // two units lower.
    const double r = w * 0.5 - 4;
    circle(cr, cx, cy + 2, r);
    fill(cr, BLACK, 0.35);
    circle(cr, cx, cy, r);
    fillLinear(cr, 0, cy - r, 0, cy + r, {{0, hex(0xFF6F61)}, {1, hex(0xC62828)}}, true);
    stroke(cr, WHITE, 3.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double d = r * 0.4;
    cairo_move_to(cr, cx - d, cy - d);
    cairo_line_to(cr, cx + d, cy + d);
    cairo_move_to(cr, cx + d, cy - d);
    cairo_line_to(cr, cx - d, cy + d);
    stroke(cr, WHITE, 4.5);
}

void paintButton(cairo_t* cr, double w, double h, int styleAndPressed) {
    // One number carries both values: twice the style, plus one when pressed. So 5 means style 2,
    // pressed.
    const ButtonColours c = buttonColours(styleAndPressed / 2);
    const bool pressed = (styleAndPressed % 2) != 0;
    const double m = 4.0;
    // The lip starts at top + lip, which is 4 + 7 = 11 when released and 9 + 2 = 11 when pressed.
    // It therefore stays put while the face sinks by five units, and the button's lower edge
    // remains at h - 4 in both states. Changing one of these numbers alone would make the whole
    // button jump.
    const double lip = pressed ? 2.0 : 7.0;
    const double top = pressed ? m + 5.0 : m;
    const double faceH = h - 2 * m - 7.0;
    // Half the height turns the ends into full half circles.
    const double r = faceH * 0.5;
    softShadow(
        cr, [&](cairo_t* k) { roundedRect(k, m, m + 4, w - 2 * m, h - 2 * m - 4, r); }, 0, 1, 3,
        pressed ? 0.3 : 0.45);
    roundedRect(cr, m, top + lip, w - 2 * m, faceH, r);
    fill(cr, c.lip);
    roundedRect(cr, m, top, w - 2 * m, faceH, r);
    const Rgb faceTop = pressed ? shade(c.top, 0.9) : c.top;
    const Rgb faceBottom = pressed ? shade(c.bottom, 0.9) : c.bottom;
    fillLinear(cr, 0, top, 0, top + faceH, {{0, faceTop}, {1, faceBottom}}, true);
    stroke(cr, shade(c.lip, 0.8), 1.5);
    // The gloss: a lighter band across the upper half.
    roundedRect(cr, m + 10, top + 4, w - 2 * m - 20, faceH * 0.42, faceH * 0.21);
    // The gloss is placed from top, so it moves down with the face when pressed.
    fillLinear(cr, 0, top + 4, 0, top + 4 + faceH * 0.42, {{0, WHITE, 0.45}, {1, WHITE, 0.05}});
}

void paintKazButton(cairo_t* cr, double w, double h, int pressed) {
    const double cx = w * 0.5;
    const double r = w * 0.5 - 6;
    // The base disc below stays at h * 0.5 + 3 while the face moves, so six units of it show when
    // released and three when pressed. The inner ring, gloss and word all use cy and travel with
    // the face.
    const double cy = h * 0.5 - (pressed ? 0 : 3);
    softShadow(
        cr, [&](cairo_t* c) { circle(c, cx, h * 0.5 + 2, r); }, 0, 2, 4, 0.5);
    circle(cr, cx, h * 0.5 + 3, r);
    fill(cr, hex(0x7E1410));
    circle(cr, cx, cy, r);
    const Rgb top = pressed ? hex(0xE04A40) : hex(0xFF6A5C);
    const Rgb bottom = pressed ? hex(0xA81E1E) : hex(0xD32F2F);
    // The gradient's centre lies up and to the left of the disc's, which makes the face look domed
    // and lit from there.
    fillRadial(cr, cx - r * 0.3, cy - r * 0.4, 0, r * 1.6, {{0, top}, {1, bottom}}, true);
    stroke(cr, WHITE, 5.0);
    circle(cr, cx, cy, r - 7);
    stroke(cr, GOLD, 1.5, 0.8);
    ellipse(cr, cx, cy - r * 0.5, r * 0.6, r * 0.26);
    fill(cr, WHITE, 0.2);
    emboss(
        cr,
        [&](cairo_t* c, double grow) {
            textPath(c, "KAZ!", fitText(c, "KAZ!", 34, r * 1.5), cx, cy);
            fillGrown(c, grow);
        },
        WHITE, hex(0x6A0E0E), 2.0, 2.0, 0.35);
}

void paintIcon(cairo_t* cr, double w, double h, int kind) {
    iconBase(cr, w, h, kind == ICON_CHAT_OPEN);
    const double cx = w * 0.5;
    // The face runs from 1 to h - 3, so its middle is one unit above the picture's.
    const double cy = h * 0.5 - 1;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    switch (kind) {
        case ICON_MENU:
            for (int i = -1; i <= 1; ++i) {
                cairo_move_to(cr, cx - 11, cy + i * 8);
                cairo_line_to(cr, cx + 11, cy + i * 8);
            }
            stroke(cr, WHITE, 4.0);
            break;
        case ICON_CHAT:
        case ICON_CHAT_OPEN:
            roundedRect(cr, cx - 14, cy - 12, 28, 19, 6);
            // The tail joins the bubble in the same path, and a single fill paints both.
            polygon(cr, {cx - 7, cy + 6, cx - 10, cy + 14, cx + 1, cy + 6});
            fill(cr, WHITE);
            for (int i = -1; i <= 1; ++i) {
                circle(cr, cx + i * 7, cy - 2.5, 2.1);
                // The dots take a colour close to the ground's, blue when lit and navy otherwise,
                // so they look like holes in the bubble.
                fill(cr, kind == ICON_CHAT_OPEN ? hex(0x2F62E0) : hex(0x1B2446));
            }
            break;
        case ICON_BACK:
            cairo_move_to(cr, cx + 12, cy);
            cairo_line_to(cr, cx - 10, cy);
            cairo_move_to(cr, cx - 1, cy - 10);
            cairo_line_to(cr, cx - 11, cy);
            cairo_line_to(cr, cx - 1, cy + 10);
            stroke(cr, WHITE, 4.5);
            break;
        case ICON_SEND:
        // A kind that matches no case gets the send icon.
        default:
            polygon(cr, {cx - 13, cy - 3, cx + 14, cy - 12, cx + 4, cy + 14, cx - 1, cy + 2});
            fill(cr, WHITE);
            // A dark crease from the notch to the nose divides the paper plane into two wings.
            cairo_move_to(cr, cx - 1, cy + 2);
            cairo_line_to(cr, cx + 14, cy - 12);
            stroke(cr, hex(0x1B2446), 1.6);
            break;
    }
}

void paintSoundToggle(cairo_t* cr, double w, double h, int kindAndOff) {
    // The number packs the symbol and its state: 0 is music on, 1 music off, 2 effects on and 3
    // effects off.
    const bool effects = kindAndOff >= 2;
    const bool off = (kindAndOff % 2) != 0;
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    const double r = w * 0.5 - 4;
    circle(cr, cx, cy + 2, r);
    fill(cr, BLACK, 0.35);
    circle(cr, cx, cy, r);
    const Rgb top = off ? hex(0x9AA3B2) : hex(0x56A8FF);
    const Rgb bottom = off ? hex(0x5D6675) : hex(0x2453C7);
    fillLinear(cr, 0, cy - r, 0, cy + r, {{0, top}, {1, bottom}}, true);
    stroke(cr, WHITE, 3.0);
    ellipse(cr, cx, cy - r * 0.5, r * 0.6, r * 0.26);
    fill(cr, WHITE, 0.18);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (effects) {
        // A speaker with sound waves.
        polygon(cr, {cx - 15, cy - 6, cx - 8, cy - 6, cx, cy - 14, cx, cy + 14, cx - 8, cy + 6,
                     cx - 15, cy + 6});
        fill(cr, WHITE);
        if (!off) {
            for (int i = 1; i <= 2; ++i) {
                // cairo_arc draws a line from any current point to the arc's start, so each wave
                // begins with an empty path. The radii are 6 and 12, spanning 45 degrees above and
                // below the horizontal.
                cairo_new_path(cr);
                cairo_arc(cr, cx + 1, cy, 6.0 * i, -PI / 4, PI / 4);
                stroke(cr, WHITE, 3.0);
            }
        }
    } else {
        // Two joined eighth notes: the music.
        circle(cr, cx - 9, cy + 10, 5.2);
        circle(cr, cx + 9, cy + 6, 5.2);
        fill(cr, WHITE);
        cairo_move_to(cr, cx - 4.6, cy + 10);
        cairo_line_to(cr, cx - 4.6, cy - 12);
        cairo_move_to(cr, cx + 13.4, cy + 6);
        cairo_line_to(cr, cx + 13.4, cy - 16);
        stroke(cr, WHITE, 3.0);
        // The beam's ends are the outer edges of the stems: half the 3-unit stroke beyond -4.6 and
        // 13.4 gives -6.1 and 14.9. It slopes by four units, as the note heads do.
        polygon(cr, {cx - 6.1, cy - 13, cx + 14.9, cy - 17, cx + 14.9, cy - 11, cx - 6.1, cy - 7});
        fill(cr, WHITE);
    }
    if (off) {
        // The slash is stroked twice, and the wider dark line leaves a border of 1.75 units on
        // each side of the red one, separating it from the white symbol.
        cairo_move_to(cr, cx - r * 0.62, cy - r * 0.62);
        cairo_line_to(cr, cx + r * 0.62, cy + r * 0.62);
        stroke(cr, hex(0x3A404C), 8.0);
        cairo_move_to(cr, cx - r * 0.62, cy - r * 0.62);
        cairo_line_to(cr, cx + r * 0.62, cy + r * 0.62);
        stroke(cr, hex(0xFF4D4D), 4.5);
    }
}

void paintWinnerFrame(cairo_t* cr, double w, double h, int /*arg*/) {
    const double cx = w * 0.5;
    // The centre sits slightly below the middle to give the crown room above the ring.
    const double cy = h * 0.52;
    const double r = w * 0.34;
    laurel(cr, cx, cy, r + 22, -1.0);
    laurel(cr, cx, cy, r + 22, 1.0);
    // The ring's shadow and the ring itself; the middle stays clear for the picture.
    circle(cr, cx, cy + 4, r + 5);
    stroke(cr, BLACK, 14.0, 0.3);
    circle(cr, cx, cy, r + 5);
    cairo_set_line_width(cr, 10.0);
    // The gradient runs diagonally from pale gold at the upper left to brown at the lower right.
    // The context holds its own reference to the pattern once it is set as the source, so the
    // handle may release its own at the end of the function.
    const PatternPtr gold(cairo_pattern_create_linear(cx - r, cy - r, cx + r, cy + r));
    cairo_pattern_add_color_stop_rgb(gold.get(), 0, 1.0, 0.94, 0.70);
    cairo_pattern_add_color_stop_rgb(gold.get(), 0.45, GOLD.r, GOLD.g, GOLD.b);
    cairo_pattern_add_color_stop_rgb(gold.get(), 1, 0.61, 0.43, 0.09);
    cairo_set_source(cr, gold.get());
    cairo_stroke(cr);
    // The ring is 10 units wide around r + 5, so it covers r to r + 10; these two thin lines trace
    // its edges.
    circle(cr, cx, cy, r + 10);
    stroke(cr, hex(0x7A5410), 1.2);
    circle(cr, cx, cy, r);
    stroke(cr, hex(0x7A5410), 1.2);
    // The crown on top.
    const double ty = cy - r - 8;
    polygon(cr, {cx - 30, ty, cx - 34, ty - 30, cx - 16, ty - 16, cx, ty - 38, cx + 16, ty - 16,
                 cx + 34, ty - 30, cx + 30, ty});
    fillLinear(cr, 0, ty - 38, 0, ty, {{0, hex(0xFFF0B3)}, {1, hex(0xD49A22)}}, true);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    stroke(cr, hex(0x7A5410), 1.5);
    for (const double x : {-34.0, 0.0, 34.0}) {
        // The jewels sit on the crown's points, so their offsets must match the polygon above: 38
        // up in the middle and 30 at the sides. The exact comparison works because x comes
        // straight from the list.
        circle(cr, cx + x, ty - (x == 0.0 ? 38 : 30), 4);
        fill(cr, hex(0xE53935), 1.0, true);
        stroke(cr, WHITE, 1.0);
    }
}

void paintPlace(cairo_t* cr, double w, double h, int place) {
    const Rgb medals[] = {hex(0xF5C542), hex(0xC9D1DB), hex(0xD98C4A), hex(0x6F86B5)};
    // The mask keeps the index within the four entries. Place 1 takes entry 0 and place 4 entry 3,
    // and the suffix below is picked in the same way.
    const Rgb medal = medals[(place - 1) & 3];
    const double m = 6.0;
    softShadow(
        cr, [&](cairo_t* c) { roundedRect(c, m, m, w - 2 * m, h - 2 * m, 22); }, 0, 3, 4, 0.45);
    roundedRect(cr, m, m, w - 2 * m, h - 2 * m, 22);
    fillLinear(cr, 0, m, 0, h - m, {{0, hex(0x2C3E73)}, {1, hex(0x17224A)}}, true);
    stroke(cr, medal, 2.5);
    // The medal with the place.
    const double mx = m + 44;
    const double my = h * 0.5;
    circle(cr, mx, my, 32);
    fillRadial(cr, mx - 10, my - 12, 0, 44,
               {{0, shade(medal, 1.35)}, {0.6, medal}, {1, shade(medal, 0.65)}}, true);
    stroke(cr, WHITE, 2.5);
    // Drawn over the medal in a darker shade of its own colour, inside the white rim.
    star(cr, mx, my, 27, 24, 24);
    stroke(cr, shade(medal, 0.6), 1.0, 0.6);
    const char* suffix[] = {"st", "nd", "rd", "th"};
    const std::string label = std::to_string(place).append(suffix[(place - 1) & 3]);
    emboss(
        cr,
        [&](cairo_t* c, double grow) {
            textPath(c, label, fitText(c, label, 24, 44), mx, my);
            fillGrown(c, grow);
        },
        WHITE, shade(medal, 0.45), 1.6, 1.5, 0.3);
}

void paintResultBadge(cairo_t* cr, double w, double h, int /*arg*/) {
    // A place card of the result screen: the place on a band at the top, the picture in a
    // well in the middle, the name on the ground below.
    const double m = 6.0;
    const double r = 20.0;
    softShadow(
        cr, [&](cairo_t* c) { roundedRect(c, m, m, w - 2 * m, h - 2 * m, r); }, 0, 4, 5, 0.5);
    roundedRect(cr, m, m, w - 2 * m, h - 2 * m, r);
    fillLinear(cr, 0, m, 0, h - m, {{0, hex(0x2E4378)}, {1, hex(0x152046)}}, true);
    stroke(cr, GOLD, 2.5);
    const double band = h * 0.24;
    cairo_save(cr);
    roundedRect(cr, m + 1.5, m + 1.5, w - 2 * m - 3, h - 2 * m - 3, r - 1.5);
    cairo_clip(cr);
    cairo_rectangle(cr, m, m, w - 2 * m, band);
    fillLinear(cr, 0, m, 0, m + band, {{0, hex(0xFF6A5C)}, {1, hex(0xC62828)}});
    cairo_move_to(cr, m, m + band);
    cairo_line_to(cr, w - m, m + band);
    stroke(cr, hex(0xFFE3A0), 1.5);
    cairo_restore(cr);
    // The picture's well, where the avatar sits (76 units across at the badge's own size),
    // below the band.
    const double cy = h * 0.5 + 4.0 * h / 170.0;
    const double well = 40.0 * h / 170.0;
    circle(cr, w * 0.5, cy, well);
    fill(cr, BLACK, 0.35, true);
    stroke(cr, GOLD, 2.0, 0.9);
}

void paintPlaceHighlight(cairo_t* cr, double w, double h, int /*arg*/) {
    // A lit rim where a plate or a place card of the same size has its edge, glowing to
    // both sides of it.
    const double m = 6.0;
    // Six faint strokes, 12 down to 2 units wide, lie over each other. The edge gets all six,
    // adding up to about 54% opacity, and the outermost part only one, which makes the glow fade
    // without a blur. The widest reaches six units out, exactly to the picture's border.
    for (int i = 6; i >= 1; --i) {
        roundedRect(cr, m, m, w - 2 * m, h - 2 * m, 20);
        stroke(cr, hex(0xFFE066), i * 2.0, 0.12);
    }
    roundedRect(cr, m, m, w - 2 * m, h - 2 * m, 20);
    stroke(cr, hex(0xFFF3B0), 3.0);
}

void paintGlow(cairo_t* cr, double w, double h, int /*arg*/) {
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    circle(cr, cx, cy, w * 0.5);
    // Opacity falls to zero at the circle's radius, so the glow has no visible rim.
    fillRadial(cr, cx, cy, 0, w * 0.5,
               {{0, hex(0xFFFBE6), 0.95}, {0.35, hex(0xFFE27A), 0.55}, {1, hex(0xFFC940), 0.0}});
}

void paintRays(cairo_t* cr, double w, double h, int /*arg*/) {
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    const double r = w * 0.5;
    constexpr int RAYS = 18;
    for (int i = 0; i < RAYS; ++i) {
        const double a = 2 * PI * i / RAYS;
        // The rays are 20 degrees apart and each is 11 degrees wide, 55% of its share, leaving
        // gaps of 9.
        const double half = PI / RAYS * 0.55;
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, cx + std::cos(a - half) * r, cy + std::sin(a - half) * r);
        cairo_line_to(cr, cx + std::cos(a + half) * r, cy + std::sin(a + half) * r);
        cairo_close_path(cr);
    }
    // One fill, fading out towards the tips.
    const Rgb light = hex(0xFFE8A0);
    fillRadial(cr, cx, cy, r * 0.1, r, {{0, light, 0.55}, {1, light, 0.0}});
}

void paintRibbon(cairo_t* cr, double w, double h, int /*arg*/) {
    // The band starts at 6 and ends at h - 24, while the tails run from 30 to h and so hang out
    // below it. They reach 86 units in, 30 of them hidden behind the band.
    const double band = h - 30;
    const double fold = 56.0;
    for (const double s : {-1.0, 1.0}) {
        const double x = s < 0 ? 0 : w;
        polygon(cr, {x, 30, x - s * (fold + 30), 30, x - s * (fold + 30), h, x, h, x - s * 22,
                     (30 + h) * 0.5});
        fill(cr, hex(0xA31F1F));
        polygon(cr, {x - s * (fold + 30), h, x - s * fold, h - 12, x - s * (fold + 30), h - 12});
        fill(cr, hex(0x5E0F0F));
    }
    softShadow(
        cr, [&](cairo_t* c) { roundedRect(c, fold, 6, w - 2 * fold, band, 10); }, 0, 4, 4, 0.45);
    roundedRect(cr, fold, 6, w - 2 * fold, band, 10);
    fillLinear(cr, 0, 6, 0, 6 + band, {{0, hex(0xFF6A5C)}, {1, hex(0xC62828)}}, true);
    stroke(cr, hex(0xFFE3A0), 3.0);
    roundedRect(cr, fold + 8, 12, w - 2 * fold - 16, band * 0.4, 8);
    fill(cr, WHITE, 0.12);
}

void paintLogo(cairo_t* cr, double w, double h, int /*arg*/) {
    const double cx = w * 0.5;
    const double cy = h * 0.68;
    // A fan of four cards rising behind the word, one per suit.
    const Rgb suits[] = {SUIT_RED, SUIT_YELLOW, SUIT_GREEN, SUIT_BLUE};
    for (int i = 0; i < 4; ++i) {
        // Each card turns from the same upright position; without the save and restore the
        // rotations would add up.
        cairo_save(cr);
        cairo_translate(cr, cx, cy + 20);
        // The angles are -39, -13, 13 and 39 degrees, an even fan about the vertical. The pivot is
        // 20 units below the word's centre, and the cards start 40 units above it, so they spread
        // apart as they rise.
        cairo_rotate(cr, (-39.0 + i * 26.0) * PI / 180.0);
        const double cw = 80;
        const double ch = 116;
        softShadow(
            cr, [&](cairo_t* c) { roundedRect(c, -cw / 2, -ch - 40, cw, ch, 9); }, 0, 3, 4, 0.4);
        roundedRect(cr, -cw / 2, -ch - 40, cw, ch, 9);
        fill(cr, OFF_WHITE);
        roundedRect(cr, -cw / 2 + 4, -ch - 36, cw - 8, ch - 8, 6);
        // Centred on the card itself, which spans -156 to -40 in the turned coordinates, so its
        // middle is at -98.
        fillRadial(cr, 0, -ch * 0.5 - 40, 0, ch * 0.7,
                   {{0, shade(suits[i], 1.1)}, {1, shade(suits[i], 0.82)}});
        ellipse(cr, 0, -ch * 0.5 - 40, cw * 0.32, ch * 0.34, 28);
        fill(cr, WHITE, 0.22);
        cairo_restore(cr);
    }
    // The word: white letters with a gold edge, a deep navy rim and a drop shadow.
    const double size = fitText(cr, "kaz", 160, w * 0.72);
    emboss(
        cr,
        [&](cairo_t* c, double grow) {
            textPath(c, "kaz", size, cx, cy);
            fillGrown(c, grow);
        },
        hex(0xFFE58A), NAVY, 11.0, 7.0, 0.45);
    // The word is laid again over the embossed one, with the same size and centre, to give it its
    // gradient face and thin edge.
    textPath(cr, "kaz", size, cx, cy);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColour(cr, WHITE);
    cairo_set_line_width(cr, 0.0);
    fillLinear(cr, 0, cy - size * 0.4, 0, cy + size * 0.35,
               {{0, WHITE}, {0.55, hex(0xFFF6D6)}, {1, hex(0xFFD45A)}}, true);
    stroke(cr, hex(0xC8901E), 2.5);
    // A spark at the upper right of the word.
    const double sx = cx + textWidth(cr, "kaz", size) * 0.5 + 14;
    star(cr, sx, cy - size * 0.42, 20, 6, 4);
    fill(cr, WHITE, 0.95);
    star(cr, sx - 26, cy - size * 0.62, 10, 3, 4);
    fill(cr, WHITE, 0.8);
}

void paintLoader(cairo_t* cr, double w, double h, int /*arg*/) {
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    constexpr int DOTS = 10;
    for (int i = 0; i < DOTS; ++i) {
        // Starts at the top and goes clockwise.
        const double a = -PI / 2 + 2 * PI * i / DOTS;
        circle(cr, cx + std::cos(a) * w * 0.36, cy + std::sin(a) * h * 0.36, 3.0 + i * 0.35);
        // Opacity climbs from 0.25 to 1, as the radius does from 3 to 6.15, so the last dot leads
        // and the others trail. Dividing by DOTS - 1 makes the last one fully opaque, and
        // multiplying by 0.75 first avoids integer division.
        fill(cr, WHITE, 0.25 + 0.75 * i / (DOTS - 1));
    }
}

}  // namespace kaz::art
