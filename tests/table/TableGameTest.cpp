// Whole seeded local games, seat 0 played through taps by a small player of our own:
// after every frame each of the 54 cards is in exactly one of the draw pile, a hand or
// the discard pile, and the turn is -1 or a valid seat; every game reaches its result.
#include "TableFixture.h"
#include "platform/Widgets.h"

namespace kaz::testing {
namespace {

struct GameCase {
    int seats;
    std::uint64_t seed;
};

class WholeGame : public TableTest, public ::testing::WithParamInterface<GameCase> {
protected:
    // One decision of the person at seat 0, as taps; false when there was nothing to do.
    bool act() {
        if (table->round.choosingColor) {
            return tap(*table->view.colorButtons[static_cast<std::size_t>(app->random().below(4))]);
        }
        if (table->round.turn != 0) {
            return false;
        }
        if (table->view.callButton->activeInHierarchy()) {
            return tap(*table->view.callButton);
        }
        for (Card* card : hand(0)) {
            if (card->mIsTappable) {
                return tap(card->node());
            }
        }
        if (table->view.drawPileTap->interactive()) {
            return tap(*table->view.drawPileTap);
        }
        return false;
    }
};

TEST_P(WholeGame, KeepsEveryCardInOnePlaceUntilTheResult) {
    startTable(GetParam().seats, GetParam().seed);
    Node& continueButton = node(TableLayout::RESULT_CONTINUE);
    int frames = 0;
    while (!continueButton.activeInHierarchy() && app->time() < 900.0) {
        if (!act()) {
            app->advance(kFrame);
        }
        ++frames;
        ASSERT_TRUE(invariantsHold()) << "frame " << frames;
    }
    ASSERT_TRUE(table->round.over);
    ASSERT_NE(table->getWinner(), nullptr);
    EXPECT_TRUE(table->round.seats.front()->mCards.empty());
    for (std::size_t i = 1; i < table->round.seats.size(); ++i) {
        EXPECT_LE(table->round.seats[i - 1]->mCards.size(), table->round.seats[i]->mCards.size());
    }
    tap(continueButton);
    app->advance(kFrame);
    EXPECT_EQ(app->sceneName(), "TitleScene");
}

INSTANTIATE_TEST_SUITE_P(Seeds, WholeGame,
                         ::testing::Values(GameCase{2, 1}, GameCase{2, 2}, GameCase{3, 3},
                                           GameCase{3, 4}, GameCase{4, 5}, GameCase{4, 6}));

}  // namespace
}  // namespace kaz::testing
