// The end of a round and what follows: the finishing order, scores, the result screen,
// continue, the back key, the menu and the quit dialog.
#include "TableFixture.h"
#include "data/ResultScreen.h"
#include "platform/Widgets.h"
#include "table/Match.h"
#include "table/TableDigest.h"

namespace kaz::testing {
namespace {

// Plays rounds to their last card and checks the finishing order, the scores and the ways out of
// the scene. The shared helper builds a table one seat larger than its list of hands, lays G4 open
// and gives seat 0 the turn, so that a tap on G7 empties that hand. Tests that need another start
// set the hands themselves. The turn is restarted after the hands and the open card are set, and
// simulated time must run before the end of a round or a closed dialog can be read.
class RoundTest : public TableTest {
protected:
    // Seat 0 holds one playable card; the others hold hands of the given sizes.
    void lastCard(const std::string& mine, const std::vector<std::string>& others) {
        startTable(static_cast<int>(others.size()) + 1);
        setHand(0, mine);
        for (std::size_t i = 0; i < others.size(); ++i) {
            setHand(static_cast<std::int32_t>(i) + 1, others[i]);
        }
        setOpenCard("G4");
        restartTurn(0);
    }
};

TEST_F(RoundTest, TheLastCardEndsTheRoundInFinishingOrderAndScoresTheOthersHands) {
    lastCard("G7", {"R1 R2 R3", "B5", "Y10 Y6"});
    ASSERT_TRUE(tapCard("G7"));
    run(0.35);
    EXPECT_FALSE(table->round.over);
    run(1.0);
    ASSERT_TRUE(table->round.over);
    std::vector<std::int32_t> order;
    for (const Player* player : table->round.seats) {
        order.push_back(player->mSeatID);
    }
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 2, 3, 1}));
    EXPECT_EQ(table->round.seats.front()->mTotalScore, 1 + 2 + 3 + 5 + 20 + 6);
    Text& score = *table->view.scores[0];
    EXPECT_EQ(score.text(), "Score: 37");
    EXPECT_TRUE(score.node().activeSelf());
    EXPECT_FALSE(table->view.scores[1]->node().activeSelf());
    ResultScreen& result = *table->view.resultScreen;
    ASSERT_TRUE(result.node().activeSelf());
    ASSERT_EQ(result.mPlayers.size(), 4U);
    EXPECT_EQ(result.mPlayers[0].mSeatID, 0);
    EXPECT_EQ(result.mPlayers[3].mSeatID, 1);
    EXPECT_TRUE(result.mIsPlayerWinner);
    for (Node* glow : table->view.profileGlows) {
        EXPECT_FALSE(glow->activeSelf());
    }
}

// In a match the round's points go to the match's standing too, and the table digest
// carries it: two tables apart only in their standing have digests that say so.
TEST_F(RoundTest, AMatchRoundScoresIntoTheStandingThatTheDigestCarries) {
    lastCard("G7", {"R1 R2 R3", "B5", "Y10 Y6"});
    table->round.match = Match(200);
    const TableDigest before = digestOf(table->round);
    EXPECT_EQ(before.matchTarget, 200);
    EXPECT_TRUE(before.standing.empty());  // nobody seated in the match yet
    ASSERT_TRUE(tapCard("G7"));
    ASSERT_TRUE(runUntil([this] { return table->round.over; }, 5.0));
    const Match& match = *table->round.match;
    const Player& winner = *table->round.seats.front();
    EXPECT_EQ(match.roundsPlayed(), 1);
    EXPECT_EQ(match.totalOf(winner.mID), winner.mTotalScore);
    EXPECT_EQ(match.nearest(), winner.mID);
    EXPECT_FALSE(match.over());  // 37 of 200
    // The result screen shows the standing and who is nearest.
    const Text* line = table->view.resultScreen->mStanding;
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->node().activeSelf());
    EXPECT_EQ(line->text().rfind("Match to 200: " + winner.mName + " 37", 0), 0U) << line->text();
    EXPECT_NE(line->text().find(winner.mName + " is nearest"), std::string::npos) << line->text();
    const TableDigest after = digestOf(table->round);
    ASSERT_EQ(after.standing.size(), 4U);
    EXPECT_NE(after.text().find(" to 200 standing["), std::string::npos) << after.text();

    RoundState other = table->round;
    other.match->addRound({{table->round.seats[1]->mID, 0}, {winner.mID, 10}});
    const std::optional<std::string> difference = firstDifference(after, digestOf(other));
    ASSERT_TRUE(difference.has_value());
    EXPECT_NE(difference->find("match total"), std::string::npos) << *difference;
    EXPECT_EQ(firstDifference(after, digestOf(table->round)), std::nullopt);
}

// A single round has no standing: its digest is the round's alone, its screen shows none.
TEST_F(RoundTest, ASingleRoundShowsAndDigestsNoStanding) {
    lastCard("G7", {"R1 R2 R3"});
    ASSERT_TRUE(tapCard("G7"));
    ASSERT_TRUE(runUntil([this] { return table->round.over; }, 5.0));
    const TableDigest digest = digestOf(table->round);
    EXPECT_EQ(digest.matchTarget, 0);
    EXPECT_TRUE(digest.standing.empty());
    EXPECT_EQ(digest.text().find("standing"), std::string::npos);
    EXPECT_FALSE(table->view.resultScreen->mStanding->node().activeSelf());
}

TEST_F(RoundTest, AComputerWinningPutsThePersonInTheirPlace) {
    startTable(2);
    setHand(0, "R1 R2 R3");
    setHand(1, "G7");
    setOpenCard("G4");
    restartTurn(1);
    ASSERT_TRUE(runUntil([this] { return table->round.over; }, 5.0));
    EXPECT_EQ(table->round.seats.front()->mSeatID, 1);
    EXPECT_FALSE(table->view.resultScreen->mIsPlayerWinner);
    EXPECT_EQ(table->round.seats.front()->mTotalScore, 6);
    EXPECT_EQ(table->view.scores[1]->text(), "Score: 6");
}

TEST_F(RoundTest, ContinueInALocalGameReturnsToTheTitle) {
    lastCard("G7", {"R1 R2"});
    ASSERT_TRUE(tapCard("G7"));
    run(1.5);
    ASSERT_TRUE(tap(node(TableLayout::RESULT_CONTINUE)));
    app->advance(kFrame);
    EXPECT_EQ(app->sceneName(), "TitleScene");
}

TEST_F(RoundTest, TheQuitDialogOpensOverTheResultScreen) {
    lastCard("G7", {"R1 R2"});
    ASSERT_TRUE(tapCard("G7"));
    run(1.5);
    ASSERT_TRUE(table->view.resultScreen->node().activeSelf());
    pressBack();
    run(0.35);
    ASSERT_TRUE(tap(node(TableLayout::QUIT_YES)));
    app->advance(kFrame);
    EXPECT_EQ(app->sceneName(), "TitleScene");
}

TEST_F(RoundTest, TheBackKeyOpensTheQuitDialogAndASecondPressClosesIt) {
    startTable(4);
    pressBack();
    EXPECT_TRUE(table->mIsShowingQuitDlg);
    EXPECT_TRUE(table->view.quitDialog->activeSelf());
    run(0.35);
    EXPECT_FLOAT_EQ(table->view.quitDialog->find("dlg")->scale().x, 1.0F);
    pressBack();
    EXPECT_FALSE(table->mIsShowingQuitDlg);
    run(0.35);
    EXPECT_FALSE(table->view.quitDialog->activeSelf());
}

TEST_F(RoundTest, QuitDialogNoKeepsPlayingYesLeavesForTheTitle) {
    startTable(4);
    pressBack();
    run(0.35);
    ASSERT_TRUE(tap(node(TableLayout::QUIT_NO)));
    EXPECT_FALSE(table->mIsShowingQuitDlg);
    run(0.35);
    EXPECT_FALSE(table->view.quitDialog->activeSelf());
    EXPECT_EQ(app->sceneName(), "GameScene");

    ASSERT_TRUE(tap(node(TableLayout::MENU_BUTTON)));
    EXPECT_TRUE(table->view.menuDialog->activeSelf());
    run(0.45);
    ASSERT_TRUE(tap(node(TableLayout::MENU_QUIT)));
    EXPECT_TRUE(table->mIsShowingQuitDlg);
    run(0.45);
    EXPECT_FALSE(table->view.menuDialog->activeSelf());
    ASSERT_TRUE(tap(node(TableLayout::QUIT_YES)));
    app->advance(kFrame);
    EXPECT_EQ(app->sceneName(), "TitleScene");
}

TEST_F(RoundTest, TheDialogsTakeTheTapsMeantForTheTable) {
    startTable(4);
    setHand(0, "G7 R1 B2");
    setOpenCard("G4");
    restartTurn(0);
    pressBack();
    run(0.35);
    EXPECT_FALSE(app->input().tap(*table->view.drawPileTap));
    EXPECT_FALSE(app->input().tap(findIn(hand(0), parseCard("G7"))->node()));
}

TEST_F(RoundTest, TotalsOutliveTheReseatingOfANewRound) {
    lastCard("G7", {"R1 R2"});
    ASSERT_TRUE(tapCard("G7"));
    run(1.5);
    ASSERT_EQ(table->playerById(1)->mTotalScore, 3);
    table->resetForNewGame();
    run(0.3);
    EXPECT_EQ(table->round.drawPile.size(), 54U);
    session().createGameWithDummyPlayers();
    EXPECT_FALSE(table->mIsResetForNewGame);
    EXPECT_EQ(table->playerById(1)->mTotalScore, 3);
    EXPECT_EQ(table->view.scores[0]->text(), "Score: 3");
    ASSERT_TRUE(runUntil([this] { return table->round.turn == 0; }, 5.0));
    EXPECT_EQ(hand(0).size(), 7U);
    EXPECT_TRUE(invariantsHold());
}

}  // namespace
}  // namespace kaz::testing
