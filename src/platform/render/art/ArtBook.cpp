#include "platform/render/art/ArtBook.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "platform/Background.h"
#include "platform/Canvas.h"
#include "platform/render/art/Paint.h"
#include "platform/render/art/Surface.h"

namespace kaz {

namespace {

constexpr Vec2 FELT_TILE{320.0F, 240.0F};

// `why` must not be empty, because DrawnSprite::ok() judges success by an empty error alone. The
// bitmap stays default-constructed.
DrawnSprite failure(std::string why) {
    DrawnSprite out;
    out.error = std::move(why);
    return out;
}

}  // namespace

ArtBook::ArtBook(const std::string& fontPath) : mFont(art::loadFont(fontPath)) {
    using namespace art;
    // Card parts.
    add("card/frame", {100, 146}, paintCardFrame);
    add("card/face", {92, 138}, paintCardFace);
    for (int rank = 0; rank <= 9; ++rank) {
        add(std::string("card/").append(std::to_string(rank)), {64, 64}, paintCardSymbol, rank);
    }
    add("card/skip", {64, 64}, paintCardSymbol, 10);
    add("card/reverse", {64, 64}, paintCardSymbol, 11);
    add("card/drawtwo", {64, 64}, paintCardSymbol, 12);
    add("card/drawtwo_corner", {22, 22}, paintCardCorner, 2);
    add("card/drawfour", {64, 64}, paintDrawFour);
    add("card/drawfour_corner", {22, 22}, paintCardCorner, 4);
    add("card/wild", {64, 64}, paintWild);
    add("card/back", {100, 146}, paintCardBack);
    add("card/dim", {100, 146}, paintCardDim);
    add("card/shadow", {112, 158}, paintCardShadow);
    add("card/glow", {124, 170}, paintCardGlow);
    const char* cues[] = {"card/cue/red", "card/cue/green", "card/cue/blue", "card/cue/yellow",
                          "card/cue/wild"};
    for (int c = 0; c < 5; ++c) {
        add(cues[c], {18, 18}, paintCue, c);
    }

    // Players.
    for (int n = 1; n <= 12; ++n) {
        add(std::string("avatars/").append(std::to_string(n)), {96, 96}, paintAvatar, n);
    }
    add("avatar/ring", {104, 104}, paintAvatarRing);
    add("avatar/select", {112, 112}, paintAvatarSelect);
    add("avatar/glow", {130, 130}, paintAvatarGlow);

    // The table.
    for (int n = 1; n <= 3; ++n) {
        add(std::string("BG").append(std::to_string(n)), Canvas::SIZE, paintBackground, n);
        addShading(std::string("BG").append(std::to_string(n)), paintFeltLight, "felt/weave",
                   FELT_TILE, feltMarkings);
    }
    add("pixel", {8, 8}, paintPixel, 0, true);
    add("table/wash", Canvas::SIZE, paintColorWash, 0, true);
    addShading("table/wash", paintColorWash);
    // The felts' grain, a tile of whole weaves (32 x 24 of them): a part of the felts, too
    // faint to be a picture of its own, so not in the catalogue.
    addPart("felt/weave", FELT_TILE, paintFeltWeave);
    add("arrows/cw", {360, 360}, paintArrows, 0);
    add("arrows/acw", {360, 360}, paintArrows, 1);
    add("arrows/ring", {360, 360}, paintArrowRing);
    add("effect/wild", {220, 220}, paintWildBurst);
    add("effect/color_change", {260, 260}, paintColourBurst);
    add("hint/draw", {140, 40}, paintDrawHint);
    add("picker/frame", {280, 280}, paintPickerFrame);
    add("picker/red", {120, 120}, paintPickerQuarter, 0);
    add("picker/yellow", {120, 120}, paintPickerQuarter, 1);
    add("picker/green", {120, 120}, paintPickerQuarter, 2);
    add("picker/blue", {120, 120}, paintPickerQuarter, 3);
    add("picker/hub", {72, 72}, paintPickerHub);
    add("picker/button", {84, 84}, paintRoundButton);
    add("timer/ring", {104, 104}, paintTimerRing);
    add("timer/track", {104, 104}, paintTimerTrack);

    // Badges and marks over a seat.
    add("badge/skip", {84, 84}, paintBadge, BADGE_SKIP);
    add("badge/drawtwo", {84, 84}, paintBadge, BADGE_DRAW_TWO);
    add("badge/drawfour", {84, 84}, paintBadge, BADGE_DRAW_FOUR);
    add("badge/kaz", {84, 84}, paintBadge, BADGE_KAZ);
    add("badge/caught", {84, 84}, paintBadge, BADGE_CAUGHT);
    add("badge/left", {84, 84}, paintBadge, BADGE_LEFT);
    add("badge/kaz_call", {96, 48}, paintCallBubble);
    add("badge/count", {30, 30}, paintCountBadge);
    add("badge/unread", {22, 22}, paintUnreadBadge);
    add("plate/name", {110, 26}, paintNamePlate, 0, true);
    add("plate/hint", {260, 28}, paintNamePlate, 0, true);
    add("plate/notification", {520, 40}, paintNamePlate, 0, true);

    // Dialogs, buttons and icons.
    add("dialog/panel", {640, 400}, paintDialogPanel, 0, true);
    add("dialog/small", {480, 280}, paintDialogPanel, 1, true);
    add("dialog/header", {400, 64}, paintDialogHeader, 0, true);
    add("dialog/shade", {64, 64}, paintDialogShade, 0, true);
    add("dialog/close", {52, 52}, paintDialogClose);
    add("field", {360, 56}, paintTextField, 0, true);
    add("panel/list", {420, 300}, paintListPanel, 0, true);
    add("chat/bubble_own", {260, 44}, paintChatBubble, 1, true);
    add("chat/bubble_other", {260, 44}, paintChatBubble, 0, true);
    const char* buttons[] = {"button/green", "button/blue", "button/red", "button/grey"};
    for (int style = 0; style < 4; ++style) {
        add(buttons[style], {240, 76}, paintButton, style * 2, true);
        add(std::string(buttons[style]).append("_pressed"), {240, 76}, paintButton, style * 2 + 1,
            true);
    }
    add("button/kaz", {116, 116}, paintKazButton, 0);
    add("button/kaz_pressed", {116, 116}, paintKazButton, 1);
    add("icon/menu", {52, 52}, paintIcon, ICON_MENU);
    add("icon/chat", {52, 52}, paintIcon, ICON_CHAT);
    add("icon/chat_open", {52, 52}, paintIcon, ICON_CHAT_OPEN);
    add("icon/back", {52, 52}, paintIcon, ICON_BACK);
    add("icon/send", {52, 52}, paintIcon, ICON_SEND);
    add("Sound", {64, 64}, paintSoundToggle, 0);
    add("Sound_Off", {64, 64}, paintSoundToggle, 1);
    add("Sfx", {64, 64}, paintSoundToggle, 2);
    add("Sfx_Off", {64, 64}, paintSoundToggle, 3);

    // The result screen and the title.
    add("result/winner_frame", {280, 280}, paintWinnerFrame);
    for (int place = 1; place <= 4; ++place) {
        add(std::string("place/").append(std::to_string(place)), {420, 96}, paintPlace, place);
    }
    add("place/highlight", {440, 112}, paintPlaceHighlight, 0, true);
    add("result/badge", {300, 170}, paintResultBadge);
    add("glow", {256, 256}, paintGlow);
    add("glow/rays", {512, 512}, paintRays);
    add("result/ribbon", {520, 110}, paintRibbon);
    add("title/logo", {600, 260}, paintLogo);
    add("loader", {64, 64}, paintLoader);

    // The house ads.
    add("ad/tag", {46, 24}, paintAdTag, 0, true);
    add("ad/coin", {96, 96}, paintCoin);
    add("ad/banner", {640, 72}, paintAdBanner, 0, true);

    addGameNames();
}

// The names the table (its TableSprites) and the result screen give their pieces.
void ArtBook::addGameNames() {
    const std::pair<const char*, const char*> names[] = {
        {"table/color_layer", "table/wash"},
        {"table/take_from_deck", "hint/draw"},
        {"table/direction_cw", "arrows/cw"},
        {"table/direction_acw", "arrows/acw"},
        {"table/direction_ring", "arrows/ring"},
        {"table/profile_frame", "avatar/ring"},
        {"table/profile_glow", "avatar/glow"},
        {"table/name_plate", "plate/name"},
        {"table/timer_ring", "timer/ring"},
        {"table/pass", "button/blue"},
        {"table/skip_badge", "badge/skip"},
        {"table/plus_two_badge", "badge/drawtwo"},
        {"table/plus_four_badge", "badge/drawfour"},
        {"table/kaz_call", "badge/kaz_call"},
        {"table/kaz_caught", "badge/caught"},
        {"table/kaz_button", "button/kaz"},
        {"table/kaz_hint", "plate/hint"},
        {"table/wild_anim", "effect/wild"},
        {"table/color_change", "effect/color_change"},
        {"table/menu", "icon/menu"},
        {"table/chat", "icon/chat"},
        {"table/dim", "pixel"},  // the table tints it to its shade
        {"table/dialog", "dialog/panel"},
        {"table/button", "button/green"},
        {"table/color_button", "picker/button"},
        {"table/notification", "plate/notification"},
        {"result/bg", "pixel"},  // the screen tints it to its dimming
        {"result/winner_glow", "glow"},
        {"result/winner_border", "avatar/ring"},
        {"result/badge_glow", "place/highlight"},
        {"result/button", "button/green"},
    };
    for (const auto& [alias, target] : names) {
        addAlias(alias, target);
    }
}

void ArtBook::add(std::string name, Vec2 size, Painter paint, int arg, bool anySize) {
    mIndex.emplace(name, mEntries.size());
    Entry entry;
    entry.size = size;
    entry.paint = paint;
    entry.arg = arg;
    entry.anySize = anySize;
    mEntries.push_back(std::move(entry));
    mSprites.push_back({std::move(name), size});
}

void ArtBook::addPart(std::string name, Vec2 size, Painter paint) {
    mIndex.emplace(std::move(name), mEntries.size());
    Entry entry;
    entry.size = size;
    entry.paint = paint;
    entry.arg = 0;
    entry.anySize = false;
    mEntries.push_back(std::move(entry));
}

// The transparent hash and comparison allow a lookup by string_view without building a string. The
// pointer aims into mEntries, so it holds only until the next add(), which may reallocate the
// vector.
const ArtBook::Entry* ArtBook::find(std::string_view name) const {
    const auto it = mIndex.find(name);
    return it == mIndex.end() ? nullptr : &mEntries[it->second];
}

bool ArtBook::has(std::string_view name) const {
    return find(name) != nullptr;
}

// An alias answers with its target's size: "table/pass" gives the 240 x 76 of "button/blue".
std::optional<Vec2> ArtBook::logicalSize(std::string_view name) const {
    const Entry* e = find(name);
    if (e == nullptr) {
        return std::nullopt;
    }
    return e->size;
}

void ArtBook::addShading(std::string_view name, Painter shade, std::string tile, Vec2 tileSize,
                         Rings rings) {
    const auto it = mIndex.find(name);
    if (it == mIndex.end()) {
        return;
    }
    Entry& e = mEntries[it->second];
    e.shade = shade;
    e.tile = std::move(tile);
    e.tileSize = tileSize;
    e.rings = rings;
}

std::optional<Shading> ArtBook::shading(std::string_view name, int columns, int rows) const {
    const Entry* e = find(name);
    if (e == nullptr || e->shade == nullptr || columns < 1 || rows < 1 || columns >= MAX_SIDE ||
        rows >= MAX_SIDE) {
        return std::nullopt;
    }
    // One pixel per grid point, its centre on the point.
    const art::SurfacePtr surface = art::makeSurface(columns + 1, rows + 1);
    if (!surface) {
        return std::nullopt;
    }
    {
        const art::ContextPtr context = art::makeContext(surface.get());
        cairo_t* cr = context.get();
        cairo_translate(cr, 0.5, 0.5);
        cairo_scale(cr, columns / static_cast<double>(e->size.x),
                    rows / static_cast<double>(e->size.y));
        e->shade(cr, e->size.x, e->size.y, e->arg);
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            return std::nullopt;
        }
    }
    Shading out;
    out.grid = art::toBitmap(surface.get());
    out.tile = e->tile;
    out.tileSize = e->tileSize;
    if (e->rings != nullptr) {
        const auto byte = [](double v) {
            return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
        };
        for (const art::Ring& ring : e->rings(e->size.x, e->size.y)) {
            out.ellipses.push_back({{static_cast<float>(ring.cx), static_cast<float>(ring.cy)},
                                    {static_cast<float>(ring.rx), static_cast<float>(ring.ry)},
                                    static_cast<float>(ring.width),
                                    {byte(ring.colour.r), byte(ring.colour.g), byte(ring.colour.b),
                                     byte(ring.alpha)}});
        }
    }
    return out;
}

// Stores the target's position, not its name, so an alias of an alias leads straight to the
// picture with no chain to follow. Only the index grows, which is why aliases stay out of
// catalogue() and drawAll().
bool ArtBook::addAlias(std::string alias, std::string_view target) {
    const auto it = mIndex.find(target);
    if (it == mIndex.end() || mIndex.contains(alias)) {
        return false;
    }
    const std::size_t index = it->second;
    mIndex.emplace(std::move(alias), index);
    return true;
}

namespace {

// Both bounds are accepted. Callers test this before pixels(), so that rounding never sees a NaN
// or infinite scale.
bool scaleInRange(float scale) {
    return std::isfinite(scale) && scale >= ArtBook::MIN_SCALE && scale <= ArtBook::MAX_SCALE;
}

// Rounds to the nearest pixel but never below 1: 8 units at scale 0.05 come to 0.4, which rounds
// to 0 and is raised to 1.
int pixels(float units, float scale) {
    return static_cast<int>(std::max(1L, std::lround(static_cast<double>(units) * scale)));
}

std::string unknown(std::string_view name) {
    return std::string("no picture named \"").append(name).append("\"");
}

}  // namespace

// Width and height are rounded separately, so the two axes can end up with slightly different
// scales. "card/face" (92 x 138) at 1.3 becomes 120 x 179 pixels, from 119.6 and 179.4.
DrawnSprite ArtBook::draw(std::string_view name, float scale) const {
    const Entry* e = find(name);
    if (e == nullptr) {
        return failure(unknown(name));
    }
    if (!scaleInRange(scale)) {
        return failure(std::string("scale out of range for \"").append(name).append("\""));
    }
    return render(*e, name, e->size, pixels(e->size.x, scale), pixels(e->size.y, scale));
}

// The layout stays the picture's own even for one that fits any size, so other proportions stretch
// it. The pixel limits are checked in render().
DrawnSprite ArtBook::drawSized(std::string_view name, int width, int height) const {
    const Entry* e = find(name);
    if (e == nullptr) {
        return failure(unknown(name));
    }
    return render(*e, name, e->size, width, height);
}

DrawnSprite ArtBook::drawForNode(std::string_view name, Vec2 nodeSize, float scale) const {
    const Entry* e = find(name);
    if (e == nullptr) {
        return failure(unknown(name));
    }
    // The finiteness tests are needed beside the comparisons, because NaN <= 0 is false and would
    // slip through.
    if (!scaleInRange(scale) || !std::isfinite(nodeSize.x) || !std::isfinite(nodeSize.y) ||
        nodeSize.x <= 0.0F || nodeSize.y <= 0.0F) {
        return failure(std::string("size or scale out of range for \"").append(name).append("\""));
    }
    const int width = pixels(nodeSize.x, scale);
    const int height = pixels(nodeSize.y, scale);
    // The pixel size is the same either way; only the layout differs. For a 480 x 76 node at scale
    // 1, "button/green" is laid out as 480 x 76 and drawn unstretched, while a fixed 96 x 96
    // avatar in a 192 x 96 node is drawn twice as wide.
    return render(*e, name, e->anySize ? nodeSize : e->size, width, height);
}

std::vector<DrawnSprite> ArtBook::drawAll(float scale, unsigned threads) const {
    std::vector<DrawnSprite> out(mSprites.size());
    std::atomic<std::size_t> next{0};
    // Each worker takes the next picture not yet taken; the pictures share nothing but the
    // typeface, which cairo locks while it reads the font file.
    const auto work = [&] {
        for (std::size_t i = next++; i < mSprites.size(); i = next++) {
            out[i] = draw(mSprites[i].name, scale);
        }
    };
    shareWork(std::min(threads, 16U), work);
    return out;
}

// An unknown name also gives false, so use has() to tell it from a picture of fixed shape.
bool ArtBook::fitsAnySize(std::string_view name) const {
    const Entry* e = find(name);
    return e != nullptr && e->anySize;
}

// `layout` is the size in units the painter is told to fill, and `width` and `height` are the
// pixels it is mapped onto.
DrawnSprite ArtBook::render(const Entry& e, std::string_view name, Vec2 layout, int width,
                            int height) const {
    // Checked before any buffer is made. A 1100-unit node at scale 8 would need 8800 pixels and is
    // refused, although its scale is in range.
    if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE) {
        return failure(std::string("pixel size out of range for \"").append(name).append("\""));
    }
    const art::SurfacePtr surface = art::makeSurface(width, height);
    if (!surface) {
        return failure(std::string("no pixel buffer for \"").append(name).append("\""));
    }
    const art::ContextPtr context = art::makeContext(surface.get());
    cairo_t* cr = context.get();
    // The font belongs to the context, and each picture gets a new one, so it is set every time.
    if (mFont) {
        cairo_set_font_face(cr, mFont.get());
    } else {
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    }
    // From here the painter's coordinates run from 0 to layout.x and layout.y. Neither side may be
    // zero, since the division would give cairo an unusable scale.
    cairo_scale(cr, width / static_cast<double>(layout.x), height / static_cast<double>(layout.y));
    e.paint(cr, layout.x, layout.y, e.arg);
    // A cairo context keeps its first error and ignores later drawing, so one check after the
    // painter covers all its calls on this context.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        return failure(std::string("drawing \"")
                           .append(name)
                           .append("\" failed: ")
                           .append(cairo_status_to_string(cairo_status(cr))));
    }
    DrawnSprite out;
    out.bitmap = art::toBitmap(surface.get());
    return out;
}

}  // namespace kaz
