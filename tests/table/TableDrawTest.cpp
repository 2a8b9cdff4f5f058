// Drawing from the pile: whether the turn goes on, the turn passing after a draw that
// leaves nothing to play, recycling at 10 cards, and a draw when both piles are empty.
#include "TableFixture.h"
#include "platform/Widgets.h"
#include "table/TableSprites.h"

namespace kaz::testing {
namespace {

class DrawTest : public TableTest {
protected:
    void stack(int seats, const std::string& mine, const std::string& open,
               const std::string& draws) {
        startTable(seats);
        setHand(0, mine);
        setOpenCard(open);
        setDrawOrder(draws);
        restartTurn(0);
    }
};

// The texts shown in a subtree, the node's own first.
void shownTexts(const Node& node, std::vector<std::string>& out) {
    if (!node.activeSelf()) {
        return;
    }
    if (const Text* text = node.getComponent<Text>()) {
        out.push_back(text->text());
    }
    for (std::size_t i = 0; i < node.childCount(); ++i) {
        shownTexts(node.child(i), out);
    }
}

TEST_F(DrawTest, TheDrawHintShowsItsWordsOnceThroughItsPicture) {
    stack(4, "R1 B2", "G4", "Y9");
    run(0.05);
    ASSERT_TRUE(table->view.drawHint->activeInHierarchy());
    // The hint's art paints the arrow and the words; a label over it drew them twice.
    EXPECT_EQ(table->view.drawHint->getComponent<Image>()->sprite(), TableSprites::DRAW_HINT);
    std::vector<std::string> texts;
    shownTexts(*table->view.drawHint, texts);
    EXPECT_TRUE(texts.empty()) << texts.front();
}

TEST_F(DrawTest, DrawingWhileHoldingAPlayableCardKeepsTheTurn) {
    stack(4, "G7 R1", "G4", "G9");
    ASSERT_TRUE(tap(*table->view.drawPileTap));
    EXPECT_FALSE(table->view.drawPileTap->interactive());  // one draw per turn
    EXPECT_EQ(describe(hand(0)), "R1 G7 G9");
    run(0.85);
    EXPECT_EQ(describe(tappable()), "G7 G9");
    EXPECT_EQ(table->round.turn, 0);
    ASSERT_TRUE(tapCard("G7"));
    run(0.35);
    EXPECT_EQ(table->round.turn, 1);
    EXPECT_EQ(hand(0).size(), 2U);  // no catch: the draw came before the call was offered
}

TEST_F(DrawTest, ADrawThatLeavesNothingToPlayPassesTheTurn) {
    stack(4, "R1 B2", "G4", "Y9");
    EXPECT_TRUE(tappable().empty());
    run(0.05);
    EXPECT_TRUE(table->view.drawHint->activeSelf());
    ASSERT_TRUE(tap(*table->view.drawPileTap));
    EXPECT_FALSE(table->view.drawHint->activeSelf());
    run(0.75);
    EXPECT_EQ(table->round.turn, 0);
    run(0.1);
    EXPECT_TRUE(table->round.ownMoveDone);
    EXPECT_FALSE(table->view.timers[0]->coolingDown);
    EXPECT_EQ(table->round.turn, 1);
    EXPECT_EQ(hand(0).size(), 3U);
}

TEST_F(DrawTest, PlayingALitCardDuringTheDrawEndsTheTurnOnce) {
    stack(4, "G7 R1", "G4", "Y9");
    const std::uint64_t turns = table->round.turnSerial;
    ASSERT_TRUE(tap(*table->view.drawPileTap));
    ASSERT_TRUE(tapCard("G7"));
    run(1.0);
    // The card ended the turn; the draw's decision does not pass it a second time.
    EXPECT_EQ(table->round.turn, 1);
    EXPECT_EQ(table->round.turnSerial, turns + 1);
}

TEST_F(DrawTest, ElevenCardsDoNotRecycleTenDo) {
    stack(4, "R1 B2", "G4", "Y9");
    thinPileTo(11);
    const std::size_t discards = table->round.discards.size();
    ASSERT_GT(discards, 2U);
    ASSERT_TRUE(tap(*table->view.drawPileTap));
    EXPECT_EQ(table->round.drawPile.size(), 10U);
    EXPECT_EQ(describe(hand(0).back()), "Y9");
    run(0.5);  // a recycle would have left the two newest discards by now
    EXPECT_GE(table->round.discards.size(), discards);
}

TEST_F(DrawTest, RecyclingKeepsTheTwoNewestDiscardsAndPutsTheRestUnderThePile) {
    stack(4, "R1 B2", "G4", "Y9");
    thinPileTo(10);
    std::vector<Card*> discards = table->round.discards;
    std::vector<Card*> former = table->round.drawPile;
    ASSERT_GT(discards.size(), 2U);
    ASSERT_TRUE(tap(*table->view.drawPileTap));
    // The draw recycled at once: all but the two newest discards are in the pile already.
    EXPECT_EQ(table->round.drawPile.size(), former.size() - 1 + discards.size() - 2);
    EXPECT_EQ(describe(hand(0).back()), "Y9");  // still the last card before recycling
    run(0.5);
    ASSERT_EQ(table->round.discards.size(), 2U);
    EXPECT_EQ(table->round.discards[0], discards[discards.size() - 2]);
    EXPECT_EQ(table->round.discards[1], discards.back());
    // The pile begins with the older discards, newest first, then the former pile less
    // the drawn card.
    std::vector<Card*> expected(discards.rbegin() + 2, discards.rend());
    expected.insert(expected.end(), former.begin(), former.end() - 1);
    EXPECT_EQ(describe(table->round.drawPile), describe(expected));
    EXPECT_TRUE(invariantsHold());
}

TEST_F(DrawTest, ADrawWithBothPilesEmptyTakesNothingAndPassesTheTurn) {
    stack(2, "R1 B2", "G4", "Y9");
    // Every card but the open one and the one below it goes into the computer's hand.
    Card* open = table->round.discards.back();
    table->round.discards.pop_back();
    while (table->round.discards.size() > 1) {
        hand(1).push_back(table->round.discards.back());
        table->round.discards.pop_back();
    }
    if (table->round.discards.empty()) {
        table->round.discards.push_back(table->round.drawPile.back());
        table->round.drawPile.pop_back();
    }
    table->round.discards.push_back(open);
    while (!table->round.drawPile.empty()) {
        hand(1).push_back(table->round.drawPile.back());
        table->round.drawPile.pop_back();
    }
    syncNodes();
    ASSERT_TRUE(invariantsHold());
    ASSERT_TRUE(tap(*table->view.drawPileTap));
    EXPECT_EQ(hand(0).size(), 2U);
    run(0.85);
    EXPECT_EQ(table->round.turn, 1);
    EXPECT_TRUE(invariantsHold());
    // The computer finds nothing to draw either, and the play goes on.
    run(5.0);
    EXPECT_TRUE(invariantsHold());
}

}  // namespace
}  // namespace kaz::testing
