// The scene graph of both table scenes: every node a person's input or a tool needs is
// there under its listed name, hands are laid out along their seat's axis, the anchors
// shift as hands grow, and the colour layer follows the colour to match.
#include "TableFixture.h"
#include "platform/Widgets.h"

namespace kaz::testing {
namespace {

// The parameter is the number of seats, so both TEST_P bodies of this class run once with two
// seats and once with four.
class LayoutOfScene : public TableTest, public ::testing::WithParamInterface<int> {};

TEST_P(LayoutOfScene, ListsEveryNamedNodeOnce) {
    startTable(GetParam());
    using L = TableLayout;
    for (std::string_view name : {L::TABLE,
                                  L::CARD_MGR,
                                  L::CARD_ROOT,
                                  L::BACKGROUND,
                                  L::COLOR_LAYER,
                                  L::DRAW_PILE,
                                  L::DRAW_PILE_TAP,
                                  L::DRAW_HINT,
                                  L::DROP_TARGET,
                                  L::WILD_ANIM,
                                  L::COLOR_CHANGE_ANIM,
                                  L::CALL_BUTTON,
                                  L::CALL_HINT,
                                  L::MENU_BUTTON,
                                  L::CHAT_BUTTON,
                                  L::COLOR_PICKER,
                                  L::COLOR_BUTTON_RED,
                                  L::COLOR_BUTTON_GREEN,
                                  L::COLOR_BUTTON_BLUE,
                                  L::COLOR_BUTTON_YELLOW,
                                  L::MENU_DIALOG,
                                  L::MENU_QUIT,
                                  L::MENU_RESUME,
                                  L::QUIT_DIALOG,
                                  L::QUIT_YES,
                                  L::QUIT_NO,
                                  L::SCORE_BOARD,
                                  L::NOTIFICATION,
                                  L::NOTIFICATION_TEXT,
                                  L::RESULT_SCREEN,
                                  L::RESULT_CONTINUE}) {
        EXPECT_NE(app->findObject(name), nullptr) << name;
    }
    for (std::int32_t seatIndex = 0; seatIndex < 4; ++seatIndex) {
        for (std::string_view base :
             {L::HAND_ANCHOR, L::PROFILE, L::PROFILE_IMAGE, L::PROFILE_NAME, L::PROFILE_GLOW,
              L::TIMER, L::PASS_BUTTON, L::SKIP_BADGE, L::PLUS_BADGE, L::CALL_ANIM, L::CAUGHT_BADGE,
              L::SCORE, L::PLAYER_LEFT}) {
            EXPECT_NE(app->findObject(L::seatNode(base, seatIndex)), nullptr) << base << seatIndex;
        }
        EXPECT_EQ(table->view.handAnchors[static_cast<std::size_t>(seatIndex)],
                  &seatNode(L::HAND_ANCHOR, seatIndex));
    }
    for (const char* dialog : {"ColorPicker", "MenuDlg", "QuitDlg", "ScoreBoard"}) {
        EXPECT_NE(node(dialog).find("dlg"), nullptr) << dialog;
    }
    EXPECT_EQ(table->view.colorButtons[2], &node(L::colorButton(2)));
}

TEST_P(LayoutOfScene, KeepsTheHandsOnTheCanvasAlongTheirAxis) {
    const int seats = GetParam();
    startTable(seats);
    run(0.5);
    for (int i = 0; i < seats; ++i) {
        const auto& cards = hand(i);
        ASSERT_EQ(cards.size(), 7U);
        const Vec2 first = cards.front()->node().worldPosition();
        const Vec2 last = cards.back()->node().worldPosition();
        // Seats 1 and 3 run vertically at a table of more than two. With two seats the opponent is
        // also seat 1 but lies horizontally, hence the test on the seat count.
        const bool side = seats > 2 && (i == 1 || i == 3);
        const float gap = i == 0 ? 70.85F : 30.35F;
        // Seven cards have six gaps, so the person's hand spans 6 * 70.85 = 425.1 units and
        // another seat's 6 * 30.35 = 182.1. The difference is signed: x, or y at a side seat, must
        // grow from the front of the hand to its back.
        EXPECT_NEAR(side ? last.y - first.y : last.x - first.x, 6 * gap, 0.05F) << "seat " << i;
        for (const Card* card : cards) {
            const Vec2 at = card->node().worldPosition();
            // World positions are centred on the origin, so these limits describe a canvas of 1280
            // by 720. The node's position is tested, not the edges of the card.
            EXPECT_LE(std::abs(at.x), 640.0F) << "seat " << i;
            EXPECT_LE(std::abs(at.y), 360.0F) << "seat " << i;
        }
    }
    // The person's hand sits centred along the bottom.
    const float middle =
        (hand(0).front()->node().worldPosition().x + hand(0).back()->node().worldPosition().x) /
        2.0F;
    EXPECT_NEAR(middle, 0.0F, 1.0F);
}

TEST_P(LayoutOfScene, ShowsEachSeatsScoreWithItsWordAndInsideTheCanvas) {
    startTable(GetParam());
    for (Player* player : table->round.seats) {
        player->mTotalScore = 24;
    }
    table->showScores();
    for (const Player* player : table->round.seats) {
        const Text& score = *table->view.scores[static_cast<std::size_t>(player->mSeatID)];
        SCOPED_TRACE(player->mSeatID);
        ASSERT_TRUE(score.node().activeInHierarchy());
        EXPECT_EQ(score.text(), "Score: 24");
        // The line's height is about its size and a half; all of it on the canvas.
        const float y = score.node().worldPosition().y;
        EXPECT_GE(y - score.fontSize() * 0.75F, -360.0F);
        EXPECT_LE(y + score.fontSize() * 0.75F, 360.0F);
    }
}

INSTANTIATE_TEST_SUITE_P(Seats, LayoutOfScene, ::testing::Values(2, 4));

TEST_F(TableTest, AnAnchorShiftsFromTheEighthCardAndComesBack) {
    startTable(4);
    for (const int seatIndex : {0, 1}) {
        Node& anchor = *table->view.handAnchors[static_cast<std::size_t>(seatIndex)];
        const Vec2 start = table->view.handAnchorStarts[static_cast<std::size_t>(seatIndex)];
        const bool vertical = seatIndex == 1;
        auto along = [vertical](Vec2 v) { return vertical ? v.y : v.x; };
        table->onAddNewCard(seatIndex);
        run(0.35);
        EXPECT_NEAR(along(anchor.position()), along(start) - 0.05F, 1e-4F);
        table->onAddNewCard(seatIndex);
        table->onAddNewCard(seatIndex);
        run(0.35);
        EXPECT_NEAR(along(anchor.position()), along(start) - 0.15F, 1e-4F) << seatIndex;
        for (int k = 0; k < 3; ++k) {
            hand(seatIndex).pop_back();
        }
        table->shiftPlaceHolderCard(seatIndex);
        run(0.35);
        EXPECT_NEAR(along(anchor.position()), along(start), 1e-4F);
    }
}

TEST_F(TableTest, TheColourLayerFadesToTheColourOrToNothing) {
    startTable(4);
    const Constants& constants = Constants::of(*app);
    auto expectTint = [this](Color expected) {
        const Color tint = table->view.colorLayer->color();
        EXPECT_NEAR(tint.r, expected.r, 1e-5F);
        EXPECT_NEAR(tint.g, expected.g, 1e-5F);
        EXPECT_NEAR(tint.b, expected.b, 1e-5F);
        EXPECT_NEAR(tint.a, expected.a, 1e-5F);
    };
    table->updateBgColor(CARD_COLORS::COLOR_BLUE);
    run(0.55);
    expectTint(constants.COLOR_BLUE);
    table->updateBgColor(CARD_COLORS::COLOR_BLACK);
    run(0.55);
    expectTint(constants.COLOR_NONE);
}

}  // namespace
}  // namespace kaz::testing
