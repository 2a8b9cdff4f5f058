// A headless app with a scene node to hang cards on, and a maker of single cards with the
// deck's values for a colour and rank, for the tests of the rules and the records.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cards/Card.h"
#include "cards/Constants.h"
#include "platform/App.h"
#include "platform/Node.h"

namespace kaz::testing {

// The action and score that the deck gives a card of that rank.
inline ACTION_CARDS actionOfRank(std::int32_t rank) {
    switch (rank) {
        case 10:
            return ACTION_CARDS::Skip;
        case 11:
            return ACTION_CARDS::Reverse;
        case 12:
            return ACTION_CARDS::PluseTwo;
        case 13:
            return ACTION_CARDS::PlusFour;
        case 14:
            return ACTION_CARDS::Wild;
        default:
            return ACTION_CARDS::None;
    }
}
inline std::int32_t scoreOfRank(std::int32_t rank) {
    return rank < 10 ? rank : rank < 13 ? 20 : 50;
}

struct CardTest : ::testing::Test {
    std::unique_ptr<App> app = App::headless(7);
    Node& table = app->sceneRoot().createChild("table");

    Card& makeCard(CARD_COLORS color, std::int32_t rank) {
        Card& card = *Card::buildTemplate(table).getComponent<Card>();
        card.COLOR = rank >= 13 ? CARD_COLORS::COLOR_BLACK : color;
        card.RANK = rank;
        card.ACTION = actionOfRank(rank);
        card.SCORE = scoreOfRank(rank);
        return card;
    }

    // A hand written as "R5 G12 Y0 W13 W14": colour letter R, G, B, Y (W for the wild
    // cards), then the rank.
    std::vector<Card*> hand(const std::string& text) {
        std::vector<Card*> cards;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = std::min(text.find(' ', at), text.size());
            const std::string word = text.substr(at, end - at);
            at = end + 1;
            if (word.empty()) {
                continue;
            }
            cards.push_back(&makeCard(colorOfLetter(word[0]), std::stoi(word.substr(1))));
        }
        return cards;
    }

    static std::string describe(const std::vector<Card*>& cards) {
        std::string text;
        for (const Card* card : cards) {
            if (!text.empty()) {
                text += ' ';
            }
            if (card == nullptr) {
                text.append("null");
                continue;
            }
            text.push_back(letterOfColor(card->COLOR));
            text.append(std::to_string(card->RANK));
        }
        return text;
    }

private:
    static CARD_COLORS colorOfLetter(char letter) {
        switch (letter) {
            case 'R':
                return CARD_COLORS::COLOR_RED;
            case 'G':
                return CARD_COLORS::COLOR_GREEN;
            case 'B':
                return CARD_COLORS::COLOR_BLUE;
            case 'Y':
                return CARD_COLORS::COLOR_YELLOW;
            default:
                return CARD_COLORS::COLOR_BLACK;
        }
    }
    static char letterOfColor(CARD_COLORS color) {
        switch (color) {
            case CARD_COLORS::COLOR_RED:
                return 'R';
            case CARD_COLORS::COLOR_GREEN:
                return 'G';
            case CARD_COLORS::COLOR_BLUE:
                return 'B';
            case CARD_COLORS::COLOR_YELLOW:
                return 'Y';
            default:
                return 'W';
        }
    }
};

}  // namespace kaz::testing
