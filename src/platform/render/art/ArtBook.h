// Every picture of the game, drawn by name as vectors at the pixel scale the screen needs,
// so that a card or an avatar is crisp in a small window and on a high-DPI screen alike.
// The book holds the catalogue (each name with its size in layout units, the canvas's
// units, Canvas.h) and draws a picture into a `Bitmap` on request; it needs no window.
// Pictures that a tint colours (the card's field and centre symbol, the turn timer, the
// colour layer) are drawn in white and greys, so that the tint multiplied in gives the
// colour. Names are those the game's nodes carry ("card/7", "avatars/3", "BG2"); other
// parts of the game may add their own names for a picture as aliases.
//
// Picture names by group (sizes in layout units):
//   card parts (the card is 100 x 146):
//     "card/frame" 100 x 146   the off-white card body under the field (not tinted)
//     "card/face" 92 x 138     the field, in greys; the card's colour tints it
//     "card/0".."card/9", "card/skip", "card/reverse", "card/drawtwo" 64 x 64
//                               white symbols with a dark rim; the same picture serves
//                               the centre (tinted by the suit) and the corners (not)
//     "card/drawtwo_corner", "card/drawfour_corner" 22 x 22
//     "card/drawfour", "card/wild" 64 x 64 (in their own colours, not tinted)
//     "card/back" 100 x 146, "card/dim" 100 x 146, "card/shadow" 112 x 158,
//     "card/glow" 124 x 170 (a playable card's halo)
//     "card/cue/red", "card/cue/green", "card/cue/blue", "card/cue/yellow",
//     "card/cue/wild" 18 x 18   the shape cue for colour-blind players (not tinted)
//   "avatars/1".."avatars/12" 96 x 96; "avatar/ring" 104 x 104 (the rim of a seat's
//     avatar), "avatar/glow" 130 x 130 (the turn highlight), "avatar/select" 112 x 112
//     (the profile screen's selection mark)
//   the table: "BG1", "BG2", "BG3" the canvas's size (their grain, "felt/weave" 320 x 240, is
//     a part of them, not in the catalogue); "table/wash" the canvas's size
//     (the colour layer: faint white, clearer in the middle); "pixel" 8 x 8 (white, for tinted
//     layers and shades); "arrows/cw", "arrows/acw" 360 x 360 (the direction ring, each way),
//     "arrows/ring" 360 x 360 (the faint ring under them); "hint/draw" 140 x 40;
//     "effect/wild" 220 x 220, "effect/color_change" 260 x 260 (white, tinted)
//   colour picker: "picker/frame" 280 x 280, "picker/red", "picker/yellow",
//     "picker/green", "picker/blue" 120 x 120 (quarters: top-left, top-right,
//     bottom-left, bottom-right), "picker/hub" 72 x 72, "picker/button" 84 x 84 (a round
//     button in greys, tinted with its colour)
//   turn timer: "timer/ring" 104 x 104 (white, radial fill), "timer/track" 104 x 104
//   badges 84 x 84: "badge/skip", "badge/drawtwo", "badge/drawfour", "badge/kaz",
//     "badge/caught", "badge/left"; "badge/kaz_call" 96 x 48 (the call's speech bubble),
//     "badge/count" 30 x 30, "badge/unread" 22 x 22
//   plates (dark pills for text): "plate/name" 110 x 26, "plate/hint" 260 x 28,
//     "plate/notification" 520 x 40
//   dialogs: "dialog/panel" 640 x 400, "dialog/small" 480 x 280, "dialog/header"
//     400 x 64, "dialog/shade" 64 x 64, "dialog/close" 52 x 52; panel text reads best
//     in white; "field" 360 x 56 (a text input, dark text), "panel/list" 420 x 300 (a
//     scroll view's ground), "chat/bubble_own", "chat/bubble_other" 260 x 44
//   buttons 240 x 76: "button/green", "button/blue", "button/red", "button/grey",
//     each with a "_pressed" twin; "button/kaz", "button/kaz_pressed" 116 x 116
//   icons 52 x 52: "icon/menu", "icon/chat", "icon/chat_open" (lit: its panel is
//     open), "icon/back", "icon/send";
//     "Sound", "Sound_Off" (music), "Sfx", "Sfx_Off" (effects) 64 x 64
//   result screen: "result/winner_frame" 280 x 280, "place/1".."place/4" 420 x 96,
//     "place/highlight" 440 x 112, "glow" 256 x 256, "glow/rays" 512 x 512,
//     "result/ribbon" 520 x 110, "result/badge" 300 x 170 (a place card: band for the
//     place, well for a 96-unit picture, ground for the name)
//   title: "title/logo" 600 x 260, "loader" 64 x 64 (the loading spinner)
//   house ads: "ad/tag" 46 x 24 (the gold "AD" mark), "ad/coin" 96 x 96, "ad/banner"
//     640 x 72 (the banner's navy ground)
// The table's and the result screen's own names ("table/dialog", "table/kaz_button",
// "result/bg", ...) are aliases of these.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Math.h"
#include "platform/render/art/Bitmap.h"
#include "platform/render/art/Fonts.h"

struct _cairo;  // NOLINT(bugprone-reserved-identifier): cairo's context, kept opaque here

namespace kaz {

namespace art {
struct Ring;
}  // namespace art

struct SpriteInfo {
    std::string name;
    Vec2 size;  // layout units
};

// A drawn picture, or why there is none.
struct DrawnSprite {
    Bitmap bitmap;
    std::string error;  // empty when drawn

    [[nodiscard]] bool ok() const { return error.empty(); }
};

// A picture whose colours change only smoothly over its rectangle (a felt, the colour
// layer) needs no texture of its full size: a renderer draws it as a grid of
// vertex-coloured triangles, a small picture of the book repeated over the grid for its
// fine grain, and thin ellipses over both. Positions are in the picture's own layout units
// from its top-left corner, y down.
struct Shading {
    // The colour at each point of a (columns + 1) x (rows + 1) grid over the rectangle, the
    // outer points on its edges.
    Bitmap grid;
    std::string tile;  // repeated from the top-left corner; empty: none
    Vec2 tileSize;
    struct Ellipse {
        Vec2 centre;
        Vec2 radii;
        float width = 1.0F;  // of the line, centred on the ellipse
        Rgba8 colour;
    };
    std::vector<Ellipse> ellipses;
};

class ArtBook {
public:
    // The largest side of a picture in pixels, and the accepted scale range.
    static constexpr int MAX_SIDE = 8192;
    static constexpr float MIN_SCALE = 0.05F;
    static constexpr float MAX_SCALE = 8.0F;

    // The typeface comes from `fontPath` (DejaVu Sans Bold by default); when that file
    // cannot be read the book asks the system for "DejaVu Sans" by name instead.
    explicit ArtBook(const std::string& fontPath = art::DEFAULT_FONT);

    [[nodiscard]] bool fontLoaded() const { return mFont != nullptr; }

    // Every picture of the book in catalogue order (aliases not included).
    [[nodiscard]] const std::vector<SpriteInfo>& catalogue() const { return mSprites; }
    [[nodiscard]] bool has(std::string_view name) const;
    // The layout size of a picture or of an alias's picture.
    [[nodiscard]] std::optional<Vec2> logicalSize(std::string_view name) const;

    // Draws at `scale` pixels per layout unit: the pixel size is the layout size times the
    // scale, rounded, at least 1 x 1. Fails for an unknown name or a scale out of range.
    [[nodiscard]] DrawnSprite draw(std::string_view name, float scale) const;
    // Draws stretched to exactly `width` x `height` pixels (for a node whose size is not
    // the picture's own).
    [[nodiscard]] DrawnSprite drawSized(std::string_view name, int width, int height) const;
    // Draws the picture for a node of layout size `nodeSize` at `scale` pixels per unit.
    // A picture that takes any shape (panels, buttons, plates, the white pixel) is drawn
    // for that size, so its corners stay round and its rims even; any other is stretched.
    [[nodiscard]] DrawnSprite drawForNode(std::string_view name, Vec2 nodeSize, float scale) const;
    [[nodiscard]] bool fitsAnySize(std::string_view name) const;
    // How to draw the picture without a texture of its size, for those that can be (see
    // Shading): the grid has `columns` x `rows` cells. None for any other picture.
    [[nodiscard]] std::optional<Shading> shading(std::string_view name, int columns,
                                                 int rows) const;

    // Every picture of the catalogue at `scale`, in catalogue order, drawn by `threads`
    // threads at once (1: on the calling thread only); for the game's start, where the
    // whole book is drawn before the first frame.
    [[nodiscard]] std::vector<DrawnSprite> drawAll(float scale, unsigned threads = 4) const;

    // Makes `alias` another name of the picture `target` (itself a name or an alias).
    // False, and nothing changes, when the target is unknown or the alias already names
    // a picture.
    bool addAlias(std::string alias, std::string_view target);

private:
    using Painter = void (*)(::_cairo*, double width, double height, int arg);
    using Rings = std::vector<art::Ring> (*)(double width, double height);
    struct Entry {
        Vec2 size;
        Painter paint;
        int arg;
        bool anySize;
        // Where the picture can be drawn as a Shading: its gradients alone, the grain's tile
        // and the lines over them.
        Painter shade = nullptr;
        std::string tile;
        Vec2 tileSize;
        Rings rings = nullptr;
    };
    void add(std::string name, Vec2 size, Painter paint, int arg = 0, bool anySize = false);
    // A picture drawn only as a part of others (a shading's tile), left out of the catalogue.
    void addPart(std::string name, Vec2 size, Painter paint);
    void addShading(std::string_view name, Painter shade, std::string tile = {}, Vec2 tileSize = {},
                    Rings rings = nullptr);
    void addGameNames();
    [[nodiscard]] DrawnSprite render(const Entry& e, std::string_view name, Vec2 layout, int width,
                                     int height) const;
    [[nodiscard]] const Entry* find(std::string_view name) const;

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };
    art::FontPtr mFont;
    std::vector<SpriteInfo> mSprites;
    std::vector<Entry> mEntries;  // the catalogue's pictures and the parts, by mIndex
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> mIndex;
};

}  // namespace kaz
