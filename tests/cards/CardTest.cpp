// The card record: its face parts, turning and dimming, taps, and copies.
#include <gtest/gtest.h>

#include "CardFixture.h"
#include "platform/Widgets.h"

namespace kaz::testing {
namespace {

// Exercises one card at a time, mostly built from the template under the fixture's table node: its
// child parts, its face-down and dimmed states, its tappable flag, and its taps and clones. Gtest
// builds a new fixture for each case, so no card or app state carries over between them. Taps go
// through the app's input and come back through the onCardTap event, which a lambda records.
std::vector<std::string> childNames(const Node& node) {
    std::vector<std::string> names;
    for (const auto& child : node.children()) {
        names.push_back(child->name());
    }
    return names;
}

// The name list is compared in child order, so adding, renaming or reordering a part in the
// template fails here.
TEST_F(CardTest, TemplateIsAFaceDownUntappableCardWithItsParts) {
    Node& node = Card::buildTemplate(table);
    Card& card = *node.getComponent<Card>();
    EXPECT_EQ(childNames(node),
              (std::vector<std::string>{"frame", "color", "cue", "imageC", "imageLT", "imageRB",
                                        "cardState", "cardBack"}));
    for (Node* part : {card.frame, card.color, card.cue, card.imageC, card.imageLT, card.imageRB,
                       card.cardState, card.cardBack}) {
        // Stops the case on a missing part, because the checks below dereference it.
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->parent(), &node);
        EXPECT_NE(part->getComponent<Image>(), nullptr) << part->name();
        EXPECT_FALSE(part->interactive()) << part->name();  // taps reach the card itself
    }
    EXPECT_EQ(node.size(), (Vec2{100.0F, 146.0F}));
    EXPECT_TRUE(node.interactive());
    EXPECT_TRUE(card.cardBack->activeSelf());
    EXPECT_FALSE(card.cardState->activeSelf());
    EXPECT_FALSE(card.mIsTappable);
}

TEST_F(CardTest, TurnDisableEnable) {
    Card& card = makeCard(CARD_COLORS::COLOR_RED, 4);
    card.turnUpCard(true);
    EXPECT_FALSE(card.cardBack->activeSelf());
    card.turnUpCard(false);
    EXPECT_TRUE(card.cardBack->activeSelf());

    card.enable();
    EXPECT_TRUE(card.mIsTappable);
    EXPECT_FALSE(card.cardState->activeSelf());
    card.disable();
    EXPECT_FALSE(card.mIsTappable);
    EXPECT_TRUE(card.cardState->activeSelf());
}

// A card added to a plain node has no parts, so turning and dimming must skip the null ones while
// the tappable flag still changes.
TEST_F(CardTest, PartsMayBeMissing) {
    Node& bare = table.createChild("bare");
    Card& card = bare.addComponent<Card>();
    EXPECT_EQ(card.cardBack, nullptr);
    card.turnUpCard(true);
    card.enable();
    EXPECT_TRUE(card.mIsTappable);
    card.disable();
    EXPECT_FALSE(card.mIsTappable);
}

TEST_F(CardTest, TapReachesTheTableOnlyWhileTappable) {
    Card& card = makeCard(CARD_COLORS::COLOR_BLUE, 7);
    card.turnUpCard(true);
    std::vector<Card*> tapped;
    Subscription sub = Card::onCardTap(*app).subscribe([&](Card& c) { tapped.push_back(&c); });

    // Another app's cards share nothing with these.
    auto other = App::headless(1);
    int otherTaps = 0;
    Subscription otherSub = Card::onCardTap(*other).subscribe([&](Card&) { ++otherTaps; });

    const auto tapAsAPerson = [&] {
        // The input reports a hit in both states, so mIsTappable alone decides whether the event
        // is raised.
        ASSERT_TRUE(app->input().tap(card.node()));
        app->runFrame();
    };
    tapAsAPerson();
    EXPECT_TRUE(tapped.empty());

    card.enable();
    tapAsAPerson();
    EXPECT_EQ(tapped, std::vector<Card*>{&card});

    card.disable();  // the overlay does not take the tap, the card ignores it
    tapAsAPerson();
    // Calling onTap directly goes past the input but must still respect the flag, so the count
    // stays at 1.
    card.onTap();
    EXPECT_EQ(tapped.size(), 1U);

    card.enable();
    card.onTap();
    EXPECT_EQ(tapped.size(), 2U);
    EXPECT_EQ(otherTaps, 0);
}

TEST_F(CardTest, CopyKeepsTheRecordAndFindsItsOwnParts) {
    Card& card = makeCard(CARD_COLORS::COLOR_YELLOW, 11);
    // A fresh card is not tappable, so enabling it first shows that the clone takes over the flag
    // rather than starting from the default.
    card.enable();
    Node& copyNode = card.node().cloneUnder(table);
    Card& copy = *copyNode.getComponent<Card>();
    EXPECT_EQ(copy.COLOR, CARD_COLORS::COLOR_YELLOW);
    EXPECT_EQ(copy.RANK, 11);
    EXPECT_EQ(copy.ACTION, ACTION_CARDS::Reverse);
    EXPECT_EQ(copy.SCORE, 20);
    EXPECT_TRUE(copy.mIsTappable);
    // The clone's part pointers must lead to its own children. If they still led to the
    // original's, turning the copy would flip the wrong card.
    EXPECT_EQ(copy.cardBack->parent(), &copyNode);
    EXPECT_EQ(copy.imageRB->parent(), &copyNode);

    copy.turnUpCard(true);
    EXPECT_FALSE(copy.cardBack->activeSelf());
    EXPECT_TRUE(card.cardBack->activeSelf());
}

}  // namespace
}  // namespace kaz::testing
