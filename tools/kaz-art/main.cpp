// kaz-art --out DIR [--scale S]: writes each picture of the art book to DIR as a PNG (the
// name with '/' as '_'), the 54 card faces as the deck dresses them, and sheet.png with
// everything on a neutral ground. Prints how long drawing the whole book took.
// kaz-art --icons DIR: writes the desktop icon of the game in the hicolor theme's sizes,
// DIR/hicolor/NxN/apps/NAME.png (NAME: --icon-name, io.kaz.Kaz by default).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cards/Card.h"
#include "cards/CardSymbols.h"
#include "cards/Deck.h"
#include "platform/App.h"
#include "platform/Canvas.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/render/art/ArtBook.h"
#include "platform/render/art/ArtSheet.h"

namespace {

// Exit code 2 marks a wrong command line, while failed drawing or writing ends with 1. Returning
// the code lets main leave with a plain return usage().
int usage() {
    std::cerr << "usage: kaz-art --out DIR [--scale S]   (S from 0.25 to 8, default 1)\n"
                 "       kaz-art --icons DIR [--icon-name NAME]  (the desktop icon's sizes)\n"
                 "       kaz-art --bench N [--scale S]  (draws the book N times, writes nothing)\n";
    return 2;
}

// Draws the whole book `runs` times, each with a fresh book as at the game's start, on one
// thread and on four, and prints the fastest and the median time of one pass of each.
int bench(int runs, float scale) {
    for (const unsigned threads : {1U, 4U}) {
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            const auto started = std::chrono::steady_clock::now();
            // The book is made inside the timed span, so its construction counts in each run.
            const kaz::ArtBook book;
            for (const kaz::DrawnSprite& drawn : book.drawAll(scale, threads)) {
                if (!drawn.ok()) {
                    std::cerr << "kaz-art: " << drawn.error << "\n";
                    return 1;
                }
            }
            times.push_back(std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - started)
                                .count());
        }
        // Sorting puts the minimum at the front and the median at index size / 2. With an even
        // number of runs, such as 4, that is index 2, the upper of the middle two.
        std::sort(times.begin(), times.end());
        std::cout << "catalogue_ms_min=" << times.front()
                  << " catalogue_ms_median=" << times[times.size() / 2] << " threads=" << threads
                  << " runs=" << runs << " scale=" << scale << "\n";
    }
    return 0;
}

// Takes a copy to edit: card/cue/red becomes card_cue_red.png, a flat file instead of nested
// folders.
std::string fileName(std::string name) {
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name.append(".png");
}

// The parts of one card node, in drawing order, as the window draws them: the card body
// first, then the node's own parts, and the colour's shape cue over the field.
std::vector<kaz::CardPart> partsOf(const kaz::Card& card) {
    // Reads the node as it stands, so callers set the card's face and dimming first and call this
    // afterwards.
    std::vector<kaz::CardPart> parts;
    parts.push_back({"card/frame", {}, {kaz::Card::WIDTH, kaz::Card::HEIGHT}});
    for (const auto& child : card.node().children()) {
        // Switched-off children are not on screen, so whatever the card hides in its present state
        // stays out of the picture.
        if (!child->activeSelf()) {
            continue;
        }
        const auto* image = child->getComponent<kaz::Image>();
        if (image == nullptr) {
            continue;
        }
        // Place, size, tint and turn come from the live node, so a change to the card's layout
        // shows up here without an edit.
        parts.push_back({image->sprite(), child->position(), child->size(), child->color(),
                         child->rotation().z});
        if (child->name() == "color") {
            const char* cues[] = {"card/cue/red", "card/cue/green", "card/cue/blue",
                                  "card/cue/yellow", "card/cue/wild"};
            // Colours 0 to 3 pick red, green, blue and yellow. A larger value takes the wild cue
            // at index 4, and so would a negative one, as the cast makes it huge.
            const auto colour = static_cast<std::size_t>(card.COLOR);
            // Added right after the field's own part, so it lies over the field but under the
            // children that follow.
            parts.push_back({cues[colour < 4 ? colour : 4], {0.0F, -48.0F}, {16.0F, 16.0F}});
        }
    }
    return parts;
}

// A mock of a four-seat table made of the book's pictures, placed as the layout sketch of
// the table places them, to judge the pictures together.
kaz::Bitmap tablePreview(const kaz::ArtBook& book, const std::vector<kaz::Card*>& cards,
                         float scale) {
    using kaz::Vec2;
    const Vec2 cardSize{kaz::Card::WIDTH, kaz::Card::HEIGHT};
    std::vector<kaz::PlacedBitmap> layers;
    // Each call adds one layer, so the order of the calls below is the order of drawing, and a
    // later picture covers an earlier one.
    const auto sprite = [&](const char* name, Vec2 at, Vec2 size, kaz::Color tint = kaz::kWhite,
                            float rotation = 0.0F) {
        layers.push_back(
            {kaz::partBitmap(book, {name, {}, size, tint}, scale), at, size, rotation});
    };
    // Sets the shared card's face and dimming and turns it into a bitmap at once. A card can
    // therefore appear twice: card 1 lies face down in the pile and later face up in the hand.
    const auto card = [&](kaz::Card& c, Vec2 at, float rotation, bool faceUp, bool dim) {
        c.turnUpCard(faceUp);
        dim ? c.disable() : c.enable();
        layers.push_back(
            {kaz::composeParts(book, partsOf(c), cardSize, scale), at, cardSize, rotation});
        c.enable();
    };
    // On the seat's turn the glow, track and ring go in before the avatar, which covers their
    // middle. Of the 100-unit ring a rim of 16 units stays visible around the 68-unit avatar.
    const auto seat = [&](const char* avatar, Vec2 at, bool turn) {
        if (turn) {
            sprite("avatar/glow", at, {116, 116});
            sprite("timer/track", at, {100, 100});
            sprite("timer/ring", at, {100, 100}, kaz::Color::fromRgba8(255, 225, 77));
        }
        sprite(avatar, at, {68, 68});
        sprite("plate/name", {at.x, at.y - 52}, {104, 24});
        sprite("badge/count", {at.x + 30, at.y + 28}, {28, 28});
    };

    sprite("BG1", {}, kaz::Canvas::SIZE);
    // The tint's alpha of 40 out of 255, about 16 percent, keeps the background visible.
    sprite("pixel", {}, kaz::Canvas::SIZE, kaz::Color::fromRgba8(59, 85, 244, 40));
    sprite("arrows/ring", {0, 30}, {330, 330});
    sprite("arrows/cw", {0, 30}, {330, 330}, kaz::Color::fromRgba8(255, 255, 255, 150));
    for (int i = 0; i < 3; ++i) {
        // Each back lies 1.5 units further left and down than the one before, so that three cards
        // look like a pile.
        card(*cards[static_cast<std::size_t>(i)], {-80.0F - i * 1.5F, 30.0F - i * 1.5F}, -60.0F,
             false, false);
    }
    card(*cards[20], {75, 30}, 12.0F, true, false);
    card(*cards[33], {85, 25}, -18.0F, true, false);
    // The player's hand: the playable cards raised, the others dimmed.
    const std::size_t hand[] = {1, 7, 15, 28, 36, 49, 52};
    for (std::size_t i = 0; i < 7; ++i) {
        const bool playable = i == 2 || i == 3 || i == 6;
        // Centred on 0: the first card is at -212.55, the fourth at 0 and the seventh at 212.55.
        const float x = -212.55F + 70.85F * static_cast<float>(i);
        // The glow goes in before its card, at the same raised height of -262, 18 above the dimmed
        // cards, so that the card lies on top of it.
        if (playable) {
            sprite("card/glow", {x, -262}, {124, 170});
        }
        card(*cards[hand[i]], {x, playable ? -262.0F : -280.0F}, 0.0F, true, !playable);
    }
    // Both side hands go down in steps of 30.35: the left one from y = 130 to -21.75, the right
    // one from 60 to -91.75.
    for (int i = 0; i < 6; ++i) {
        card(*cards[static_cast<std::size_t>(40 + i)], {-550.0F, 130.0F - 30.35F * i}, 90.0F, false,
             false);
        card(*cards[static_cast<std::size_t>(10 + i)], {550.0F, 60.0F - 30.35F * i}, 90.0F, false,
             false);
    }
    for (int i = 0; i < 5; ++i) {
        card(*cards[static_cast<std::size_t>(30 + i)], {-60.0F + 30.35F * i, 275.0F}, 0.0F, false,
             false);
    }
    // The seats follow the cards, so avatars, plates and badges lie over the hands. Only this seat
    // shows the turn timer.
    seat("avatars/4", {-490, -280}, true);
    seat("avatars/7", {-550, 250}, false);
    seat("avatars/10", {-210, 280}, false);
    seat("avatars/3", {550, 210}, false);
    // Shares its centre with the avatar of the seat above, so it has to come after it.
    sprite("badge/skip", {550, 210}, {80, 80});
    sprite("button/blue", {-426, -310}, {56, 32});  // the seat's pass button
    sprite("button/kaz", {510, -240}, {108, 108});
    sprite("plate/hint", {510, -316}, {260, 28});
    sprite("hint/draw", {-80, -80}, {140, 40});
    sprite("icon/menu", {-600, 324}, {44, 44});
    sprite("icon/chat", {596, 324}, {44, 44});
    sprite("badge/unread", {612, 340}, {20, 20});
    sprite("badge/kaz_call", {-550, 312}, {96, 48});
    return kaz::composeBitmaps(layers, kaz::Canvas::SIZE, scale);
}

// The colour picker over the dimmed table.
kaz::Bitmap pickerPreview(const kaz::ArtBook& book, const kaz::Bitmap& table, float scale) {
    std::vector<kaz::PlacedBitmap> layers;
    // The finished table is the lowest layer; the black sheet added next, at alpha 0.55, dims it
    // before the dialog goes on top.
    layers.push_back({table, {}, kaz::Canvas::SIZE});
    const auto sprite = [&](const char* name, kaz::Vec2 at, kaz::Vec2 size,
                            kaz::Color tint = kaz::kWhite) {
        layers.push_back({kaz::partBitmap(book, {name, {}, size, tint}, scale), at, size});
    };
    sprite("pixel", {}, kaz::Canvas::SIZE, {0.0F, 0.0F, 0.0F, 0.55F});
    sprite("dialog/panel", {}, {460, 220});
    // One picture serves all four buttons and takes its colour from the tint. The order is red,
    // green, blue, yellow, at x = -150, -50, 50 and 150.
    const kaz::Color tints[] = {
        kaz::Color::fromRgba8(244, 58, 58), kaz::Color::fromRgba8(21, 169, 21),
        kaz::Color::fromRgba8(59, 85, 244), kaz::Color::fromRgba8(255, 198, 0)};
    for (int c = 0; c < 4; ++c) {
        sprite("picker/button", {-150.0F + 100.0F * c, -20.0F}, {84, 84}, tints[c]);
    }
    sprite("dialog/header", {0, 110}, {300, 52});
    sprite("picker/frame", {420, 0}, {200, 200});
    const char* quarters[] = {"picker/red", "picker/yellow", "picker/green", "picker/blue"};
    for (int q = 0; q < 4; ++q) {
        // q % 2 picks left or right and q < 2 the upper row: green, q = 2, is at (377, -43).
        // Pieces of 86 units with offsets of 43 meet exactly at the centre (420, 0).
        sprite(quarters[q], {420.0F + (q % 2 == 0 ? -43.0F : 43.0F), q < 2 ? 43.0F : -43.0F},
               {86, 86});
    }
    // Comes last, to cover the point where the quarters meet.
    sprite("picker/hub", {420, 0}, {52, 52});
    return kaz::composeBitmaps(layers, kaz::Canvas::SIZE, scale);
}

// The title screen and the result screen, laid out from the pictures the same way.
kaz::Bitmap screenPreview(const kaz::ArtBook& book, bool result, float scale) {
    std::vector<kaz::PlacedBitmap> layers;
    const auto sprite = [&](const char* name, kaz::Vec2 at, kaz::Vec2 size,
                            kaz::Color tint = kaz::kWhite, float rotation = 0.0F) {
        layers.push_back(
            {kaz::partBitmap(book, {name, {}, size, tint}, scale), at, size, rotation});
    };
    // The title screen returns from inside this branch, so the code after it builds the result
    // screen alone.
    if (!result) {
        sprite("BG2", {}, kaz::Canvas::SIZE);
        sprite("glow/rays", {0, 150}, {620, 620}, kaz::Color{1.0F, 1.0F, 1.0F, 0.5F});
        sprite("title/logo", {0, 170}, {600, 260});
        sprite("button/green", {0, -40}, {300, 84});
        sprite("button/blue", {0, -140}, {300, 84});
        sprite("button/red", {0, -240}, {300, 84});
        // The 92-unit ring lies under the 84-unit avatar and shows as a rim 4 units wide.
        sprite("avatar/ring", {-560, 290}, {92, 92});
        sprite("avatars/8", {-560, 290}, {84, 84});
        sprite("plate/name", {-430, 290}, {150, 34});
        sprite("Sound", {520, 300}, {64, 64});
        sprite("Sfx_Off", {600, 300}, {64, 64});
        return kaz::composeBitmaps(layers, kaz::Canvas::SIZE, scale);
    }
    // As the result screen places its pieces when the local player has won.
    sprite("BG3", {}, kaz::Canvas::SIZE);
    sprite("result/bg", {}, kaz::Canvas::SIZE, {0.0F, 0.0F, 0.0F, 0.7F});
    sprite("glow/rays", {0, 140}, {560, 560}, kaz::Color{1.0F, 1.0F, 1.0F, 0.6F});
    sprite("result/winner_glow", {0, 140}, {420, 420});
    sprite("avatars/5", {0, 140}, {200, 200});
    // The frame follows the avatar and so lies over its edge, unlike the ring on the title screen.
    sprite("result/winner_frame", {0, 140}, {260, 260});
    const char* avatars[] = {"avatars/9", "avatars/2", "avatars/12"};
    for (int i = 0; i < 3; ++i) {
        const kaz::Vec2 at{-360.0F + 360.0F * static_cast<float>(i), -90.0F};
        sprite("result/badge", at, {300, 170});
        // The middle badge, at x = 0, is the one that gets a glow, placed between the badge and
        // its avatar.
        if (i == 1) {
            sprite("result/badge_glow", at, {300, 170});
        }
        sprite(avatars[i], {at.x, at.y + 10.0F}, {96, 96});
    }
    sprite("result/button", {0, -295}, {240, 70});
    return kaz::composeBitmaps(layers, kaz::Canvas::SIZE, scale);
}

}  // namespace

// Straight-alpha "over": `top` onto `ground` with its top-left corner at (x, y).
void blendOver(kaz::Bitmap& ground, const kaz::Bitmap& top, int x, int y) {
    // The coordinates go to ground unclipped, so top has to lie wholly inside it, as the centred
    // card in drawIcon does.
    for (int ty = 0; ty < top.height; ++ty) {
        for (int tx = 0; tx < top.width; ++tx) {
            const kaz::Rgba8 src = top.at(tx, ty);
            const kaz::Rgba8 dst = ground.at(x + tx, y + ty);
            const float sa = static_cast<float>(src.a) / 255.0F;
            const float da = static_cast<float>(dst.a) / 255.0F;
            // The new alpha is what top covers plus what ground adds through the rest: a
            // half-transparent top on an opaque ground gives 0.5 + 1 * 0.5 = 1.
            const float oa = sa + da * (1.0F - sa);
            // Both pixels are fully transparent: ground stays as it is, and the division by oa
            // below is never done with zero.
            if (oa <= 0.0F) {
                continue;
            }
            // Weighs each colour by its share of the alpha and divides by oa, because the colours
            // are not premultiplied. With s = 200, d = 100, sa = 0.5 and an opaque ground this
            // gives 100 + 50 = 150. Adding 0.5 makes the cast round instead of cut.
            const auto mix = [&](std::uint8_t s, std::uint8_t d) {
                return static_cast<std::uint8_t>(
                    (static_cast<float>(s) * sa + static_cast<float>(d) * da * (1.0F - sa)) / oa +
                    0.5F);
            };
            ground.set(x + tx, y + ty,
                       {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b),
                        static_cast<std::uint8_t>(oa * 255.0F + 0.5F)});
        }
    }
}

// The game's icon at `side` pixels: a tile of the table's felt with round corners and the
// card back, with its emblem, standing on it.
bool drawIcon(const kaz::ArtBook& book, int side, kaz::Bitmap& icon, std::string& error) {
    kaz::DrawnSprite felt = book.drawSized("BG2", side, side);
    // A side of 16 gives 12.98, cut to 12, and then a width of 12 * 100 / 146 = 8. The floors of 8
    // and 5 matter only for tiles smaller than those writeIcons asks for.
    const int cardHeight = std::max(8, static_cast<int>(static_cast<float>(side) * 0.78F + 0.5F));
    const int cardWidth = std::max(5, cardHeight * 100 / 146);
    kaz::DrawnSprite card = book.drawSized("card/back", cardWidth, cardHeight);
    // Both results are tested before the felt's bitmap is moved out. When both failed, the felt's
    // message is the one reported.
    if (!felt.ok() || !card.ok()) {
        error = felt.ok() ? card.error : felt.error;
        return false;
    }
    icon = std::move(felt.bitmap);
    // Round corners, with a pixel of soft edge.
    const float radius = static_cast<float>(side) * 0.2F;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // (cx, cy) is the nearest point of the inner square that keeps radius away from each
            // edge. Along a straight edge the distance to it stays below the radius, so only
            // pixels in the corners fade.
            const float cx =
                std::clamp(static_cast<float>(x) + 0.5F, radius, static_cast<float>(side) - radius);
            const float cy =
                std::clamp(static_cast<float>(y) + 0.5F, radius, static_cast<float>(side) - radius);
            const float dx = static_cast<float>(x) + 0.5F - cx;
            const float dy = static_cast<float>(y) + 0.5F - cy;
            // Full up to half a pixel inside the arc, nothing from half a pixel outside it. At
            // side 64 the radius is 12.8; the outermost corner pixel is about 17.4 from its centre
            // point and vanishes.
            const float cover =
                std::clamp(radius - std::sqrt(dx * dx + dy * dy) + 0.5F, 0.0F, 1.0F);
            kaz::Rgba8 pixel = icon.at(x, y);
            // Only the alpha is scaled; the colour stays, as blendOver works with straight alpha.
            pixel.a = static_cast<std::uint8_t>(static_cast<float>(pixel.a) * cover + 0.5F);
            icon.set(x, y, pixel);
        }
    }
    // The card goes on after the rounding, so the fade touches the felt alone. At side 16 the card
    // starts at (4, 2).
    blendOver(icon, card.bitmap, (side - cardWidth) / 2, (side - cardHeight) / 2);
    return true;
}

// Goes from the smallest size up and stops at the first failure, so smaller icons may already be
// on disk when it returns 1.
int writeIcons(const std::string& out, const std::string& name) {
    const kaz::ArtBook book;
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        const std::filesystem::path folder = std::filesystem::path(out) / "hicolor" / size / "apps";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        kaz::Bitmap icon;
        std::string error;
        // The tests stop at the first failure: nothing is drawn without a folder, and nothing is
        // written without a drawing. The message then comes from ec if it is set, otherwise from
        // error.
        if (ec || !drawIcon(book, side, icon, error) ||
            !kaz::writePng(icon, (folder / (name + ".png")).string(), error)) {
            std::cerr << "kaz-art: icon " << size << ": " << (ec ? ec.message() : error) << "\n";
            return 1;
        }
    }
    return 0;
}

// Reads the options in any order, then picks one mode: --bench wins over --icons, and --icons over
// --out. The --out run draws the catalogue, dresses the deck, builds the previews and ends with
// the sheets. A failure on the way returns 1 and leaves the files written so far.
int main(int argc, char** argv) {
    std::string out;
    float scale = 1.0F;
    int runs = 0;
    std::string icons;
    std::string iconName = "io.kaz.Kaz";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option at the very end without its value fails this test and, like an unknown one,
        // ends up at usage().
        if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--icons" && i + 1 < argc) {
            icons = argv[++i];
        } else if (arg == "--icon-name" && i + 1 < argc) {
            iconName = argv[++i];
        } else if (arg == "--bench" && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, and the range check then refuses it.
            runs = std::atoi(argv[++i]);
            if (runs < 1 || runs > 1000) {
                return usage();
            }
        } else if (arg == "--scale" && i + 1 < argc) {
            char* end = nullptr;
            scale = std::strtof(argv[++i], &end);
            // The number has to use up the whole text, so 2x is refused. The negated range test
            // also refuses NaN, and an empty text reads as 0, which is below 0.25.
            if (end == nullptr || *end != '\0' || !(scale >= 0.25F && scale <= 8.0F)) {
                return usage();
            }
        } else {
            return usage();
        }
    }
    if (runs > 0) {
        return bench(runs, scale);
    }
    if (!icons.empty()) {
        return writeIcons(icons, iconName);
    }
    if (out.empty()) {
        return usage();
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::cerr << "kaz-art: cannot make " << out << ": " << ec.message() << "\n";
        return 1;
    }

    // Timed from the book's making (it loads the typeface), as the game does at start.
    const auto started = std::chrono::steady_clock::now();
    const kaz::ArtBook book;
    std::vector<kaz::Bitmap> drawn;
    std::vector<std::pair<double, std::string>> costs;
    for (const kaz::SpriteInfo& sprite : book.catalogue()) {
        const auto before = std::chrono::steady_clock::now();
        kaz::DrawnSprite result = book.draw(sprite.name, scale);
        // The time comes first in the pair, so sorting goes by cost, and by name between equal
        // times.
        costs.emplace_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before)
                .count(),
            sprite.name);
        if (!result.ok()) {
            std::cerr << "kaz-art: " << result.error << "\n";
            return 1;
        }
        // Kept in catalogue order and without gaps, as a failed picture ends the run. The writing
        // loop relies on drawn[i] belonging to catalogue()[i].
        drawn.push_back(std::move(result.bitmap));
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    std::cout << "drew " << drawn.size() << " pictures at scale " << scale << " in " << ms
              << " ms; the costliest:";
    // Sorting through reverse iterators puts the largest time first.
    std::sort(costs.rbegin(), costs.rend());
    for (std::size_t i = 0; i < 5 && i < costs.size(); ++i) {
        std::cout << " " << costs[i].second << " " << costs[i].first << " ms";
    }
    std::cout << "\n";

    std::string error;
    // Files are written only after the time was taken, so the printed figure leaves out the PNG
    // work.
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const std::string path = (std::filesystem::path(out) / fileName(book.catalogue()[i].name));
        if (!kaz::writePng(drawn[i], path, error)) {
            std::cerr << "kaz-art: " << error << "\n";
            return 1;
        }
    }

    // The deck's own cards, dressed by the game's deck.
    auto app = kaz::App::headless(1);
    // The app owns the scene that holds the deck, so it has to live until tablePreview has used
    // the cards.
    kaz::Node& root = app->sceneRoot().createChild("CardMgr");
    auto& deck = root.addComponent<kaz::Deck>();
    // mCards is read only after this frame, in which the newly added deck gets its turn to run.
    app->runFrame();
    kaz::SheetSection faces{"The deck as the table shows it", {}, {}};
    for (kaz::Card* card : deck.mCards) {
        card->turnUpCard(true);
        faces.extra.push_back(
            kaz::composeParts(book, partsOf(*card), {kaz::Card::WIDTH, kaz::Card::HEIGHT}, scale));
    }
    // A dimmed card and a back for comparison.
    deck.mCards.front()->disable();
    faces.extra.push_back(kaz::composeParts(book, partsOf(*deck.mCards.front()),
                                            {kaz::Card::WIDTH, kaz::Card::HEIGHT}, scale));
    deck.mCards.front()->turnUpCard(false);
    faces.extra.push_back(kaz::composeParts(book, partsOf(*deck.mCards.front()),
                                            {kaz::Card::WIDTH, kaz::Card::HEIGHT}, scale));
    // The deck comes first in extra and the two comparison pictures last. The limit of 54 writes a
    // full deck as deck_0.png to deck_53.png and leaves those two to the sheet.
    for (std::size_t i = 0; i < 54 && i < faces.extra.size(); ++i) {
        const std::string path =
            (std::filesystem::path(out) / ("deck_" + std::to_string(i) + ".png"));
        if (!kaz::writePng(faces.extra[i], path, error)) {
            std::cerr << "kaz-art: " << error << "\n";
            return 1;
        }
    }

    // The table has to come first, because the picker preview is laid over it.
    const kaz::Bitmap table = tablePreview(book, deck.mCards, scale);
    const kaz::Bitmap picker = pickerPreview(book, table, scale);
    const kaz::Bitmap title = screenPreview(book, false, scale);
    const kaz::Bitmap result = screenPreview(book, true, scale);
    for (const auto& [bitmap, name] :
         {std::pair{&table, "preview-table.png"}, std::pair{&picker, "preview-picker.png"},
          std::pair{&title, "preview-title.png"}, std::pair{&result, "preview-result.png"}}) {
        if (!kaz::writePng(*bitmap, std::filesystem::path(out) / name, error)) {
            std::cerr << "kaz-art: " << error << "\n";
            return 1;
        }
    }

    std::vector<kaz::SheetSection> sections;
    // faces is moved away here, so its PNGs have to be written before this point.
    sections.push_back(std::move(faces));
    sections.push_back({"Screens made of the pictures", {}, {table, picker, title, result}});
    // Fills a section with names in catalogue order. A name that matches none of the groups below
    // lands in no section, though it still gets its own PNG, so a new kind of prefix needs an
    // entry here.
    const auto group = [&](std::string heading, auto pick) {
        kaz::SheetSection s{std::move(heading), {}, {}};
        for (const kaz::SpriteInfo& sprite : book.catalogue()) {
            if (pick(sprite.name)) {
                s.names.push_back(sprite.name);
            }
        }
        sections.push_back(std::move(s));
    };
    // rfind from position 0 can match only at the very start, so the rest of the name is not
    // searched.
    const auto startsWith = [](const std::string& s, std::string_view p) {
        return s.rfind(p, 0) == 0;
    };
    group("Card parts", [&](const std::string& n) { return startsWith(n, "card/"); });
    // Written without a slash, so it takes in both the avatar/ and the avatars/ names.
    group("Players", [&](const std::string& n) { return startsWith(n, "avatar"); });
    group("Table", [&](const std::string& n) {
        return startsWith(n, "BG") || startsWith(n, "arrows") || startsWith(n, "picker") ||
               startsWith(n, "timer") || startsWith(n, "badge") || startsWith(n, "plate") ||
               startsWith(n, "effect") || startsWith(n, "hint") || n == "pixel";
    });
    group("Dialogs, buttons, icons", [&](const std::string& n) {
        return startsWith(n, "dialog") || startsWith(n, "button") || startsWith(n, "icon") ||
               startsWith(n, "field") || startsWith(n, "panel") || startsWith(n, "chat") ||
               startsWith(n, "Sound") || startsWith(n, "Sfx");
    });
    group("Result and title", [&](const std::string& n) {
        return startsWith(n, "result") || startsWith(n, "place") || startsWith(n, "glow") ||
               startsWith(n, "title") || n == "loader";
    });
    // One sheet per section as well, easier to look at than the whole.
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // The number follows the order of sections: sheet-1.png is the deck, sheet-2.png the
        // screens and sheet-7.png the result and title group. Moving a group renumbers the files.
        const kaz::Bitmap part = kaz::contactSheet(book, {sections[i]}, scale);
        const std::string path =
            std::filesystem::path(out) / ("sheet-" + std::to_string(i + 1) + ".png");
        if (part.empty() || !kaz::writePng(part, path, error)) {
            std::cerr << "kaz-art: cannot write " << path << ": " << error << "\n";
            return 1;
        }
    }
    const kaz::Bitmap sheet = kaz::contactSheet(book, sections, scale);
    const std::string sheetPath = std::filesystem::path(out) / "sheet.png";
    if (sheet.empty() || !kaz::writePng(sheet, sheetPath, error)) {
        std::cerr << "kaz-art: cannot write the sheet: " << error << "\n";
        return 1;
    }
    std::cout << "wrote " << drawn.size() << " pictures, 54 faces and " << sheetPath << "\n";
    return 0;
}
