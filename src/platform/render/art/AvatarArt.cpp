// The twelve player avatars: friendly round portraits, each its own character (face shape,
// skin, hair, clothes and accessories), and the rims drawn around them.
#include <cairo.h>

#include <array>
#include <cmath>
#include <numbers>

#include "platform/render/art/Paint.h"

namespace kaz::art {

namespace {

enum class Face { Round, Oval, Wide };
// A style may be painted in two layers: hairBack goes behind the head and hairFront over it. Long,
// Bob, Bun, Ponytail and Pigtails use both, Afro only the back, and the rest only the front. A new
// style needs a case in at least one of them.
enum class Hair {
    Crop,
    Long,
    Afro,
    Bun,
    Spiky,
    Bald,
    Ponytail,
    Bob,
    Mohawk,
    Wavy,
    Pigtails,
    Beanie
};
enum class Eyes { Dots, Happy, Big };
enum class Mouth { Smile, Grin, Small, Open };

// lookOf fills this by position, so the field order is part of its meaning: reordering the colours
// or flags would silently change the portraits. The flags default to false and can be left off the
// end.
struct Look {
    Rgb background;
    Rgb skin;
    Rgb hair;
    Rgb shirt;
    // Also colours the pigtail ties and the headphone pads. Looks that draw none of these pass 0.
    Rgb accent;  // glasses, band, bow, hat
    Face face;
    Hair hairStyle;
    Eyes eyes;
    Mouth mouth;
    bool glasses = false;
    bool beard = false;
    bool moustache = false;
    bool freckles = false;
    bool earrings = false;
    bool band = false;
    bool bow = false;
    bool headphones = false;
};

// Head geometry shared by the parts.
constexpr double CX = 48.0;
// Coordinates here are in the 96-unit square that paintAvatar scales to the requested size. The
// head's centre sits one unit above the middle of that square.
constexpr double CY = 47.0;

// Half the head's width and height, measured from (CX, CY). Hair, ears and accessories are placed
// from these, so they follow a change of head shape.
struct Head {
    double rx;
    double ry;
};

Head headOf(Face f) {
    switch (f) {
        case Face::Oval:
            return {19.5, 24.0};
        case Face::Wide:
            return {24.0, 21.5};
        case Face::Round:
        default:
            return {22.0, 22.5};
    }
}

// Only lays down the outline; the caller decides what to do with it. face fills it, and extras
// clips the head band to it.
void headPath(cairo_t* cr, Face f) {
    const Head h = headOf(f);
    if (f == Face::Wide) {
        roundedRect(cr, CX - h.rx, CY - h.ry, h.rx * 2, h.ry * 2, 15);
        return;
    }
    ellipse(cr, CX, CY, h.rx, h.ry);
}

// Must run before body and face, which cover the inner part of these shapes and leave the outer
// part showing as hair behind the head.
void hairBack(cairo_t* cr, const Look& l) {
    const Head h = headOf(l.face);
    const Rgb dark = shade(l.hair, 0.8);
    switch (l.hairStyle) {
        case Hair::Long:
            // Reaches 27 units below the chin. On the oval head that is y = 47 + 24 + 27 = 98,
            // past the avatar's disc, whose clip trims the end.
            roundedRect(cr, CX - h.rx - 5, CY - h.ry - 3, h.rx * 2 + 10, h.ry * 2 + 30, 18);
            fillLinear(cr, 0, CY - h.ry, 0, CY + h.ry + 30, {{0, l.hair}, {1, dark}});
            break;
        case Hair::Afro:
            // Fourteen puffs about 26 degrees apart make the bumpy edge, and the larger circle
            // after the loop fills the middle. One fill colours them together.
            for (int i = 0; i < 14; ++i) {
                const double a = 2 * PI * i / 14;
                circle(cr, CX + std::cos(a) * (h.rx + 3), CY - 4 + std::sin(a) * (h.ry + 1), 10);
            }
            circle(cr, CX, CY - 6, h.rx + 8);
            fill(cr, l.hair);
            break;
        case Hair::Bob:
            roundedRect(cr, CX - h.rx - 5, CY - h.ry - 4, h.rx * 2 + 10, h.ry * 2 + 10, 16);
            fill(cr, dark);
            break;
        case Hair::Ponytail:
            ellipse(cr, CX + h.rx + 6, CY + 4, 8, 18, -20);
            fill(cr, dark);
            break;
        case Hair::Pigtails:
            for (const double s : {-1.0, 1.0}) {
                ellipse(cr, CX + s * (h.rx + 9), CY + 6, 8.5, 13, s * 20);
                fill(cr, l.hair);
                // The tie comes after its tail so that it lies on top, between tail and head.
                ellipse(cr, CX + s * (h.rx + 3), CY - 4, 3.5, 3.5);
                fill(cr, l.accent);
            }
            break;
        case Hair::Bun:
            // The centre is 6 above the crown and the radius 10, so the lowest 4 units dip behind
            // the head and leave no gap.
            circle(cr, CX, CY - h.ry - 6, 10);
            fillRadial(cr, CX - 3, CY - h.ry - 9, 0, 12, {{0, shade(l.hair, 1.2)}, {1, dark}});
            break;
        default:
            break;
    }
}

// Runs after face, so these shapes cover the forehead. Most outlines go from one side of the head
// over the crown and return along the hairline, which lies a few units below the top of the head.
void hairFront(cairo_t* cr, const Look& l) {
    const Head h = headOf(l.face);
    const double top = CY - h.ry;
    cairo_save(cr);
    switch (l.hairStyle) {
        case Hair::Crop:
            cairo_move_to(cr, CX - h.rx - 1, CY - 2);
            cairo_curve_to(cr, CX - h.rx - 2, top - 10, CX + h.rx + 2, top - 10, CX + h.rx + 1,
                           CY - 2);
            // The fringe returns in two curves that meet at CX - 6, which puts the parting left of
            // centre.
            cairo_curve_to(cr, CX + h.rx - 4, top + 6, CX, top + 4, CX - 6, top + 9);
            cairo_curve_to(cr, CX - 12, top + 6, CX - h.rx + 3, top + 8, CX - h.rx - 1, CY - 2);
            fill(cr, l.hair);
            break;
        case Hair::Long:
        case Hair::Bob:
            // Both styles share this front; what tells them apart is the panel from hairBack, long
            // or ending near the chin.
            cairo_move_to(cr, CX - h.rx - 2, CY + 6);
            cairo_curve_to(cr, CX - h.rx - 4, top - 12, CX + h.rx + 4, top - 12, CX + h.rx + 2,
                           CY + 6);
            cairo_line_to(cr, CX + h.rx - 3, CY - 4);
            cairo_curve_to(cr, CX + 8, top + 12, CX - 10, top + 12, CX - h.rx + 3, CY - 4);
            cairo_close_path(cr);
            fill(cr, l.hair);
            break;
        case Hair::Afro:
            break;
        case Hair::Bun:
        case Hair::Ponytail:
        case Hair::Pigtails:
            cairo_move_to(cr, CX - h.rx - 1, CY);
            cairo_curve_to(cr, CX - h.rx - 2, top - 9, CX + h.rx + 2, top - 9, CX + h.rx + 1, CY);
            cairo_curve_to(cr, CX + h.rx - 6, top + 8, CX - h.rx + 6, top + 8, CX - h.rx - 1, CY);
            fill(cr, l.hair);
            // A parting line.
            cairo_move_to(cr, CX + 3, top - 1);
            cairo_curve_to(cr, CX + 1, top + 3, CX - 2, top + 6, CX - 5, top + 8);
            stroke(cr, shade(l.hair, 0.7), 1.2);
            break;
        case Hair::Spiky:
            cairo_move_to(cr, CX - h.rx - 2, CY - 1);
            // Seven spikes spread evenly over the head's width, each a low point followed by a
            // tip. On the wide head the tips stand 8 units apart from x = 24 to 72, and the odd
            // ones are 3 units taller.
            for (int i = 0; i <= 6; ++i) {
                const double x = CX - h.rx + i * (h.rx * 2 / 6.0);
                const double tip = top - 10 - (i % 2) * 3;
                cairo_line_to(cr, x - 3, top + 2);
                cairo_line_to(cr, x, tip);
            }
            cairo_line_to(cr, CX + h.rx + 2, CY - 1);
            cairo_curve_to(cr, CX + h.rx - 4, top + 8, CX - h.rx + 4, top + 8, CX - h.rx - 2,
                           CY - 1);
            fill(cr, l.hair);
            break;
        case Hair::Bald:
            // No hair here, just a faint shine on the scalp. The look's hair colour still matters,
            // since brows and beard use it.
            ellipse(cr, CX - 8, top + 6, 6, 3, -20);
            fill(cr, Rgb{1, 1, 1}, 0.35);
            break;
        case Hair::Mohawk:
            cairo_move_to(cr, CX - 5, top + 6);
            // Each turn adds a peak and a notch, 5 units further right and 2.2 higher than the
            // last. The notches climb from top + 4 to top - 4.8, so the crest rises towards the
            // right.
            for (int i = 0; i < 5; ++i) {
                const double y = top + 4 - i * 2.2;
                cairo_line_to(cr, CX - 11 + i * 5, y - 10);
                cairo_line_to(cr, CX - 6 + i * 5, y);
            }
            cairo_line_to(cr, CX + 6, top + 6);
            cairo_close_path(cr);
            fill(cr, l.hair);
            break;
        case Hair::Wavy:
            cairo_move_to(cr, CX - h.rx - 2, CY + 2);
            cairo_curve_to(cr, CX - h.rx - 6, top - 10, CX + h.rx + 6, top - 10, CX + h.rx + 2,
                           CY + 2);
            // Five scallops run from right to left, each a fifth of the head's width. Their ends
            // alternate between top + 9 and top + 12, and the last one falls at CX - h.rx, close
            // to where the outline began.
            for (int i = 0; i < 5; ++i) {
                const double x0 = CX + h.rx - i * (h.rx * 2 / 5.0);
                cairo_curve_to(cr, x0 - 2, top + 12, x0 - 6, top + 4, x0 - h.rx * 2 / 5.0,
                               top + 9 + (i % 2) * 3);
            }
            cairo_close_path(cr);
            fill(cr, l.hair);
            break;
        case Hair::Beanie:
            cairo_move_to(cr, CX - h.rx - 3, CY - 5);
            cairo_curve_to(cr, CX - h.rx - 3, top - 16, CX + h.rx + 3, top - 16, CX + h.rx + 3,
                           CY - 5);
            cairo_close_path(cr);
            fillLinear(cr, 0, top - 12, 0, CY, {{0, shade(l.accent, 1.15)}, {1, l.accent}});
            // The folded brim goes over the dome's lower edge, and the ribs over the brim, so this
            // order has to stay.
            roundedRect(cr, CX - h.rx - 4, CY - 10, h.rx * 2 + 8, 8, 4);
            fill(cr, shade(l.accent, 0.8));
            for (int i = 0; i < 9; ++i) {
                const double x = CX - h.rx - 1 + i * (h.rx * 2 + 2) / 8.0;
                cairo_move_to(cr, x, CY - 9);
                cairo_line_to(cr, x, CY - 3);
            }
            stroke(cr, shade(l.accent, 0.62), 1.0, 0.6);
            circle(cr, CX, top - 13, 5.5);
            fill(cr, Rgb{1, 1, 1});
            break;
    }
    cairo_restore(cr);
}

// The eyes sit 8.5 units either side of CX at CY + 1. The lenses in face repeat these numbers, so
// move both together.
void eyes(cairo_t* cr, const Look& l) {
    const double y = CY + 1;
    for (const double s : {-1.0, 1.0}) {
        const double x = CX + s * 8.5;
        switch (l.eyes) {
            case Eyes::Happy:
                cairo_move_to(cr, x - 3.6, y + 1);
                cairo_curve_to(cr, x - 2, y - 3.2, x + 2, y - 3.2, x + 3.6, y + 1);
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                stroke(cr, hex(0x2A2230), 2.2);
                break;
            case Eyes::Big:
                ellipse(cr, x, y, 4.2, 4.8);
                fill(cr, Rgb{1, 1, 1});
                // The offsets are not multiplied by s, so both irises shift the same way and the
                // eyes look in one direction; mirrored offsets would make them squint or diverge.
                // The white glint likewise falls on the same side of both.
                circle(cr, x + 0.4, y + 0.6, 3.0);
                fill(cr, hex(0x3B2A20));
                circle(cr, x + 1.3, y - 0.6, 1.1);
                fill(cr, Rgb{1, 1, 1});
                break;
            case Eyes::Dots:
            default:
                ellipse(cr, x, y, 2.6, 3.1);
                fill(cr, hex(0x2A2230));
                circle(cr, x + 0.9, y - 1.0, 0.9);
                fill(cr, Rgb{1, 1, 1});
                break;
        }
        // Eyebrows.
        cairo_move_to(cr, x - 4, y - 6.5 + (s > 0 ? 0.4 : 0));
        cairo_curve_to(cr, x - 1.5, y - 8.5, x + 1.5, y - 8.5, x + 4, y - 6.8);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        // The beanie leaves no hair in view to match, so its brows take a fixed colour. Elsewhere
        // they are a darker shade of the hair.
        stroke(cr, l.hairStyle == Hair::Beanie ? hex(0x5A3A24) : shade(l.hair, 0.7), 1.6);
    }
}

void mouth(cairo_t* cr, const Look& l) {
    const double y = CY + 11;
    const Rgb lip = hex(0x7A2E2E);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    switch (l.mouth) {
        case Mouth::Grin:
            cairo_move_to(cr, CX - 7.5, y - 1);
            cairo_curve_to(cr, CX - 5, y + 7, CX + 5, y + 7, CX + 7.5, y - 1);
            cairo_close_path(cr);
            // The path has to outlive this fill, since cairo_clip below turns it into the clip
            // region. cairo_save in between does not affect the current path.
            fill(cr, lip, 1.0, true);
            cairo_save(cr);
            cairo_clip(cr);
            // Clipping cuts the teeth and tongue to the mouth's shape. The teeth span y - 2 to y +
            // 1, but the mouth opens at y - 1, so 2 units show. The mouth's lowest point is about
            // y + 5, so only the top of the tongue circle is visible.
            cairo_rectangle(cr, CX - 8, y - 2, 16, 3);
            fill(cr, Rgb{1, 1, 1});
            circle(cr, CX, y + 6, 3.5);
            fill(cr, hex(0xE0707A));
            cairo_restore(cr);
            break;
        case Mouth::Small:
            cairo_move_to(cr, CX - 3.5, y);
            cairo_curve_to(cr, CX - 1.5, y + 2.5, CX + 1.5, y + 2.5, CX + 3.5, y);
            stroke(cr, lip, 1.8);
            break;
        case Mouth::Open:
            ellipse(cr, CX, y + 1, 3.6, 3.0);
            fill(cr, lip);
            ellipse(cr, CX, y + 2.4, 2.2, 1.2);
            fill(cr, hex(0xE0707A));
            break;
        case Mouth::Smile:
        default:
            cairo_move_to(cr, CX - 6.5, y - 1);
            cairo_curve_to(cr, CX - 3.5, y + 4, CX + 3.5, y + 4, CX + 6.5, y - 1);
            stroke(cr, lip, 2.0);
            break;
    }
}

// Paints from back to front, and the order carries the look: the beard goes under the mouth, the
// moustache over its upper edge, and the glasses over the eyes.
void face(cairo_t* cr, const Look& l) {
    const Head h = headOf(l.face);
    // Ears.
    for (const double s : {-1.0, 1.0}) {
        // Centred half a unit inside the head's edge, so the head painted afterwards hides the
        // inner half. Earrings are drawn here too and are partly covered in the same way.
        ellipse(cr, CX + s * (h.rx - 0.5), CY + 3, 4.2, 5.5);
        fill(cr, shade(l.skin, 0.92));
        if (l.earrings) {
            circle(cr, CX + s * (h.rx - 0.5), CY + 10, 2.0);
            fill(cr, GOLD);
        }
    }
    headPath(cr, l.face);
    // The gradient's centre is up and to the left of the head's, matching the light on the
    // background disc.
    fillRadial(cr, CX - 6, CY - 8, 2, h.ry * 1.5,
               {{0, shade(l.skin, 1.08)}, {1, shade(l.skin, 0.9)}});
    // Cheeks and nose.
    for (const double s : {-1.0, 1.0}) {
        ellipse(cr, CX + s * 13, CY + 8, 4.2, 2.6);
        fill(cr, hex(0xF06A6A), 0.28);
    }
    cairo_move_to(cr, CX - 1.5, CY + 5.5);
    cairo_curve_to(cr, CX - 0.5, CY + 7.2, CX + 0.5, CY + 7.2, CX + 1.5, CY + 5.5);
    stroke(cr, shade(l.skin, 0.72), 1.4);
    if (l.freckles) {
        for (const double s : {-1.0, 1.0}) {
            for (int i = 0; i < 3; ++i) {
                // Three dots per cheek, at 11, 13.2 and 15.4 units from the middle, with the
                // second one 1.6 lower.
                circle(cr, CX + s * (11 + i * 2.2), CY + 6 + (i % 2) * 1.6, 0.75);
                fill(cr, shade(l.skin, 0.62));
            }
        }
    }
    if (l.beard) {
        // The control points lie 10 below the chin, but a curve like this covers only three
        // quarters of the drop to them. On the wide head it bottoms out near CY + 23.9, about 2.4
        // below the chin at CY + 21.5.
        cairo_move_to(cr, CX - h.rx + 1, CY + 1);
        cairo_curve_to(cr, CX - h.rx + 1, CY + h.ry + 10, CX + h.rx - 1, CY + h.ry + 10,
                       CX + h.rx - 1, CY + 1);
        cairo_curve_to(cr, CX + h.rx - 4, CY + 9, CX + 8, CY + 8, CX, CY + 8);
        cairo_curve_to(cr, CX - 8, CY + 8, CX - h.rx + 4, CY + 9, CX - h.rx + 1, CY + 1);
        fill(cr, l.hair);
        // A bare patch of skin, so that the mouth drawn next does not disappear into the hair.
        ellipse(cr, CX, CY + 13, 5.5, 2.8);
        fill(cr, shade(l.skin, 0.95));
    }
    mouth(cr, l);
    // A beard brings its moustache with it, so a look need not set both flags.
    if (l.moustache || l.beard) {
        for (const double s : {-1.0, 1.0}) {
            ellipse(cr, CX + s * 4.2, CY + 8.6, 5.0, 2.2, s * -12);
            fill(cr, shade(l.hair, 0.9));
        }
    }
    eyes(cr, l);
    if (l.glasses) {
        for (const double s : {-1.0, 1.0}) {
            circle(cr, CX + s * 8.5, CY + 1, 6.2);
            // The circle is kept after the fill because the stroke below draws the rim along it.
            fill(cr, Rgb{1, 1, 1}, 0.18, true);
            stroke(cr, l.accent, 1.8);
        }
        // The bridge ends at 2.3 from the middle because the lenses' inner edges are there: 8.5 -
        // 6.2 = 2.3. Changing a lens means changing this too.
        cairo_move_to(cr, CX - 2.3, CY);
        cairo_curve_to(cr, CX - 1, CY - 1.5, CX + 1, CY - 1.5, CX + 2.3, CY);
        stroke(cr, l.accent, 1.6);
    }
}

void body(cairo_t* cr, const Look& l) {
    // Neck, then shoulders in the shirt colour with a collar.
    roundedRect(cr, CX - 7, CY + 14, 14, 16, 4);
    fill(cr, shade(l.skin, 0.85));
    // The shoulders end at y = 100, below the 96-unit square, so no lower edge shows once the
    // disc's clip cuts them.
    cairo_move_to(cr, CX - 38, 100);
    cairo_curve_to(cr, CX - 36, CY + 30, CX - 18, CY + 26, CX, CY + 26);
    cairo_curve_to(cr, CX + 18, CY + 26, CX + 36, CY + 30, CX + 38, 100);
    cairo_close_path(cr);
    fillLinear(cr, 0, CY + 26, 0, 96, {{0, shade(l.shirt, 1.12)}, {1, shade(l.shirt, 0.85)}});
    cairo_move_to(cr, CX - 8, CY + 26);
    cairo_curve_to(cr, CX - 5, CY + 34, CX + 5, CY + 34, CX + 8, CY + 26);
    stroke(cr, shade(l.shirt, 0.7), 2.2);
}

// Comes last, so the band and bow lie over the hair. The flags are independent and may be
// combined.
void extras(cairo_t* cr, const Look& l) {
    const Head h = headOf(l.face);
    const double top = CY - h.ry;
    if (l.band) {
        // The clip makes the band's ends follow the head's outline. The save and restore are
        // needed because a cairo clip can otherwise only shrink, and the bow and headphones reach
        // outside the head.
        cairo_save(cr);
        headPath(cr, l.face);
        cairo_clip(cr);
        cairo_rectangle(cr, CX - h.rx - 2, top + 5, h.rx * 2 + 4, 6);
        fill(cr, l.accent);
        cairo_restore(cr);
    }
    if (l.bow) {
        const double bx = CX + h.rx - 5;
        const double by = top + 3;
        // Two triangles meet at the knot, near the head's upper right edge; on the round head that
        // is (65, 27.5).
        polygon(cr, {bx, by, bx - 9, by - 6, bx - 9, by + 6});
        polygon(cr, {bx, by, bx + 9, by - 6, bx + 9, by + 6});
        fill(cr, l.accent);
        circle(cr, bx, by, 2.8);
        fill(cr, shade(l.accent, 0.8));
    }
    if (l.headphones) {
        // Cairo angles grow clockwise from the right, so 1.5 PI is straight up. The arc passes
        // over the head and stops 9 degrees above level on each side, where the ear cups painted
        // next cover its ends.
        cairo_arc(cr, CX, CY + 1, h.rx + 4, PI * 1.05, PI * 1.95);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        stroke(cr, hex(0x2E3440), 4.0);
        for (const double s : {-1.0, 1.0}) {
            roundedRect(cr, CX + s * (h.rx + 1) - 5, CY - 6, 10, 15, 4.5);
            fill(cr, hex(0x3B4252));
            roundedRect(cr, CX + s * (h.rx + 1) - 3, CY - 4, 6, 11, 3);
            fill(cr, l.accent);
        }
    }
}

// Any number outside 1 to 12 gets the twelfth look, so the result is always a complete portrait.
Look lookOf(int number) {
    const Rgb fair = hex(0xF6D3B3);
    const Rgb light = hex(0xEFC19A);
    const Rgb medium = hex(0xD9A06E);
    const Rgb tan = hex(0xC68A58);
    const Rgb brown = hex(0x9A6440);
    const Rgb deep = hex(0x6E452C);
    switch (number) {
        case 1:
            // The flags run glasses, beard, moustache, freckles, so the single true here means
            // freckles. Earlier ones must be spelled out to reach a later one.
            return {hex(0x4F8EF7), light,      hex(0x7A4A26), hex(0xF2A93B), hex(0),
                    Face::Round,   Hair::Crop, Eyes::Dots,    Mouth::Grin,   false,
                    false,         false,      true};
        case 2:
            return {hex(0xF47FB0), fair,       hex(0xF2C94C), hex(0x7B61FF), hex(0),
                    Face::Oval,    Hair::Long, Eyes::Big,     Mouth::Smile,  false,
                    false,         false,      false,         true};
        case 3:
            return {hex(0xFF9F43), deep,       hex(0x231A16), hex(0x2ECC71), hex(0),
                    Face::Round,   Hair::Afro, Eyes::Happy,   Mouth::Grin};
        case 4:
            return {hex(0x1ABC9C), medium,    hex(0x3A2418), hex(0xE74C3C), hex(0x2C2C3A),
                    Face::Oval,    Hair::Bun, Eyes::Dots,    Mouth::Smile,  true};
        case 5: {
            // Flags far down the list are set by name, which avoids a run of false values.
            Look l{hex(0x6BCB3B), fair,        hex(0xE4572E), hex(0x2D6CDF), hex(0xFFFFFF),
                   Face::Wide,    Hair::Spiky, Eyes::Big,     Mouth::Open};
            l.band = true;
            l.freckles = true;
            return l;
        }
        case 6:
            return {hex(0x8E5CF7), tan,         hex(0x5A3A22), hex(0x34495E), hex(0), Face::Wide,
                    Hair::Bald,    Eyes::Happy, Mouth::Smile,  false,         true};
        case 7: {
            Look l{hex(0xFFD23F), light,          hex(0x2B1E3F), hex(0xE84393), hex(0xFF5E7E),
                   Face::Round,   Hair::Ponytail, Eyes::Happy,   Mouth::Small};
            l.bow = true;
            return l;
        }
        case 8:
            return {hex(0xE94F4F), medium,    hex(0x14141C), hex(0xF5F5F5), hex(0),
                    Face::Oval,    Hair::Bob, Eyes::Big,     Mouth::Small};
        case 9: {
            Look l{hex(0x2F3E8F), brown,        hex(0x39D98A), hex(0xF39C12), hex(0),
                   Face::Oval,    Hair::Mohawk, Eyes::Dots,    Mouth::Grin};
            l.earrings = true;
            return l;
        }
        case 10: {
            Look l{hex(0xA0522D), light,      hex(0xD9D9D9), hex(0x8E44AD), hex(0x4A3B2A),
                   Face::Wide,    Hair::Wavy, Eyes::Dots,    Mouth::Smile,  true};
            l.moustache = true;
            return l;
        }
        case 11: {
            Look l{hex(0x55E6C1), deep,           hex(0x3B2314), hex(0xFDCB6E), hex(0xFF7675),
                   Face::Round,   Hair::Pigtails, Eyes::Big,     Mouth::Grin};
            return l;
        }
        case 12:
        default: {
            Look l{hex(0x4A5568), fair,         hex(0x6B4423), hex(0x16A085), hex(0xE8413C),
                   Face::Round,   Hair::Beanie, Eyes::Happy,   Mouth::Open};
            l.headphones = true;
            return l;
        }
    }
}

}  // namespace

// Drawing happens in the 96-unit square, so line widths grow with the picture. Unequal w and h
// would stretch the disc into an ellipse.
void paintAvatar(cairo_t* cr, double w, double h, int number) {
    const Look l = lookOf(number);
    cairo_save(cr);
    cairo_scale(cr, w / 96.0, h / 96.0);
    const double r = 46.0;
    circle(cr, 48, 48, r);
    // The final argument keeps the circle as the current path, which cairo_clip then uses to hold
    // the portrait inside the disc.
    fillRadial(cr, 40, 34, 4, r * 1.25,
               {{0, shade(l.background, 1.25)}, {1, shade(l.background, 0.78)}}, true);
    cairo_save(cr);
    cairo_clip(cr);
    // A soft ring of light behind the head.
    circle(cr, 48, 44, 34);
    fill(cr, Rgb{1, 1, 1}, 0.10);
    // The hair's two layers wrap around body and face; moving a call changes what covers what.
    hairBack(cr, l);
    body(cr, l);
    face(cr, l);
    hairFront(cr, l);
    extras(cr, l);
    cairo_restore(cr);
    // The rim: white with a fine dark edge outside.
    circle(cr, 48, 48, r - 1.2);
    stroke(cr, Rgb{1, 1, 1}, 3.0);
    circle(cr, 48, 48, r + 0.6);
    stroke(cr, Rgb{0, 0, 0}, 1.0, 0.25);
    cairo_restore(cr);
}

// Works in the caller's units with fixed line widths, so the ring does not thicken with size. The
// radius comes from w alone, which suits a square. At w = 100 it is 46.5, and the 6-wide shadow
// reaches 49.5, half a unit short of the edge.
void paintAvatarRing(cairo_t* cr, double w, double h, int /*arg*/) {
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    const double r = w * 0.5 - 3.5;
    circle(cr, cx, cy, r);
    stroke(cr, Rgb{0, 0, 0}, 6.0, 0.3);
    circle(cr, cx, cy, r);
    stroke(cr, Rgb{1, 1, 1}, 3.5, 0.95);
    circle(cr, cx, cy, r - 2.6);
    stroke(cr, GOLD, 1.0, 0.8);
}

void paintAvatarSelect(cairo_t* cr, double w, double h, int /*arg*/) {
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    // Fakes a soft glow with four strokes 12, 9.5, 7 and 4.5 wide. They overlap most at the centre
    // line, where four layers of 12 percent add up to about 40. The widest reaches 6 outwards,
    // exactly to the edge.
    for (int i = 4; i >= 1; --i) {
        circle(cr, cx, cy, w * 0.5 - 6);
        stroke(cr, hex(0xFFE066), 2.0 + i * 2.5, 0.12);
    }
    circle(cr, cx, cy, w * 0.5 - 6);
    stroke(cr, hex(0xFFD43B), 4.0);
    // A check mark at the lower right.
    circle(cr, cx + w * 0.33, cy + h * 0.33, 11);
    fill(cr, hex(0x2FB344), 1.0, true);
    stroke(cr, Rgb{1, 1, 1}, 2.2);
    cairo_move_to(cr, cx + w * 0.33 - 5, cy + h * 0.33);
    cairo_line_to(cr, cx + w * 0.33 - 1.5, cy + h * 0.33 + 4);
    cairo_line_to(cr, cx + w * 0.33 + 5, cy + h * 0.33 - 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    stroke(cr, Rgb{1, 1, 1}, 2.6);
}

}  // namespace kaz::art

namespace kaz::art {

void paintAvatarGlow(cairo_t* cr, double w, double h, int /*arg*/) {
    // The turn highlight: a warm halo that fades out from the avatar's rim.
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    const double inner = w * 0.36;
    circle(cr, cx, cy, w * 0.5);
    // Stops are fractions of the way from inner to the edge. At w = 200 the halo starts at 72,
    // passes its middle colour at 81.8 and reaches zero alpha at 100, so the circle's edge does
    // not show. Inside the inner radius the first colour continues.
    fillRadial(cr, cx, cy, inner, w * 0.5,
               {{0, hex(0xFFF3B0), 0.95}, {0.35, hex(0xFFD54F), 0.6}, {1, hex(0xFFB300), 0.0}});
    // Three units wide and centred 1.5 outside inner, so its inner edge falls exactly where the
    // fade begins.
    circle(cr, cx, cy, inner + 1.5);
    stroke(cr, hex(0xFFF8D6), 3.0);
}

}  // namespace kaz::art
