// The deck: the 54 cards in creation order, their faces and placement, and the event
// that announces them.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "cards/Card.h"
#include "cards/Constants.h"
#include "cards/Deck.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"

namespace kaz::testing {
namespace {

// Runs a Deck on a node of a headless app and checks the cards it makes. Creation starts either
// from the first frame or from a direct createCards call, and each run raises onCardsCreated,
// whose list size lands in raised. Members are initialised in declaration order, so the app must
// stay first, with the node, the deck and the subscription after it. They are destroyed in
// reverse, so the subscription goes before the list it writes to.
struct DeckTest : ::testing::Test {
    std::unique_ptr<App> app = App::headless(3);
    Node& cardMgr = app->sceneRoot().createChild("CardMgr");
    Deck& deck = cardMgr.addComponent<Deck>();
    std::vector<std::size_t> raised;  // the list size of each onCardsCreated
    Subscription sub = Deck::onCardsCreated(*app).subscribe(
        [this](const std::vector<Card*>& cards) { raised.push_back(cards.size()); });

    // A null part or one without an Image yields a marker text, so a broken card shows up as a
    // failed comparison instead of a null dereference.
    static std::string sprite(const Node* part) {
        const Image* image = part == nullptr ? nullptr : part->getComponent<Image>();
        return image == nullptr ? "<none>" : image->sprite();
    }
};

// The list is empty until the first frame runs. The further second of app time must not create or
// announce the cards again.
TEST_F(DeckTest, StartMakesTheCardsOnce) {
    EXPECT_TRUE(deck.mCards.empty());
    app->runFrame();
    EXPECT_EQ(raised, std::vector<std::size_t>{54});
    app->advance(1.0);
    EXPECT_EQ(deck.mCards.size(), 54U);
    EXPECT_EQ(raised.size(), 1U);
}

TEST_F(DeckTest, CreationOrderAndValues) {
    deck.createCards();
    ASSERT_EQ(deck.mCards.size(), 54U);
    std::int32_t total = 0;
    // Holds the four values that Player::getCard matches on. A size of 54 proves that no two cards
    // share all of them, so a lookup in a single deck cannot be ambiguous.
    std::set<std::tuple<int, int, int, int>> seen;
    for (std::size_t i = 0; i < deck.mCards.size(); ++i) {
        const Card& card = *deck.mCards[i];
        const auto index = static_cast<std::int32_t>(i);
        // The coloured cards run suit by suit, 13 ranks each: index 18 gives 18 / 13 = 1, green,
        // and 18 % 13 = 5. The last two cards are the wild ones, which the face cases below check.
        if (index < 52) {
            EXPECT_EQ(static_cast<std::int32_t>(card.COLOR), index / 13) << i;
            EXPECT_EQ(card.RANK, index % 13) << i;
        }
        total += card.SCORE;
        seen.insert(
            {static_cast<int>(card.COLOR), card.RANK, static_cast<int>(card.ACTION), card.SCORE});
    }
    // Each suit scores 45 for ranks 0 to 9 plus 3 * 20 for its action cards, 105 in all. Four
    // suits make 420, and the two wild cards add 50 each.
    EXPECT_EQ(total, 520);
    EXPECT_EQ(seen.size(), 54U);
}

struct FaceCase {
    std::size_t index;
    CARD_COLORS color;
    std::int32_t rank;
    ACTION_CARDS action;
    std::int32_t score;
    const char* centre;
    const char* corner;
    const char* cue;
};

// NOLINTNEXTLINE(readability-identifier-naming): the name gtest looks for
void PrintTo(const FaceCase& c, std::ostream* os) {
    *os << "card " << c.index;
}

// Adds the parameter to the existing fixture through WithParamInterface, since TestWithParam would
// bring in a second Test base.
class DeckFaceTest : public DeckTest, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(DeckFaceTest, ValuesAndFace) {
    const FaceCase& c = GetParam();
    deck.createCards();
    // The bounds-checked at() throws if the deck is too short, where plain indexing would read
    // past the end.
    const Card& card = *deck.mCards.at(c.index);
    EXPECT_EQ(card.COLOR, c.color);
    EXPECT_EQ(card.RANK, c.rank);
    EXPECT_EQ(card.ACTION, c.action);
    EXPECT_EQ(card.SCORE, c.score);
    EXPECT_EQ(sprite(card.imageC), c.centre);
    EXPECT_EQ(sprite(card.imageLT), c.corner);
    EXPECT_EQ(sprite(card.imageRB), c.corner);
    EXPECT_EQ(sprite(card.cue), c.cue);
    EXPECT_EQ(sprite(card.frame), "card/frame");
    const Constants& constants = Constants::of(*app);
    // Black has no suit tint, so the colour part is expected to be plain black. On suited cards
    // the centre symbol takes the tint as well.
    if (c.color == CARD_COLORS::COLOR_BLACK) {
        EXPECT_EQ(card.color->color(), kBlack);
    } else {
        EXPECT_EQ(card.color->color(), constants.tintOf(c.color));
        EXPECT_EQ(card.imageC->color(), constants.tintOf(c.color));
    }
}

// An index is suit * 13 + rank, so 36 is blue (2) with rank 10, and 50 is yellow (3) with rank 11.
// The index also forms the test name, which must be unique, so no index may appear twice. Both
// draw cards use a separate corner picture, while the others repeat the centre one.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeckFaceTest,
    ::testing::Values(FaceCase{0, CARD_COLORS::COLOR_RED, 0, ACTION_CARDS::None, 0, "card/0",
                               "card/0", "card/cue/red"},
                      FaceCase{18, CARD_COLORS::COLOR_GREEN, 5, ACTION_CARDS::None, 5, "card/5",
                               "card/5", "card/cue/green"},
                      FaceCase{35, CARD_COLORS::COLOR_BLUE, 9, ACTION_CARDS::None, 9, "card/9",
                               "card/9", "card/cue/blue"},
                      FaceCase{36, CARD_COLORS::COLOR_BLUE, 10, ACTION_CARDS::Skip, 20, "card/skip",
                               "card/skip", "card/cue/blue"},
                      FaceCase{50, CARD_COLORS::COLOR_YELLOW, 11, ACTION_CARDS::Reverse, 20,
                               "card/reverse", "card/reverse", "card/cue/yellow"},
                      FaceCase{51, CARD_COLORS::COLOR_YELLOW, 12, ACTION_CARDS::PluseTwo, 20,
                               "card/drawtwo", "card/drawtwo_corner", "card/cue/yellow"},
                      FaceCase{52, CARD_COLORS::COLOR_BLACK, 13, ACTION_CARDS::PlusFour, 50,
                               "card/drawfour", "card/drawfour_corner", "card/cue/wild"},
                      FaceCase{53, CARD_COLORS::COLOR_BLACK, 14, ACTION_CARDS::Wild, 50,
                               "card/wild", "card/wild", "card/cue/wild"}),
    [](const auto& caseInfo) { return "Index" + std::to_string(caseInfo.param.index); });

// With no scene fields set, the deck still ends up with a template of its own. That template stays
// hidden and outside mCards, while the cards must be active.
TEST_F(DeckTest, CardsLieFaceDownOnThePile) {
    deck.createCards();
    ASSERT_NE(deck.mRefCard, nullptr);
    EXPECT_FALSE(deck.mRefCard->activeSelf());
    for (const Card* card : deck.mCards) {
        const Node& node = card->node();
        EXPECT_NE(&node, deck.mRefCard);
        EXPECT_EQ(node.parent(), &cardMgr);
        EXPECT_TRUE(node.activeInHierarchy());
        EXPECT_EQ(node.scale(), (Vec2{1.0F, 1.0F}));
        EXPECT_EQ(node.rotation(), (Vec3{0.0F, 0.0F, -60.0F}));
        EXPECT_EQ(node.position(), (Vec2{0.0F, 0.0F}));
        EXPECT_TRUE(card->cardBack->activeSelf());
        EXPECT_FALSE(card->cardState->activeSelf());
        EXPECT_FALSE(card->mIsTappable);
    }
    // The top of the pile takes a tap.
    EXPECT_TRUE(app->input().tap(deck.mCards.back()->node()));
}

TEST_F(DeckTest, SecondCallAppendsWithoutEmptying) {
    deck.createCards();
    // Copies the pointers before the second call, so the checks can show that the old cards keep
    // their places and identity.
    const std::vector<Card*> first = deck.mCards;
    deck.createCards();
    // The event hands over the whole list, so the second run reports 108 and not just the 54 new
    // cards.
    EXPECT_EQ(raised, (std::vector<std::size_t>{54, 108}));
    ASSERT_EQ(deck.mCards.size(), 108U);
    for (std::size_t i = 0; i < 54; ++i) {
        EXPECT_EQ(deck.mCards[i], first[i]);
        EXPECT_NE(deck.mCards[54 + i], first[i]);
        EXPECT_EQ(deck.mCards[54 + i]->RANK, first[i]->RANK);
        EXPECT_EQ(deck.mCards[54 + i]->COLOR, first[i]->COLOR);
    }
}

// A template, parent node and symbols set before createCards take the place of the deck's own. The
// template's size carries over to the cards, but its 0.5 scale does not.
TEST_F(DeckTest, SceneTemplateRootAndSymbolsAreUsed) {
    Node& pile = app->sceneRoot().createChild("pile");
    pile.setPosition({-120.0F, 10.0F});
    Node& art = app->sceneRoot().createChild("art");
    Node& refCard = Card::buildTemplate(art, "refCard");
    refCard.setSize({80.0F, 117.0F});
    refCard.setScale(0.5F);
    refCard.setActive(false);
    deck.mRefCard = &refCard;
    deck.mCardRoot = &pile;
    deck.RANKS[3] = "alt/3";
    deck.mWildCard = "alt/wild";

    deck.createCards();
    // All cards go under the given pile. Nothing may appear under the deck's own node, not even a
    // template, and the art node keeps just the one it had.
    EXPECT_EQ(pile.childCount(), 54U);
    EXPECT_EQ(cardMgr.childCount(), 0U);
    EXPECT_EQ(art.childCount(), 1U);
    EXPECT_FALSE(refCard.activeSelf());
    const Card& redThree = *deck.mCards[3];
    EXPECT_EQ(redThree.node().size(), (Vec2{80.0F, 117.0F}));
    EXPECT_EQ(redThree.node().scale(), (Vec2{1.0F, 1.0F}));
    // Matches the pile's position, so a card sits at its parent's origin wherever the pile is
    // placed.
    EXPECT_EQ(redThree.node().worldPosition(), (Vec2{-120.0F, 10.0F}));
    EXPECT_EQ(sprite(redThree.imageC), "alt/3");
    EXPECT_EQ(sprite(deck.mCards[53]->imageLT), "alt/wild");
}

}  // namespace
}  // namespace kaz::testing
