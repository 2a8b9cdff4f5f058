// What a round is, apart from its picture: the draw pile, the discard pile, the seats with
// their hands, the colour and rank to match, whose turn it is and the direction of play,
// the turn's progress, the penalty deal and the recycling under way, and how the round
// ends. A plain value: it holds no node and no part of the picture, copies as a whole, and
// the table scene (`GameScene::round`) drives it and draws from it. The digest, the soak's
// table watch and the tests read it directly.
//
// The rules that decide work on it alone: which card may be played, who plays next, what
// a card does to the turn. Cards and seats are the table's records (`Card`, `Player`),
// compared by their values; the rules read a card's colour, rank and action only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "cards/Constants.h"
#include "table/Match.h"

namespace kaz {

class Card;
struct Player;

// What a played card does here. Whether the next seat then loses its turn the session
// decides, which knows how many seats are still playing.
struct CardEffect {
    std::int32_t draws = 0;     // cards the next seat is dealt
    bool reverses = false;      // the direction of play turns round
    bool choosesColor = false;  // the player names the colour to match
};

struct RoundState {
    static constexpr std::int32_t CLOCKWISE = 0;
    static constexpr std::int32_t ANTICLOCKWISE = 1;

    // --- The cards -----------------------------------------------------------------------
    std::vector<Card*> drawPile;  // dealt from the front, drawn from the back
    std::vector<Card*> discards;  // oldest first; the last is open
    std::vector<Player*> seats;   // in seat order (finishing order after a round)

    // --- What to match and who plays ---------------------------------------------------
    CARD_COLORS color = CARD_COLORS::COLOR_RED;
    std::int32_t rank = 1;
    std::int32_t turn = -1;  // the seat whose turn it is; -1: none
    std::int32_t direction = CLOCKWISE;
    ACTION_CARDS lastAction = ACTION_CARDS::None;  // of the card the turn played
    std::uint64_t turnSerial = 0;                  // turns begun on this table

    // --- The turn under way -------------------------------------------------------------
    bool cardMoving = false;     // a card played or drawn this turn is on its way
    bool ownMoveDone = false;    // the own seat's card has landed or its draw is done
    bool timedOut = false;       // the turn's time ran out
    bool cardTapped = false;     // the own seat has played a card this turn
    bool choosingColor = false;  // the own seat's colour choice is awaited
    // A played card is on its way to the discard pile, from that seat.
    bool landing = false;
    std::int32_t landingSeat = -1;
    // Another device's colour for its wild card, heard before the card landed here: taken
    // once the card has landed (-1: none).
    std::int32_t heldColor = -1;
    // A turn began here before this device had shown the last one: what the last turn still
    // had to show is shown at once, and its acknowledgements are not sent.
    bool turnOverHere = false;
    std::int32_t lastSkipSeat = 0;
    std::int32_t lastPlusSeat = 0;

    // --- Deals and recycling ------------------------------------------------------------
    std::int32_t penaltySeat = -1;
    std::int32_t penaltyLeft = 0;  // cards the penalty deal under way has yet to give
    // The discard pile's size at the draw that found the draw pile low, until the recycling
    // it asks for comes (-1: none asked for).
    std::int32_t recycleMark = -1;

    // --- The round's end ----------------------------------------------------------------
    bool gameEnded = false;    // the game ends (seats left, a forced end): no turn begins
    bool over = false;         // the round is over
    bool resultKnown = false;  // the round's result was sent or heard
    // The match the round is a part of; none: a single round. Fed at every round's end and
    // at every departure, on every device alike.
    std::optional<Match> match;

    // --- Rules ---------------------------------------------------------------------------
    // Whether a card of that colour, rank and action may go on the open card: its colour
    // or its rank matches, or it is wild.
    [[nodiscard]] bool isPlayable(CARD_COLORS cardColor, std::int32_t cardRank,
                                  ACTION_CARDS action) const;
    [[nodiscard]] bool isPlayable(const Card& card) const;
    // What a card with that action does.
    [[nodiscard]] static CardEffect effectOf(ACTION_CARDS action);
    // Turns the direction of play round.
    void reverse();

    // The seat record at position `seat`; null when there is none.
    [[nodiscard]] Player* seat(std::int32_t seat) const;
    // The first seat record with that participant number; null when there is none.
    [[nodiscard]] Player* playerById(std::int32_t id) const;
    // The position one step on from `position` in the direction of play.
    [[nodiscard]] std::int32_t positionAfter(std::int32_t position) const;
    // Who plays after the participant `actor`: the next seat in the direction of play that
    // is still active, and with `skipNext` the active one after that. Every step is
    // reported to `onStep` (the position reached and the step's number, from 1). Null when
    // `actor` has no seat; with no active seat left, a lap ends at a departed seat.
    [[nodiscard]] Player* nextPlayer(
        std::int32_t actor, bool skipNext,
        const std::function<void(std::int32_t position, std::int32_t step)>& onStep = {}) const;
    // The active seat with an empty hand; null when there is none.
    [[nodiscard]] Player* winner() const;
};

}  // namespace kaz
