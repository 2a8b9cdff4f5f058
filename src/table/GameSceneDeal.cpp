// Dealing: taking in the deck's cards, the deal of a round, the opening card, dealing a
// number of cards to one seat, the single draw step every draw uses, and the display
// order and layout of a hand.
#include <algorithm>
#include <cmath>

#include "cards/Card.h"
#include "cards/HandOrder.h"
#include "platform/App.h"
#include "platform/Canvas.h"
#include "platform/Node.h"
#include "session/PhotonManager.h"
#include "table/GameScene.h"
#include "table/NodeMoves.h"
#include "table/TableLayout.h"

namespace kaz {

namespace {

constexpr float DEAL_MOVE_TIME = 0.3F;
constexpr float DRAW_TURN_TIME = 0.5F;
constexpr float SORT_MOVE_TIME = 0.3F;
constexpr float ANCHOR_SHIFT_TIME = 0.3F;
constexpr float ANCHOR_SHIFT_PER_CARD = 0.05F;
// Canvas units a hand keeps from the canvas's edges and from its seat's badge.
constexpr float HAND_MARGIN = 8.0F;

// Where a seat's hand anchor comes to rest for a hand of n cards, in scene units.
Vec2 anchorRest(Vec2 start, std::size_t n, bool vertical) {
    const float shift =
        n < 8 ? 0.0F
              : static_cast<float>(n - static_cast<std::size_t>(GameScene::CARDS_PER_HAND)) *
                    ANCHOR_SHIFT_PER_CARD;
    return vertical ? Vec2{start.x, start.y - shift} : Vec2{start.x - shift, start.y};
}

// The cards of a hand lie at first + i x gap from its anchor.
struct HandSpread {
    float first = 0.0F;
    float gap = 0.0F;
};

// A hand keeps its gap while it fits on the canvas beside its seat's badge. A longer hand
// closes up around the same centre, and one that would reach past an edge moves back in,
// so that even a hand of 25 cards stays whole on the screen.
HandSpread spreadHand(const Node& anchor, Vec2 home, Vec2 rest, const Node* badge, bool vertical,
                      std::size_t n, float gap) {
    HandSpread spread{0.0F, gap};
    if (n < 2 || anchor.parent() == nullptr) {
        return spread;
    }
    const Affine world = anchor.worldTransform();
    const float unit = vertical ? std::hypot(world.b, world.d) : std::hypot(world.a, world.c);
    if (unit <= 0.0F) {
        return spread;
    }
    const Vec2 origin = anchor.parent()->worldTransform().apply(rest);
    const float along = vertical ? origin.y : origin.x;
    const float across = vertical ? origin.x : origin.y;
    const float halfCanvas = vertical ? Canvas::HALF.y : Canvas::HALF.x;
    const float halfAlong = Card::WIDTH * 0.5F;  // a hand's cards lie side by side
    const float halfAcross = Card::HEIGHT * 0.5F;
    const float count = static_cast<float>(n - 1);
    float lo = -halfCanvas + HAND_MARGIN + halfAlong;  // range of the card centres
    float hi = halfCanvas - HAND_MARGIN - halfAlong;
    const float naturalFirst = along;
    const float naturalLast = along + count * gap * unit;
    if (badge != nullptr) {
        const Vec2 centre = badge->worldPosition();
        const Vec2 half = badge->size() * 0.5F;
        const float badgeAlong = vertical ? centre.y : centre.x;
        const float badgeHalfAlong = vertical ? half.y : half.x;
        const float badgeAcross = vertical ? centre.x : centre.y;
        const float badgeHalfAcross = vertical ? half.x : half.y;
        if (std::fabs(badgeAcross - across) < badgeHalfAcross + halfAcross) {
            // Which side the badge is on is judged from where the dealt hand lies.
            const Vec2 dealt = anchor.parent()->worldTransform().apply(home);
            const float dealtCentre =
                (vertical ? dealt.y : dealt.x) +
                static_cast<float>(GameScene::CARDS_PER_HAND - 1) * 0.5F * gap * unit;
            if (badgeAlong < dealtCentre) {
                lo = std::max(lo, badgeAlong + badgeHalfAlong + HAND_MARGIN + halfAlong);
            } else {
                hi = std::min(hi, badgeAlong - badgeHalfAlong - HAND_MARGIN - halfAlong);
            }
        }
    }
    if (hi <= lo) {
        return spread;
    }
    float step = gap * unit;
    if (count * step > hi - lo) {
        step = (hi - lo) / count;
    }
    float first = (naturalFirst + naturalLast) * 0.5F - count * step * 0.5F;
    first = std::clamp(first, lo, hi - count * step);
    spread.first = (first - along) / unit;
    spread.gap = step / unit;
    return spread;
}

}  // namespace

// --- Hand order and layout -----------------------------------------------------------

void GameScene::sortCards(Player& player) {
    player.mCards = getGroupedCards(player.mCards);
    const std::int32_t seat = player.mSeatID;
    const bool vertical = isSideSeat(seat);
    const float gap = seat == 0 ? cardGapPlayer : cardGapComputer;
    HandSpread spread{0.0F, gap};
    if (seat >= 0 && seat < MAX_SEATS) {
        const auto index = static_cast<std::size_t>(seat);
        Node* anchor = view.handAnchors[index];
        // The seat's badge is the panel that holds its picture.
        const Node* image = view.profileImages[index];
        if (anchor != nullptr) {
            spread = spreadHand(
                *anchor, view.handAnchorStarts[index],
                anchorRest(view.handAnchorStarts[index], player.mCards.size(), vertical),
                image != nullptr ? image->parent() : nullptr, vertical, player.mCards.size(), gap);
        }
    }
    for (std::size_t i = 0; i < player.mCards.size(); ++i) {
        Node& card = player.mCards[i]->node();
        card.setAsLastSibling();
        const float offset = spread.first + static_cast<float>(i) * spread.gap;
        const Vec2 place = vertical ? Vec2{0.0F, offset} : Vec2{offset, 0.0F};
        app().tweens().move(card, place, SORT_MOVE_TIME).ease(Ease::OutQuad);
    }
}

void GameScene::shiftPlaceHolderCard(std::int32_t playerIndex) {
    Player* player = seatPlayer(playerIndex);
    if (player == nullptr || playerIndex >= MAX_SEATS) {
        return;
    }
    Node* anchor = view.handAnchors[static_cast<std::size_t>(playerIndex)];
    if (anchor == nullptr) {
        return;
    }
    const bool vertical = isSideSeat(playerIndex);
    const Vec2 rest = anchorRest(view.handAnchorStarts[static_cast<std::size_t>(playerIndex)],
                                 player->mCards.size(), vertical);
    if (vertical) {
        app().tweens().moveY(*anchor, rest.y, ANCHOR_SHIFT_TIME).owner(*this);
    } else {
        app().tweens().moveX(*anchor, rest.x, ANCHOR_SHIFT_TIME).owner(*this);
    }
}

// --- The deck's cards ----------------------------------------------------------------

void GameScene::onCardsGenerated(const std::vector<Card*>& cards) {
    const Vec2 pilePlace = view.cardRoot != nullptr && view.drawPile != nullptr
                               ? positionIn(*view.cardRoot, *view.drawPile)
                               : Vec2{};
    for (Card* card : cards) {
        // The pile picture stands for the cards in it; a card shows once it leaves.
        card->node().setActive(false);
        card->node().setPosition(pilePlace);
        round.drawPile.push_back(card);
    }
    app().log("mIsResetForNewGame ", mIsResetForNewGame ? "True" : "False");
    if (mIsResetForNewGame && mPhotonMgr != nullptr && mPhotonMgr->isConnected()) {
        mPhotonMgr->sendCardCreatedAckToMaster();
    }
}

// --- The deal ------------------------------------------------------------------------

Task GameScene::dealCardsEx() {
    if (view.drawPile != nullptr) {
        view.drawPile->setActive(true);
    }
    co_await wait(1.0);
    const auto n = static_cast<std::int32_t>(round.seats.size());
    app().log("numOfPlayers: ", n);
    round.direction = DIRECTION_CLOCKWISE;
    // Participants in increasing number: 1, 2, ... n at a table without gaps. A number
    // that no seat holds is passed over, so every seated participant gets its cards.
    std::vector<Player*> order = round.seats;
    std::stable_sort(order.begin(), order.end(),
                     [](const Player* a, const Player* b) { return a->mID < b->mID; });
    const std::int32_t toDeal = CARDS_PER_HAND * n;
    std::size_t p = 0;
    for (std::int32_t dealt = 0; dealt < toDeal && !round.drawPile.empty(); ++dealt) {
        Player& receiver = *order[p];
        const std::int32_t seat = receiver.mSeatID;
        Card* card = round.drawPile.front();
        Node& cardNode = card->node();
        cardNode.setActive(true);
        receiver.mCards.push_back(card);
        if (seat == 0) {
            card->turnUpCard(true);
            playSfxEx(Sfx::CARD_MOVE);
        }
        const float angle = isSideSeat(seat) ? 90.0F : 0.0F;
        app().tweens().rotate(cardNode, {0.0F, 0.0F, angle}, DEAL_MOVE_TIME);
        if (Node* anchor =
                seat < MAX_SEATS ? view.handAnchors[static_cast<std::size_t>(seat)] : nullptr;
            anchor != nullptr && cardNode.parent() != nullptr) {
            app().tweens().move(cardNode, positionIn(*cardNode.parent(), *anchor), DEAL_MOVE_TIME);
        }
        round.drawPile.erase(round.drawPile.begin());
        p = (p + 1) % order.size();
        co_await nextFrame();
    }
    const std::int32_t open = getAnOpenCard();
    if (open >= 0) {
        Card* card = round.drawPile[static_cast<std::size_t>(open)];
        round.drawPile.erase(round.drawPile.begin() + open);
        openACard(*card);
    }
    co_await wait(1.0);
    for (Player* player : round.seats) {
        const std::int32_t seat = player->mSeatID;
        Node* anchor =
            seat < MAX_SEATS ? view.handAnchors[static_cast<std::size_t>(seat)] : nullptr;
        if (anchor == nullptr) {
            continue;
        }
        for (Card* card : player->mCards) {
            moveUnderKeepingPlace(card->node(), *anchor);
        }
    }
    for (Player* player : round.seats) {
        sortCards(*player);
    }
    beginRoundFacts();
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->onDealComplete();
        mPhotonMgr->mIsPlayAgainSentToAll = false;
    }
}

std::int32_t GameScene::getAnOpenCard() const {
    for (std::size_t i = 0; i < round.drawPile.size(); ++i) {
        if (round.drawPile[i]->ACTION == ACTION_CARDS::None) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

void GameScene::openACard(Card& card) {
    playSfx(Sfx::CARD_MOVE);
    Node& cardNode = card.node();
    cardNode.setActive(true);
    round.discards.push_back(&card);
    const float tilt = DROP_TILTS[app().random().below(DROP_TILTS.size())];
    if (view.discardPile != nullptr) {
        moveUnderKeepingPlace(cardNode, *view.discardPile);
        cardNode.setAsLastSibling();
    }
    app().tweens().rotate(cardNode, {0.0F, 0.0F, tilt}, DEAL_MOVE_TIME);
    app().tweens().move(cardNode, {0.0F, 0.0F}, DEAL_MOVE_TIME);
    card.turnUpCard(true);
    card.mIsTappable = false;
    enableDeck(true);
    round.color = card.COLOR;
    round.rank = card.RANK;
    updateBgColor(round.color);
}

// --- Dealing to one seat -------------------------------------------------------------

Task GameScene::dealNumOfCards(std::int32_t howMany, std::int32_t toPlayer, bool sendFinish,
                               bool isPlusF) {
    app().log("DealNumOfCards... ", howMany);
    app().log("Rem Cards: ", round.drawPile.size());
    givePenaltyNow();  // one penalty at a time
    const std::uint64_t turn = round.turnSerial;
    round.penaltySeat = toPlayer;
    round.penaltyLeft = howMany;
    for (std::int32_t i = 0; i < howMany; ++i) {
        if (round.penaltyLeft > 0 && round.penaltySeat == toPlayer) {
            --round.penaltyLeft;
            onAddNewCard(toPlayer);
        }
        co_await wait(0.5);
    }
    if (sendFinish && !isPlusF && turn == round.turnSerial) {
        invokeInTurn("setTurnFinish", 0.8, [this] { setTurnFinish(); });
    }
}

void GameScene::givePenaltyNow() {
    while (round.penaltyLeft > 0) {
        --round.penaltyLeft;
        onAddNewCard(round.penaltySeat);
    }
}

bool GameScene::onAddNewCard(std::int32_t pIndex) {
    round.cardMoving = false;
    Player* player = seatPlayer(pIndex);
    if (player == nullptr) {
        return false;
    }
    if (round.drawPile.size() <= RECYCLE_AT) {
        if (round.recycleMark < 0) {
            round.recycleMark = static_cast<std::int32_t>(round.discards.size());
        }
        app().log("reloading Deck...");
        if (mPhotonMgr != nullptr) {
            mPhotonMgr->reloadDeck();
        }
    }
    if (round.drawPile.empty()) {
        // Every other card is in a hand: there is nothing to take.
        app().log("no card to draw");
        return false;
    }
    playSfx(Sfx::CARD_MOVE);
    Card* card = round.drawPile.back();
    Node& cardNode = card->node();
    cardNode.setActive(true);
    if (Node* anchor =
            pIndex < MAX_SEATS ? view.handAnchors[static_cast<std::size_t>(pIndex)] : nullptr) {
        moveUnderKeepingPlace(cardNode, *anchor);
    }
    const float angle = isSideSeat(pIndex) ? 90.0F : 0.0F;
    app().tweens().rotate(cardNode, {0.0F, 0.0F, angle}, DRAW_TURN_TIME);
    if (pIndex == 0) {
        card->turnUpCard(true);
    }
    round.drawPile.pop_back();
    player->mCards.push_back(card);
    shiftPlaceHolderCard(pIndex);
    sortCards(*player);
    return true;
}

}  // namespace kaz
