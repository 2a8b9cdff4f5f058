// The rules of the round on a round's state alone, with no scene, no app and no card
// objects: which card may be played, who plays next, what a card does.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cards/Player.h"
#include "table/RoundState.h"

namespace kaz::testing {
namespace {

using C = CARD_COLORS;
using A = ACTION_CARDS;

struct PlayableCase {
    const char* name;
    C color;  // of the card
    std::int32_t rank;
    A action;
    bool playable;  // on an open red 7
};

TEST(RoundRules, ACardMatchesByColourOrRankOrIsWild) {
    RoundState round;
    round.color = C::COLOR_RED;
    round.rank = 7;
    const std::array cases{
        PlayableCase{"same colour", C::COLOR_RED, 2, A::None, true},
        PlayableCase{"same rank", C::COLOR_BLUE, 7, A::None, true},
        PlayableCase{"neither", C::COLOR_BLUE, 2, A::None, false},
        PlayableCase{"an action of the colour", C::COLOR_RED, 12, A::Skip, true},
        PlayableCase{"an action of another colour", C::COLOR_GREEN, 12, A::Skip, false},
        PlayableCase{"wild", C::COLOR_BLACK, 13, A::Wild, true},
        PlayableCase{"wild draw four", C::COLOR_BLACK, 14, A::PlusFour, true},
    };
    for (const PlayableCase& c : cases) {
        EXPECT_EQ(round.isPlayable(c.color, c.rank, c.action), c.playable) << c.name;
    }
    // An action on an action of the same kind: every action has its own rank.
    round.color = C::COLOR_GREEN;
    round.rank = 12;
    EXPECT_TRUE(round.isPlayable(C::COLOR_BLUE, 12, A::Skip));
}

struct NextCase {
    const char* name;
    std::int32_t direction;
    std::int32_t actor;
    bool skipNext;
    std::vector<std::int32_t> departed;  // actors that left
    std::int32_t next;                   // the actor who plays next
};

TEST(RoundRules, TheNextSeatFollowsTheDirectionPastDepartedSeatsAndTheSkipped) {
    const std::array cases{
        NextCase{"clockwise", RoundState::CLOCKWISE, 1, false, {}, 2},
        NextCase{"clockwise wraps", RoundState::CLOCKWISE, 4, false, {}, 1},
        NextCase{"anticlockwise wraps", RoundState::ANTICLOCKWISE, 1, false, {}, 4},
        NextCase{"anticlockwise", RoundState::ANTICLOCKWISE, 3, false, {}, 2},
        NextCase{"a skip passes one seat", RoundState::CLOCKWISE, 1, true, {}, 3},
        NextCase{"a skip backwards", RoundState::ANTICLOCKWISE, 1, true, {}, 3},
        NextCase{"a departed seat is passed", RoundState::CLOCKWISE, 1, false, {2}, 3},
        NextCase{"a skip passes an active seat only", RoundState::CLOCKWISE, 1, true, {2}, 4},
        NextCase{"two departed", RoundState::CLOCKWISE, 1, false, {2, 3}, 4},
        NextCase{"the only one left plays again", RoundState::CLOCKWISE, 1, false, {2, 3, 4}, 1},
    };
    for (const NextCase& c : cases) {
        std::vector<std::unique_ptr<Player>> records;
        RoundState round;
        for (std::int32_t actor = 1; actor <= 4; ++actor) {
            auto& record = records.emplace_back(std::make_unique<Player>());
            record->mID = actor;
            record->mSeatID = actor - 1;
            for (std::int32_t gone : c.departed) {
                record->mIsActive = record->mIsActive && gone != actor;
            }
            round.seats.push_back(record.get());
        }
        round.direction = c.direction;
        const Player* next = round.nextPlayer(c.actor, c.skipNext);
        ASSERT_NE(next, nullptr) << c.name;
        EXPECT_EQ(next->mID, c.next) << c.name;
    }
}

TEST(RoundRules, NextPlayerReportsEveryStepAndEndsALapWhenNobodyIsLeft) {
    std::vector<std::unique_ptr<Player>> records;
    RoundState round;
    for (std::int32_t actor = 1; actor <= 3; ++actor) {
        auto& record = records.emplace_back(std::make_unique<Player>());
        record->mID = actor;
        record->mIsActive = false;
        round.seats.push_back(record.get());
    }
    std::vector<std::int32_t> positions;
    const Player* next = round.nextPlayer(
        1, false,
        [&](std::int32_t position, std::int32_t /*step*/) { positions.push_back(position); });
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->mIsActive);
    EXPECT_EQ(positions, (std::vector<std::int32_t>{1, 2, 0}));  // one lap, no more
    EXPECT_EQ(round.nextPlayer(9, false), nullptr);              // not seated
}

TEST(RoundRules, WhatACardDoes) {
    struct EffectCase {
        A action;
        std::int32_t draws;
        bool reverses;
        bool choosesColor;
    };
    const std::array cases{
        EffectCase{A::None, 0, false, false},    EffectCase{A::PluseTwo, 2, false, false},
        EffectCase{A::PlusFour, 4, false, true}, EffectCase{A::Reverse, 0, true, false},
        EffectCase{A::Skip, 0, false, false},    EffectCase{A::Wild, 0, false, true},
    };
    for (const EffectCase& c : cases) {
        const CardEffect effect = RoundState::effectOf(c.action);
        const std::string name = std::to_string(static_cast<int>(c.action));
        EXPECT_EQ(effect.draws, c.draws) << name;
        EXPECT_EQ(effect.reverses, c.reverses) << name;
        EXPECT_EQ(effect.choosesColor, c.choosesColor) << name;
    }
    RoundState round;
    round.reverse();
    EXPECT_EQ(round.direction, RoundState::ANTICLOCKWISE);
    round.reverse();
    EXPECT_EQ(round.direction, RoundState::CLOCKWISE);
}

TEST(RoundRules, TheWinnerIsTheActiveSeatWithAnEmptyHand) {
    Player left;  // an empty hand, but gone
    left.mID = 1;
    left.mIsActive = false;
    Player playing;
    playing.mID = 2;
    playing.mCards.push_back(nullptr);  // one card; the rule counts, it does not look
    Player done;
    done.mID = 3;
    RoundState round;
    round.seats = {&left, &playing};
    EXPECT_EQ(round.winner(), nullptr);
    round.seats.push_back(&done);
    EXPECT_EQ(round.winner(), &done);
}

}  // namespace
}  // namespace kaz::testing
