// Pictures made of several of the book's, for previews and checks: a card stacked from its
// parts the way the window draws a card node (each part's picture at the part's place and
// size, multiplied by its tint), the contact sheet of the whole book, and PNG files.
#pragma once

#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/render/art/ArtBook.h"
#include "platform/render/art/Bitmap.h"

namespace kaz {

// One part of a card: a picture centred at `centre` (layout units from the card's centre,
// y up, as the scene graph places children), of `size`, tinted, turned by `rotation`
// degrees (anticlockwise, as a node's z rotation).
struct CardPart {
    std::string sprite;
    Vec2 centre;
    Vec2 size;
    Color tint = kWhite;
    float rotation = 0.0F;
};

// A ready picture placed the same way.
struct PlacedBitmap {
    Bitmap bitmap;
    Vec2 centre;
    Vec2 size;
    float rotation = 0.0F;
};

// The parts stacked in order onto a transparent card of `cardSize` at `scale` pixels per
// unit, each drawn for its part's size (see ArtBook::drawForNode) and its colour multiplied
// by the part's tint. A part whose picture is unknown or empty is left out.
[[nodiscard]] Bitmap composeParts(const ArtBook& book, const std::vector<CardPart>& parts,
                                  Vec2 cardSize, float scale);
// A picture drawn for a part, tinted: the first step of composeParts.
[[nodiscard]] Bitmap partBitmap(const ArtBook& book, const CardPart& part, float scale);
// Ready pictures stacked in order onto a transparent canvas of `canvasSize`.
[[nodiscard]] Bitmap composeBitmaps(const std::vector<PlacedBitmap>& layers, Vec2 canvasSize,
                                    float scale);

// A titled group of pictures on the contact sheet.
struct SheetSection {
    std::string title;
    std::vector<std::string> names;  // drawn from the book, labelled with their names
    std::vector<Bitmap> extra;       // ready pictures (at the sheet's scale), unlabelled
};

// Every section on a neutral grey ground, each picture at its layout size times `scale`
// (very large ones shrunk to fit a column), with its name under it.
[[nodiscard]] Bitmap contactSheet(const ArtBook& book, const std::vector<SheetSection>& sections,
                                  float scale);

// Writes a PNG; false with the reason in `error` when it cannot.
bool writePng(const Bitmap& bitmap, const std::string& path, std::string& error);

}  // namespace kaz
