#include "TableWatch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "cards/Card.h"
#include "cards/Constants.h"
#include "cards/Player.h"
#include "platform/App.h"
#include "platform/ClipPlayer.h"
#include "platform/Node.h"
#include "table/GameScene.h"
#include "table/TableLayout.h"
#include "table/Timer.h"

namespace kaz {

namespace {

constexpr std::size_t kCards = 54;
constexpr std::size_t kMaxFailures = 8;

bool shows(const Node* node) {
    return node != nullptr && node->activeInHierarchy();
}

// An effect node can stay active while shrunk to nothing, so its scale decides as well.
bool grown(const Node* node) {
    return shows(node) && node->scale().x > 0.01F;
}

}  // namespace

std::string_view colorName(int color) {
    static constexpr std::array<std::string_view, 6> kNames{"red",    "green", "blue",
                                                            "yellow", "black", "none"};
    return color >= 0 && color < static_cast<int>(kNames.size())
               ? kNames.at(static_cast<std::size_t>(color))
               : "?";
}

// Wild cards are named first and without a colour. Any rank that is not named here is printed as
// its number, so a red card of rank 7 becomes "red 7".
std::string cardName(const Card& card) {
    switch (card.RANK) {
        case Constants::RANK_PLUS_FOUR:
            return "wild draw four";
        case Constants::RANK_WILD:
            return "wild";
        default:
            break;
    }
    std::string name(colorName(static_cast<int>(card.COLOR)));
    switch (card.RANK) {
        case Constants::RANK_SKIP:
            return name.append(" skip");
        case Constants::RANK_REVERSE:
            return name.append(" reverse");
        case Constants::RANK_PLUS_TWO:
            return name.append(" draw two");
        default:
            return name.append(" ").append(std::to_string(card.RANK));
    }
}

// The callback holds this object's address, which is one reason the class cannot be copied. Inside
// it, this->say is needed because the constructor's parameter hides the method of that name.
TableWatch::TableWatch(App& app, LineSink say) : mApp(app), mSay(std::move(say)) {
    mTimeOuts = Timer::onTimeOut(app).subscribe([this](std::int32_t seat) {
        ++mCounts.timeouts;
        this->say(std::string("time runs out for ").append(seatName(seat)));
    });
}

void TableWatch::onLogLine(std::string_view line) {
    // The session logs "CARD <action> ..." each time it decides the next turn; the first
    // turn of a round is given without that line and is counted when it begins.
    if (line.starts_with("CARD ")) {
        ++mCounts.turns;
    }
}

void TableWatch::afterFrame() {
    if (mScene != mApp.sceneLoadCount()) {
        attach();
    }
    if (mTable == nullptr) {
        return;
    }
    if (mIndexed && mGameOver && !mTable->round.over) {
        // Played again at the same table (a private room): the new round has new cards.
        forgetRound();
    }
    if (!mIndexed && !indexCards()) {
        return;
    }
    observeSeats();  // a call comes before the card it goes with
    check();
    observe();
}

void TableWatch::attach() {
    mScene = mApp.sceneLoadCount();
    mTable = nullptr;
    forgetRound();
    if (Node* node = mApp.findObject(TableLayout::TABLE)) {
        mTable = node->getComponent<GameScene>();
    }
}

// Drops what belongs to one round; counts and failures carry on over the whole run. Emptying
// mLastLists makes the next check a full one, and mPlace is reset later, by indexCards().
void TableWatch::forgetRound() {
    mIndexed = false;
    mLastLists = {};
    mLastOk = true;
    mGameOver = false;
    mDealt = false;
    mRecycling = false;
    mTurnSeat = -1;
    mDirection = 0;
    mColor = -1;
    mCallAnim = {};
    mCaught = {};
    mSkipped = {};
    mCallOffered = false;
}

// The round's cards are known once the deck has handed them to the table.
bool TableWatch::indexCards() {
    const GameScene& t = *mTable;
    const RoundState& round = t.round;
    if (round.drawPile.size() + round.discards.size() < kCards) {
        return false;
    }
    std::vector<const Card*> cards(round.drawPile.begin(), round.drawPile.end());
    cards.insert(cards.end(), round.discards.begin(), round.discards.end());
    for (const Player* player : round.seats) {
        cards.insert(cards.end(), player->mCards.begin(), player->mCards.end());
    }
    std::sort(cards.begin(), cards.end());
    cards.erase(std::unique(cards.begin(), cards.end()), cards.end());
    if (cards.size() != kCards) {
        fail(std::string("the table holds ")
                 .append(std::to_string(cards.size()))
                 .append(" distinct cards"));
        return false;
    }
    mSlotCard.fill(nullptr);
    for (std::size_t i = 0; i < kCards; ++i) {
        mCardAt.at(i) = cards[i];
        std::size_t slot = slotOf(cards[i]);
        while (mSlotCard.at(slot) != nullptr) {
            slot = (slot + 1) % kSlots;
        }
        mSlotCard.at(slot) = cards[i];
        mSlotIndex.at(slot) = static_cast<std::int8_t>(i);
    }
    for (std::size_t seat = 0; seat < mCallClips.size(); ++seat) {
        const Node* anim = t.view.callBadges.at(seat);
        mCallClips.at(seat) = anim != nullptr ? anim->getComponent<ClipPlayer>() : nullptr;
    }
    mPlace.fill(Nowhere);
    mIndexed = true;
    return true;
}

// The low four bits are dropped because aligned addresses tend to have them equal. The
// multiplication spreads the rest, and the shift by 57 leaves the top 64 - 57 = 7 bits, a slot
// from 0 to 127. A change of kSlots needs a matching shift.
std::size_t TableWatch::slotOf(const Card* card) {
    const auto bits = reinterpret_cast<std::uintptr_t>(card) >> 4U;
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ULL) >> 57U);  // 7 bits
}

// Probes in the same order as indexCards() filled the table. An empty slot proves that the card
// was not indexed, and since the table is never full the search ends.
int TableWatch::indexOf(const Card* card) const {
    for (std::size_t slot = slotOf(card);; slot = (slot + 1) % kSlots) {
        const Card* there = mSlotCard[slot];
        if (there == card) {
            return mSlotIndex[slot];
        }
        if (there == nullptr) {
            return -1;
        }
    }
}

bool TableWatch::listsUnchanged() {
    const RoundState& round = mTable->round;
    mLists.cards.assign(round.drawPile.begin(), round.drawPile.end());
    mLists.cards.insert(mLists.cards.end(), round.discards.begin(), round.discards.end());
    mLists.shape.assign({round.turn, static_cast<int>(round.drawPile.size()),
                         static_cast<int>(round.discards.size())});
    for (const Player* player : round.seats) {
        mLists.cards.insert(mLists.cards.end(), player->mCards.begin(), player->mCards.end());
        mLists.shape.push_back(player->mSeatID);
        mLists.shape.push_back(static_cast<int>(player->mCards.size()));
    }
    if (mLists == mLastLists) {
        return true;
    }
    std::swap(mLists, mLastLists);
    return false;
}

void TableWatch::check() {
    if (listsUnchanged()) {
        if (!mLastOk) {
            ++mCounts.invariantViolations;  // still the same broken table
        }
        return;
    }
    const RoundState& round = mTable->round;
    std::array<std::int8_t, kCards> before = mPlace;
    std::array<std::uint8_t, kCards> seen{};
    bool ok = true;
    auto place = [&](const std::vector<Card*>& list, std::int8_t where, const char* what) {
        for (const Card* card : list) {
            const int i = indexOf(card);
            if (i < 0) {
                fail(std::string("a card not of this round lies in the ").append(what));
                ok = false;
                continue;
            }
            const auto u = static_cast<std::size_t>(i);
            if (++seen.at(u) > 1) {
                fail(cardName(*card).append(" lies twice (again in the ").append(what).append(")"));
                ok = false;
            }
            mPlace.at(u) = where;
        }
    };
    place(round.drawPile, Pile, "draw pile");
    place(round.discards, Discard, "discard pile");
    for (const Player* player : round.seats) {
        const int seat = player->mSeatID;
        if (seat < 0 || seat >= GameScene::MAX_SEATS) {
            fail(std::string("a player sits at seat ").append(std::to_string(seat)));
            ok = false;
            continue;
        }
        place(player->mCards, static_cast<std::int8_t>(Hand0 + seat), "hand");
    }
    for (std::size_t i = 0; i < kCards; ++i) {
        if (seen.at(i) == 0) {
            fail(cardName(*mCardAt.at(i)).append(" lies nowhere"));
            ok = false;
            mPlace.at(i) = Nowhere;
        }
    }
    const int turn = round.turn;
    if (turn != -1 && (turn < 0 || turn >= static_cast<int>(round.seats.size()))) {
        fail(std::string("the turn index is ").append(std::to_string(turn)));
        ok = false;
    }
    mLastOk = ok;
    if (!ok) {
        ++mCounts.invariantViolations;
    }
    observeMoves(before);
}

void TableWatch::observeMoves(const std::array<std::int8_t, 54>& before) {
    int recycled = 0;
    for (std::size_t i = 0; i < kCards; ++i) {
        const std::int8_t from = before.at(i);
        const std::int8_t to = mPlace.at(i);
        if (from == to || from == Nowhere) {
            continue;
        }
        const Card& card = *mCardAt.at(i);
        if (from == Pile && to >= Hand0 && to < Discard) {
            const int seat = to - Hand0;
            if (!mDealt || !mSay) {
                // The deal is told in one line when it ends.
            } else if (seat == 0) {
                say(seatName(0)
                        .append(" draws ")
                        .append(cardName(card))
                        .append(" (")
                        .append(std::to_string(handSize(0)))
                        .append(" in hand)"));
            } else {
                say(seatName(seat)
                        .append(" draws a card (")
                        .append(std::to_string(handSize(seat)))
                        .append(" in hand)"));
            }
        } else if (!mSay && to != Pile) {
            // Nothing to tell; only recycling is counted.
        } else if (from >= Hand0 && from < Discard && to == Discard) {
            const int seat = from - Hand0;
            say(seatName(seat)
                    .append(" plays ")
                    .append(cardName(card))
                    .append(" (")
                    .append(std::to_string(handSize(seat)))
                    .append(" left)"));
        } else if (from == Pile && to == Discard) {
            say(std::string("dealt 7 cards to each of ")
                    .append(std::to_string(mTable->round.seats.size()))
                    .append(" seats; the opening card is ")
                    .append(cardName(card)));
        } else if (from == Discard && to == Pile) {
            ++recycled;
        } else {
            say(cardName(card).append(" moves oddly"));
        }
    }
    if (recycled > 0 && !mRecycling) {
        ++mCounts.recycles;
        say("the discard pile goes back under the draw pile");
    }
    mRecycling = recycled > 0;
}

void TableWatch::observe() {
    GameScene& t = *mTable;
    const RoundState& round = t.round;
    if (!mDealt && round.turn != -1) {
        mDealt = true;
        ++mCounts.turns;  // the round's first turn
    }
    if (round.turn != mTurnSeat && round.turn >= 0 && !round.over) {
        say(std::string("-- ").append(seatName(round.turn)).append("'s turn"));
    }
    mTurnSeat = round.turn;
    if (round.direction != mDirection) {
        mDirection = round.direction;
        say(mDirection == GameScene::DIRECTION_CLOCKWISE ? "play turns clockwise"
                                                         : "play turns anticlockwise");
    }
    const Card* top = t.getLastDroppedCard();
    const int color = static_cast<int>(round.color);
    if (top != nullptr && top->COLOR == CARD_COLORS::COLOR_BLACK && color != mColor && color >= 0 &&
        color < 4) {
        say(std::string("the colour to match is now ").append(colorName(color)));
    }
    mColor = color;
    if (round.over && !mGameOver) {
        ++mCounts.rounds;
        sayResult();
    }
    mGameOver = round.over;
}

void TableWatch::observeSeats() {
    const GameScene& t = *mTable;
    const bool offered = shows(t.view.callButton);
    if (offered && !mCallOffered) {
        say(seatName(0).append(" may make the call: the KAZ button shows"));
    }
    mCallOffered = offered;
    for (int seat = 0; seat < GameScene::MAX_SEATS; ++seat) {
        const auto s = static_cast<std::size_t>(seat);
        const ClipPlayer* clip = mCallClips.at(s);
        const bool calling = clip != nullptr && clip->isPlaying();
        if (calling && !mCallAnim.at(s)) {
            ++mCounts.calls;
            say(seatName(seat).append(" calls KAZ!"));
        }
        mCallAnim.at(s) = calling;
        const bool caught = grown(t.view.caughtBadges.at(s));
        if (caught && !mCaught.at(s)) {
            ++mCounts.catches;
            say(seatName(seat).append(" is caught without the call and draws two"));
        }
        mCaught.at(s) = caught;
        const bool skipped = grown(t.view.skipBadges.at(s));
        if (skipped && !mSkipped.at(s)) {
            say(seatName(seat).append(" is skipped"));
        }
        mSkipped.at(s) = skipped;
    }
}

void TableWatch::sayResult() {
    if (!mSay) {
        return;
    }
    const RoundState& round = mTable->round;
    std::string line("round over:");
    int place = 1;
    for (const Player* player : round.seats) {
        line.append(" ")
            .append(std::to_string(place++))
            .append(". ")
            .append(player->mName)
            .append(" (")
            .append(std::to_string(player->mCards.size()))
            .append(" cards, ")
            .append(std::to_string(player->calculateCardScore()))
            .append(" points in hand)");
    }
    say(line);
    std::string scores("scores:");
    for (const Player* player : round.seats) {
        scores.append(" ")
            .append(player->mName)
            .append(" ")
            .append(std::to_string(player->mTotalScore));
    }
    say(scores);
}

std::string TableWatch::seatName(int seat) const {
    if (mTable != nullptr) {
        for (const Player* player : mTable->round.seats) {
            if (player->mSeatID == seat) {
                return player->mName.empty() ? std::string("seat ").append(std::to_string(seat))
                                             : player->mName;
            }
        }
    }
    return std::string("seat ").append(std::to_string(seat));
}

int TableWatch::handSize(int seat) const {
    for (const Player* player : mTable->round.seats) {
        if (player->mSeatID == seat) {
            return static_cast<int>(player->mCards.size());
        }
    }
    return 0;
}

void TableWatch::say(const std::string& line) {
    if (mSay) {
        mSay(line);
    }
}

void TableWatch::fail(std::string what) {  // NOLINT(performance-unnecessary-value-param)
    // Keeps the first eight descriptions, which lie nearest to the cause, so a table that stays
    // broken cannot fill the memory.
    if (mFailures.size() < kMaxFailures) {
        std::string line("frame ");
        line.append(std::to_string(mApp.frameCount())).append(": ").append(what);
        mFailures.push_back(std::move(line));
    }
}

}  // namespace kaz
