// Drawing helpers shared by the art's painters, and the painters themselves. Internal to
// the art folder: the painters draw with cairo in layout units, origin top-left, into a
// context the book has scaled to the requested pixels. Only the sources include cairo.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <numbers>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;  // NOLINT(bugprone-reserved-identifier): cairo's own

namespace kaz::art {

struct Rgb {
    double r = 1.0;
    double g = 1.0;
    double b = 1.0;
};

constexpr Rgb hex(std::uint32_t v) {
    return {static_cast<double>((v >> 16U) & 0xFFU) / 255.0,
            static_cast<double>((v >> 8U) & 0xFFU) / 255.0, static_cast<double>(v & 0xFFU) / 255.0};
}
Rgb mix(Rgb a, Rgb b, double t);
Rgb shade(Rgb c, double f);  // f < 1 darkens, > 1 lightens towards white

// The table's suit tints, so that the wild cards and the colour picker match the cards.
inline constexpr double PI = std::numbers::pi;
inline constexpr Rgb WHITE{1.0, 1.0, 1.0};
inline constexpr Rgb BLACK{0.0, 0.0, 0.0};
inline constexpr Rgb SUIT_RED = hex(0xF43A3A);
inline constexpr Rgb SUIT_GREEN = hex(0x15A915);
inline constexpr Rgb SUIT_BLUE = hex(0x3B55F4);
inline constexpr Rgb SUIT_YELLOW = hex(0xFFC600);
inline constexpr Rgb OFF_WHITE = hex(0xF7F6F0);
inline constexpr Rgb INK = hex(0x1B1D2E);  // the dark rim of white symbols
inline constexpr Rgb GOLD = hex(0xE2B84F);
inline constexpr Rgb NAVY = hex(0x18264A);

struct Stop {
    double offset;
    Rgb colour;
    double alpha = 1.0;
};

using PathFn = std::function<void(cairo_t*)>;

void setColour(cairo_t* cr, Rgb c, double alpha = 1.0);

// Paths (they start a new sub-path and leave it open for fill or stroke).
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void circle(cairo_t* cr, double cx, double cy, double r);
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry, double angleDeg = 0.0);
// A star of `points` tips (or a regular polygon when inner == outer), first tip at
// `angleDeg` from straight up, clockwise.
void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points,
          double angleDeg = 0.0);
void polygon(cairo_t* cr, std::initializer_list<double> xy);
// A text path in the context's typeface (the book sets DejaVu Sans Bold) whose ink box is
// centred on (cx, cy).
void textPath(cairo_t* cr, std::string_view text, double size, double cx, double cy);
// The ink width of a text at a size.
double textWidth(cairo_t* cr, std::string_view text, double size);

// Fills of the current path (the path is consumed unless `keep`).
void fillLinear(cairo_t* cr, double x0, double y0, double x1, double y1,
                std::initializer_list<Stop> stops, bool keep = false);
void fillRadial(cairo_t* cr, double cx, double cy, double r0, double r1,
                std::initializer_list<Stop> stops, bool keep = false);
void fill(cairo_t* cr, Rgb c, double alpha = 1.0, bool keep = false);
void stroke(cairo_t* cr, Rgb c, double width, double alpha = 1.0, bool keep = false);

// A soft shadow of a shape: the path drawn in widening, faint layers.
void softShadow(cairo_t* cr, const PathFn& path, double dx, double dy, double blur, double alpha);
// A shape drawn in layers: `draw` builds and paints its pieces with the source already set,
// each piece grown by `grow` (fills stroked by twice it, strokes widened by twice it).
using Shape = std::function<void(cairo_t*, double grow)>;
void fillGrown(cairo_t* cr, double grow);
void strokeGrown(cairo_t* cr, double width, double grow);
// The card symbols' look: a drop shadow, a dark rim around the shape, the face on top.
void emboss(cairo_t* cr, const Shape& draw, Rgb face, Rgb rim, double rimWidth, double shadowDy,
            double shadowAlpha);
// The largest size up to `size` at which a text's ink fits `maxWidth`.
double fitText(cairo_t* cr, std::string_view text, double size, double maxWidth);

// Painters: one per kind of picture; `arg` picks the variant (a number, a colour).
void paintCardFrame(cairo_t* cr, double w, double h, int arg);
void paintCardFace(cairo_t* cr, double w, double h, int arg);
void paintCardSymbol(cairo_t* cr, double w, double h, int rank);  // 0-9, 10-12 actions
void paintCardCorner(cairo_t* cr, double w, double h, int plus);  // "+2" or "+4"
void paintDrawFour(cairo_t* cr, double w, double h, int arg);
void paintWild(cairo_t* cr, double w, double h, int arg);
void paintCardBack(cairo_t* cr, double w, double h, int arg);
void paintCardDim(cairo_t* cr, double w, double h, int arg);
void paintCardShadow(cairo_t* cr, double w, double h, int arg);
void paintCardGlow(cairo_t* cr, double w, double h, int arg);
void paintCue(cairo_t* cr, double w, double h, int colour);  // 0-3 suits, 4 wild

void paintAvatar(cairo_t* cr, double w, double h, int number);  // 1-12
void paintAvatarRing(cairo_t* cr, double w, double h, int arg);
void paintAvatarSelect(cairo_t* cr, double w, double h, int arg);
void paintAvatarGlow(cairo_t* cr, double w, double h, int arg);

void paintBackground(cairo_t* cr, double w, double h, int variant);  // 1-3
// The felt's parts, each on its own, for drawing it without a picture of its full size:
// its smooth light (the gradients), its weave (a tile that repeats every 10 units) and the
// playing area's markings (thin ellipses, as drawn over the other two).
void paintFeltLight(cairo_t* cr, double w, double h, int variant);  // 1-3
void paintFeltWeave(cairo_t* cr, double w, double h, int arg);
struct Ring {
    double cx = 0.0;  // centre, radii and line width in the picture's units, y down
    double cy = 0.0;
    double rx = 0.0;
    double ry = 0.0;
    double width = 0.0;
    Rgb colour;
    double alpha = 1.0;
};
std::vector<Ring> feltMarkings(double w, double h);
void paintPixel(cairo_t* cr, double w, double h, int arg);
void paintColorWash(cairo_t* cr, double w, double h, int arg);  // the colour layer
void paintArrows(cairo_t* cr, double w, double h, int anticlockwise);
void paintArrowRing(cairo_t* cr, double w, double h, int arg);
void paintWildBurst(cairo_t* cr, double w, double h, int arg);
void paintColourBurst(cairo_t* cr, double w, double h, int arg);
void paintDrawHint(cairo_t* cr, double w, double h, int arg);
void paintRoundButton(cairo_t* cr, double w, double h, int arg);
void paintPickerFrame(cairo_t* cr, double w, double h, int arg);
void paintPickerQuarter(cairo_t* cr, double w, double h, int quarter);  // 0 TL .. 3 BR
void paintPickerHub(cairo_t* cr, double w, double h, int arg);
void paintTimerRing(cairo_t* cr, double w, double h, int arg);
void paintTimerTrack(cairo_t* cr, double w, double h, int arg);

enum BadgeKind : int {
    BADGE_SKIP,
    BADGE_DRAW_TWO,
    BADGE_DRAW_FOUR,
    BADGE_KAZ,
    BADGE_CAUGHT,
    BADGE_LEFT
};
void paintBadge(cairo_t* cr, double w, double h, int kind);
void paintCallBubble(cairo_t* cr, double w, double h, int arg);
void paintCountBadge(cairo_t* cr, double w, double h, int arg);
void paintUnreadBadge(cairo_t* cr, double w, double h, int arg);
void paintNamePlate(cairo_t* cr, double w, double h, int arg);

void paintDialogPanel(cairo_t* cr, double w, double h, int arg);
void paintDialogHeader(cairo_t* cr, double w, double h, int arg);
void paintDialogShade(cairo_t* cr, double w, double h, int arg);
void paintTextField(cairo_t* cr, double w, double h, int arg);
void paintChatBubble(cairo_t* cr, double w, double h, int own);
void paintListPanel(cairo_t* cr, double w, double h, int arg);
void paintDialogClose(cairo_t* cr, double w, double h, int arg);
enum ButtonStyle : int { BUTTON_GREEN, BUTTON_BLUE, BUTTON_RED, BUTTON_GREY };
void paintButton(cairo_t* cr, double w, double h, int styleAndPressed);  // style * 2 + pressed
void paintKazButton(cairo_t* cr, double w, double h, int pressed);
enum IconKind : int { ICON_MENU, ICON_CHAT, ICON_BACK, ICON_SEND, ICON_CHAT_OPEN };
void paintIcon(cairo_t* cr, double w, double h, int kind);
void paintSoundToggle(cairo_t* cr, double w, double h, int kindAndOff);  // music 0/1, sfx 2/3

void paintWinnerFrame(cairo_t* cr, double w, double h, int arg);
void paintPlace(cairo_t* cr, double w, double h, int place);  // 1-4
void paintPlaceHighlight(cairo_t* cr, double w, double h, int arg);
void paintResultBadge(cairo_t* cr, double w, double h, int arg);
void paintGlow(cairo_t* cr, double w, double h, int arg);
void paintRays(cairo_t* cr, double w, double h, int arg);
void paintRibbon(cairo_t* cr, double w, double h, int arg);
void paintLogo(cairo_t* cr, double w, double h, int arg);
void paintLoader(cairo_t* cr, double w, double h, int arg);

// The house ads.
void paintAdTag(cairo_t* cr, double w, double h, int arg);
void paintCoin(cairo_t* cr, double w, double h, int arg);
void paintAdBanner(cairo_t* cr, double w, double h, int arg);

}  // namespace kaz::art
