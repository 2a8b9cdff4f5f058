// Long hands: past the room beside its seat's badge a hand closes up, so that every card
// of a hand of up to 25 stays on the canvas, clear of the badge, in its display order.
#include <algorithm>

#include "TableFixture.h"
#include "platform/Canvas.h"

namespace kaz::testing {
namespace {

struct Extent {
    float lo = 1e9F;
    float hi = -1e9F;
};

class LongHands : public TableTest, public ::testing::WithParamInterface<int> {
protected:
    // Moves cards of the draw pile into the seat's hand until it holds `count`, as draws do.
    void growHand(std::int32_t seatIndex, std::size_t count) {
        Player& player = seat(seatIndex);
        Node* anchor = table->view.handAnchors[static_cast<std::size_t>(seatIndex)];
        ASSERT_NE(anchor, nullptr);
        while (player.mCards.size() < count && !table->round.drawPile.empty()) {
            Card* card = table->round.drawPile.back();
            table->round.drawPile.pop_back();
            card->node().setParent(*anchor);
            card->node().setActive(true);
            card->node().setRotation(player.mCards.front()->node().rotation());
            player.mCards.push_back(card);
            table->shiftPlaceHolderCard(seatIndex);
        }
        table->sortCards(player);
    }
    // The hand's extent on the canvas along x (or y) and across.
    static std::pair<Extent, Extent> extentOf(const std::vector<Card*>& cards, bool vertical) {
        Extent along;
        Extent across;
        for (const Card* card : cards) {
            const Affine world = card->node().worldTransform();
            const Vec2 half = card->node().size() * 0.5F;
            for (const Vec2 corner : {Vec2{-half.x, -half.y}, Vec2{half.x, -half.y},
                                      Vec2{half.x, half.y}, Vec2{-half.x, half.y}}) {
                const Vec2 p = world.apply(corner);
                along.lo = std::min(along.lo, vertical ? p.y : p.x);
                along.hi = std::max(along.hi, vertical ? p.y : p.x);
                across.lo = std::min(across.lo, vertical ? p.x : p.y);
                across.hi = std::max(across.hi, vertical ? p.x : p.y);
            }
        }
        return {along, across};
    }
};

TEST_P(LongHands, StayOnTheCanvasAndClearOfTheBadge) {
    const int seats = GetParam();
    struct Case {
        std::int32_t seat;
        std::size_t cards;
    };
    // The pile holds enough for one long hand at a time; each case starts a fresh table.
    for (const Case c : {Case{0, 25}, Case{1, 22}}) {
        startTable(seats);
        run(6.0);  // the deal is over
        growHand(c.seat, c.cards);
        run(1.0);
        const auto& cards = hand(c.seat);
        ASSERT_EQ(cards.size(), c.cards);
        const bool vertical = seats > 2 && c.seat == 1;
        const auto [along, across] = extentOf(cards, vertical);
        const float halfCanvas = vertical ? Canvas::HALF.y : Canvas::HALF.x;
        EXPECT_GE(along.lo, -halfCanvas) << "seat " << c.seat;
        EXPECT_LE(along.hi, halfCanvas) << "seat " << c.seat;
        // Cards follow the display order along the axis, each showing a strip of itself: the
        // player's wide enough for the corner index, the others' a sliver of the back.
        const float strip = c.seat == 0 ? 35.0F : 15.0F;
        for (std::size_t i = 1; i < cards.size(); ++i) {
            const Vec2 a = cards[i - 1]->node().worldPosition();
            const Vec2 b = cards[i]->node().worldPosition();
            EXPECT_GT(vertical ? b.y - a.y : b.x - a.x, strip)
                << "seat " << c.seat << " card " << i;
        }
        // The seat's badge stays uncovered.
        const Node* badge = seatNode(TableLayout::PROFILE_IMAGE, c.seat).parent();
        ASSERT_NE(badge, nullptr);
        const Vec2 centre = badge->worldPosition();
        const Vec2 half = badge->size() * 0.5F;
        const float bLo = (vertical ? centre.y : centre.x) - (vertical ? half.y : half.x);
        const float bHi = (vertical ? centre.y : centre.x) + (vertical ? half.y : half.x);
        const float cLo = (vertical ? centre.x : centre.y) - (vertical ? half.x : half.y);
        const float cHi = (vertical ? centre.x : centre.y) + (vertical ? half.x : half.y);
        const bool overlapsAcross = across.lo < cHi && across.hi > cLo;
        const bool overlapsAlong = along.lo < bHi && along.hi > bLo;
        EXPECT_FALSE(overlapsAcross && overlapsAlong) << "seat " << c.seat << " covers its badge";
    }
}

INSTANTIATE_TEST_SUITE_P(Seats, LongHands, ::testing::Values(2, 3, 4));

}  // namespace
}  // namespace kaz::testing
