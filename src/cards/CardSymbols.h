// The picture names of the card art, in one place. The deck puts them on the faces; the
// art that the window draws is registered under the same names.
#pragma once

#include <array>
#include <string_view>

namespace kaz {

struct CardSymbols {
    static constexpr std::string_view FACE = "card/face";  // the face's coloured field
    static constexpr std::string_view BACK = "card/back";
    static constexpr std::string_view DIM = "card/dim";  // overlay of a disabled card

    // Centre and corner symbol by rank: 0 to 9, skip, reverse, draw two.
    static constexpr std::array<std::string_view, 13> RANK_SYMBOLS{
        "card/0", "card/1", "card/2", "card/3",    "card/4",       "card/5",      "card/6",
        "card/7", "card/8", "card/9", "card/skip", "card/reverse", "card/drawtwo"};
    static constexpr std::string_view PLUS_TWO_CORNER = "card/drawtwo_corner";
    static constexpr std::string_view PLUS_FOUR = "card/drawfour";  // centre of the wild draw four
    static constexpr std::string_view PLUS_FOUR_CORNER = "card/drawfour_corner";
    static constexpr std::string_view WILD = "card/wild";

    // The off-white body under the coloured field, and the shape that tells the colours
    // apart without colour vision: red circle, green square, blue diamond, yellow
    // triangle, a star on the wild cards.
    static constexpr std::string_view FRAME = "card/frame";
    static constexpr std::array<std::string_view, 4> CUES{"card/cue/red", "card/cue/green",
                                                          "card/cue/blue", "card/cue/yellow"};
    static constexpr std::string_view CUE_WILD = "card/cue/wild";
};

}  // namespace kaz
