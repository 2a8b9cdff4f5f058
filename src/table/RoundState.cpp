#include "table/RoundState.h"

#include "cards/Card.h"
#include "cards/Player.h"

namespace kaz {

bool RoundState::isPlayable(CARD_COLORS cardColor, std::int32_t cardRank,
                            ACTION_CARDS action) const {
    return cardColor == color || cardRank == rank || Constants::isWild(action);
}

bool RoundState::isPlayable(const Card& card) const {
    return isPlayable(card.COLOR, card.RANK, card.ACTION);
}

CardEffect RoundState::effectOf(ACTION_CARDS action) {
    CardEffect effect;
    switch (action) {
        case ACTION_CARDS::PluseTwo:
            effect.draws = 2;
            break;
        case ACTION_CARDS::PlusFour:
            effect.draws = 4;
            effect.choosesColor = true;
            break;
        case ACTION_CARDS::Reverse:
            effect.reverses = true;
            break;
        case ACTION_CARDS::Wild:
            effect.choosesColor = true;
            break;
        case ACTION_CARDS::Skip:  // the session moves the turn on past the next seat
        case ACTION_CARDS::None:
            break;
    }
    return effect;
}

void RoundState::reverse() {
    direction = direction == CLOCKWISE ? ANTICLOCKWISE : CLOCKWISE;
}

Player* RoundState::seat(std::int32_t position) const {
    if (position < 0 || static_cast<std::size_t>(position) >= seats.size()) {
        return nullptr;
    }
    return seats[static_cast<std::size_t>(position)];
}

Player* RoundState::playerById(std::int32_t id) const {
    for (Player* player : seats) {
        if (player->mID == id) {
            return player;
        }
    }
    return nullptr;
}

std::int32_t RoundState::positionAfter(std::int32_t position) const {
    const auto n = static_cast<std::int32_t>(seats.size());
    if (direction == CLOCKWISE) {
        return position + 1 < n ? position + 1 : 0;
    }
    return position > 0 ? position - 1 : n - 1;
}

Player* RoundState::nextPlayer(
    std::int32_t actor, bool skipNext,
    const std::function<void(std::int32_t position, std::int32_t step)>& onStep) const {
    std::int32_t position = -1;
    for (std::size_t i = 0; i < seats.size(); ++i) {
        if (seats[i]->mID == actor) {
            position = static_cast<std::int32_t>(i);
            break;
        }
    }
    if (position < 0) {
        return nullptr;
    }
    std::int32_t steps = 0;
    auto step = [&] {
        position = positionAfter(position);
        if (onStep) {
            onStep(position, ++steps);
        }
        return seats[static_cast<std::size_t>(position)];
    };
    // At most one lap: a table with no active seat left has no next player to find.
    const std::size_t lap = seats.size();
    Player* next = step();
    std::size_t taken = 0;
    while (!next->mIsActive && ++taken < lap) {
        next = step();
    }
    if (skipNext) {
        taken = 0;
        do {
            next = step();
        } while (!next->mIsActive && ++taken < lap);
    }
    return next;
}

Player* RoundState::winner() const {
    for (Player* player : seats) {
        if (player->mIsActive && player->mCards.empty()) {
            return player;
        }
    }
    return nullptr;
}

}  // namespace kaz
