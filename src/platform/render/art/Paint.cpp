/*
 * Builds paths, paints them and layers them into shadows and embossed shapes on a cairo context.
 * The path helpers add to the context's current path, and the fill and stroke helpers then paint
 * it and clear it unless told to keep it, so a fill that is to be followed by a rim must keep the
 * path. softShadow and emboss take callbacks instead, because they need the shape under settings
 * of their own, and they restore the context's settings afterwards. Text helpers measure with the
 * context's current typeface, which must be set beforehand.
 */
#include "platform/render/art/Paint.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "platform/render/art/Surface.h"

namespace kaz::art {

namespace {

void fillPattern(cairo_t* cr, cairo_pattern_t* pattern, std::initializer_list<Stop> stops,
                 bool keep) {
    for (const Stop& s : stops) {
        cairo_pattern_add_color_stop_rgba(pattern, s.offset, s.colour.r, s.colour.g, s.colour.b,
                                          s.alpha);
    }
    // The context takes its own reference, so the caller may release the pattern right after this.
    cairo_set_source(cr, pattern);
    keep ? cairo_fill_preserve(cr) : cairo_fill(cr);
}

}  // namespace

Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Above 1, the excess is the share of the way to white, which is what a default Rgb is: 0.6 at f =
// 1.25 becomes 0.7. From f = 2 on the result is plain white.
Rgb shade(Rgb c, double f) {
    if (f <= 1.0) {
        return {c.r * f, c.g * f, c.b * f};
    }
    return mix(c, Rgb{}, std::min(1.0, f - 1.0));
}

void setColour(cairo_t* cr, Rgb c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A radius over half the shorter side would make the corner arcs overlap.
    r = std::min({r, w * 0.5, h * 0.5});
    // Drops the current point, or cairo would draw a line from it to the first arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, PI / 2, PI);
    cairo_arc(cr, x + r, y + r, r, PI, 3 * PI / 2);
    cairo_close_path(cr);
}

void circle(cairo_t* cr, double cx, double cy, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * PI);
    cairo_close_path(cr);
}

void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry, double angleDeg) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angleDeg * PI / 180.0);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * PI);
    cairo_close_path(cr);
    // Restoring drops the scale but keeps the path, so a later stroke has an even width. rx and ry
    // must not be zero, as cairo rejects such a scale and puts the context in an error state.
    cairo_restore(cr);
}

void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points,
          double angleDeg) {
    const bool regular = inner == outer;
    // Tips and notches alternate, so 14 points make 28 corners. Equal radii have no notches: 4
    // points then give a diamond of 4 corners.
    const int corners = regular ? points : points * 2;
    cairo_new_sub_path(cr);
    for (int i = 0; i < corners; ++i) {
        const double r = (regular || i % 2 == 0) ? outer : inner;
        const double a = angleDeg * PI / 180.0 + 2 * PI * i / corners;
        cairo_line_to(cr, cx + r * std::sin(a), cy - r * std::cos(a));
    }
    cairo_close_path(cr);
}

void polygon(cairo_t* cr, std::initializer_list<double> xy) {
    cairo_new_sub_path(cr);
    // Takes the numbers in pairs; an odd one at the end is ignored.
    for (auto it = xy.begin(); it != xy.end() && std::next(it) != xy.end(); it += 2) {
        cairo_line_to(cr, *it, *std::next(it));
    }
    cairo_close_path(cr);
}

void textPath(cairo_t* cr, std::string_view text, double size, double cx, double cy) {
    const std::string s(text);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    // Bearings are the ink's offset from the pen position. With a bearing of 2 and a width of 30,
    // centring on 50 starts the pen at 33 and the ink runs from 35 to 65.
    cairo_move_to(cr, cx - e.x_bearing - e.width / 2, cy - e.y_bearing - e.height / 2);
    cairo_text_path(cr, s.c_str());
}

double textWidth(cairo_t* cr, std::string_view text, double size) {
    const std::string s(text);
    // The size stays set on the context after measuring.
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    return e.width;
}

void fillLinear(cairo_t* cr, double x0, double y0, double x1, double y1,
                std::initializer_list<Stop> stops, bool keep) {
    const PatternPtr p(cairo_pattern_create_linear(x0, y0, x1, y1));
    fillPattern(cr, p.get(), stops, keep);
}

void fillRadial(cairo_t* cr, double cx, double cy, double r0, double r1,
                std::initializer_list<Stop> stops, bool keep) {
    const PatternPtr p(cairo_pattern_create_radial(cx, cy, r0, cx, cy, r1));
    fillPattern(cr, p.get(), stops, keep);
}

void fill(cairo_t* cr, Rgb c, double alpha, bool keep) {
    setColour(cr, c, alpha);
    keep ? cairo_fill_preserve(cr) : cairo_fill(cr);
}

void stroke(cairo_t* cr, Rgb c, double width, double alpha, bool keep) {
    setColour(cr, c, alpha);
    cairo_set_line_width(cr, width);
    keep ? cairo_stroke_preserve(cr) : cairo_stroke(cr);
}

void softShadow(cairo_t* cr, const PathFn& path, double dx, double dy, double blur, double alpha) {
    // Faint bands of widening strokes around the shape, and its inside filled once with
    // what the bands would have stacked up to there.
    constexpr int STEPS = 5;
    cairo_save(cr);
    cairo_translate(cr, dx, dy);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_new_path(cr);
    path(cr);
    // Widest first: a blur of 4 gives widths from 8 down to 1.6, reaching 4 to 0.8 units out.
    for (int i = STEPS; i >= 1; --i) {
        setColour(cr, Rgb{0, 0, 0}, alpha / STEPS);
        cairo_set_line_width(cr, blur * 2.0 * i / STEPS);
        cairo_stroke_preserve(cr);
    }
    // With alpha 0.5 each band has 0.1, and five stack up to 1 - 0.9^5, about 0.41.
    setColour(cr, Rgb{0, 0, 0}, 1.0 - std::pow(1.0 - alpha / STEPS, STEPS));
    cairo_fill(cr);
    cairo_restore(cr);
}

void fillGrown(cairo_t* cr, double grow) {
    if (grow > 0.0) {
        // Half of a stroke falls inside the outline, so growing by `grow` takes twice that width.
        cairo_set_line_width(cr, grow * 2.0);
        cairo_stroke_preserve(cr);
    }
    cairo_fill(cr);
}

void strokeGrown(cairo_t* cr, double width, double grow) {
    cairo_set_line_width(cr, width + grow * 2.0);
    cairo_stroke(cr);
}

// Calls `draw` up to three times, for shadow, rim and face. It must build its path on each call
// and leave the source alone. The first two are grown by rimWidth, so the face covers all but that
// much around the edge.
void emboss(cairo_t* cr, const Shape& draw, Rgb face, Rgb rim, double rimWidth, double shadowDy,
            double shadowAlpha) {
    cairo_save(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (shadowAlpha > 0.0) {
        // One group, so that overlapping pieces do not darken each other's shadow.
        cairo_push_group(cr);
        cairo_translate(cr, shadowDy * 0.35, shadowDy);
        cairo_new_path(cr);
        setColour(cr, Rgb{0, 0, 0});
        draw(cr, rimWidth);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, shadowAlpha);
    }
    cairo_new_path(cr);
    // The shadow group is still the source here, so the rim's colour has to be set anew.
    setColour(cr, rim);
    draw(cr, rimWidth);
    cairo_new_path(cr);
    setColour(cr, face);
    draw(cr, 0.0);
    cairo_restore(cr);
}

double fitText(cairo_t* cr, std::string_view text, double size, double maxWidth) {
    const double w = textWidth(cr, text, size);
    // Ink width grows about in step with size: 40 wide at size 26 with room for 30 gives 19.5.
    // Text that already fits is not enlarged.
    return w > maxWidth && w > 0.0 ? size * maxWidth / w : size;
}

}  // namespace kaz::art
