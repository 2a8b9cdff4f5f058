/*
 * Finds the app's shared settings and classifies raw card numbers. tintOf turns a colour number
 * into one of the stored tints, while the checks compare an integer with the first and last value
 * of its enumeration, so they hold only while those values stay contiguous.
 */
#include "cards/Constants.h"

#include "platform/App.h"

namespace kaz {

Constants& Constants::of(App& app) {
    return app.global<Constants>();
}

Color Constants::tintOf(std::int32_t color) const {
    switch (color) {
        case static_cast<std::int32_t>(CARD_COLORS::COLOR_RED):
            return COLOR_RED;
        case static_cast<std::int32_t>(CARD_COLORS::COLOR_GREEN):
            return COLOR_GREEN;
        case static_cast<std::int32_t>(CARD_COLORS::COLOR_BLUE):
            return COLOR_BLUE;
        case static_cast<std::int32_t>(CARD_COLORS::COLOR_YELLOW):
            return COLOR_YELLOW;
        // COLOR_BLACK (4), COLOR_NONE (5) and numbers outside the enumeration all end here and get
        // the tint whose default alpha is 0.
        default:
            return COLOR_NONE;
    }
}

Color Constants::tintOf(CARD_COLORS color) const {
    return tintOf(static_cast<std::int32_t>(color));
}

bool Constants::isWild(ACTION_CARDS action) {
    return action == ACTION_CARDS::Wild || action == ACTION_CARDS::PlusFour;
}

bool Constants::isSuit(std::int32_t color) {
    // Black (4) fails this check but passes isCardColor: a wild card has that colour, yet it
    // cannot be chosen.
    return color >= static_cast<std::int32_t>(CARD_COLORS::COLOR_RED) &&
           color <= static_cast<std::int32_t>(CARD_COLORS::COLOR_YELLOW);
}

bool Constants::isCardColor(std::int32_t color) {
    return color >= static_cast<std::int32_t>(CARD_COLORS::COLOR_RED) &&
           color <= static_cast<std::int32_t>(CARD_COLORS::COLOR_BLACK);
}

bool Constants::isValidRank(std::int32_t rank) {
    return rank >= 0 && rank <= RANK_WILD;
}

bool Constants::isValidAction(std::int32_t action) {
    return action >= static_cast<std::int32_t>(ACTION_CARDS::None) &&
           action <= static_cast<std::int32_t>(ACTION_CARDS::Wild);
}

}  // namespace kaz
