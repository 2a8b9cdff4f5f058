// The title in front of the real table scenes: each play mode reaches its table, and an
// online mode without a multiplayer service goes on as the session decides.
#include "frontend/TitleFixture.h"
#include "platform/Node.h"
#include "platform/mp/MultiplayerClient.h"
#include "table/GameScene.h"
#include "table/TableLayout.h"

namespace kaz {
namespace {

struct TitleToTable : TitleFixture {
    void SetUp() override {
        TitleFixture::SetUp();
        registerTableScenes(*app);  // replaces the stand-ins
        returningPlayer();
        startTitle();
    }

    GameScene* table() {
        Node* node = app->findObject(TableLayout::TABLE);
        return node != nullptr ? node->getComponent<GameScene>() : nullptr;
    }
    std::size_t cardsOfSeat(std::size_t seat) {
        GameScene* game = table();
        return game != nullptr && seat < game->round.seats.size()
                   ? game->round.seats[seat]->mCards.size()
                   : 0U;
    }
};

TEST_F(TitleToTable, LocalPlayDealsFourSeatsWithThePlayersProfile) {
    tap(L::PLAY_BUTTON);
    tap(L::PLAY_LOCAL);
    app->advance(8.0);
    ASSERT_EQ(app->sceneName(), "GameScene");
    ASSERT_NE(table(), nullptr);
    ASSERT_EQ(table()->round.seats.size(), 4U);
    for (std::size_t seat = 0; seat < 4; ++seat) {
        EXPECT_GE(cardsOfSeat(seat), 7U) << "seat " << seat;
    }
    EXPECT_EQ(table()->round.seats[0]->mName, "Ann");
}

TEST_F(TitleToTable, ARandomMatchWithoutAServiceBecomesAComputerGameAtItsSeats) {
    tap(L::PLAY_BUTTON);
    tap(L::PLAY_ONLINE);
    tap("Players2");
    tap(L::PLAYERS_PLAY);
    app->advance(8.0);
    ASSERT_EQ(app->sceneName(), "GameScene_2P");
    EXPECT_TRUE(flags().PLAY_LOCAL);  // the session's fallback
    ASSERT_NE(table(), nullptr);
    ASSERT_EQ(table()->round.seats.size(), 2U);
    EXPECT_GE(cardsOfSeat(0), 7U);
    EXPECT_GE(cardsOfSeat(1), 7U);
}

TEST_F(TitleToTable, AJoinedPrivateRoomWithoutAServiceSaysTheConnectionIsLostAndTheQuitLeadsHome) {
    tap(L::PLAY_BUTTON);
    tap(L::PLAY_FRIENDS);
    tap(L::JOIN_ROOM);
    type("QK7F3");
    tap(L::JOIN_CONFIRM);
    app->advance(3.0);
    ASSERT_EQ(app->sceneName(), "GameScene");
    EXPECT_FALSE(flags().PLAY_LOCAL);
    EXPECT_EQ(cardsOfSeat(0), 0U);  // nobody to play with: no deal
    ASSERT_NE(table(), nullptr);
    EXPECT_TRUE(table()->view.connectionLostDialog->activeSelf());
    EXPECT_TRUE(table()->round.gameEnded);
    // The table's way back is its menu and quit dialog.
    tap(TableLayout::MENU_BUTTON);
    tap(TableLayout::MENU_QUIT);
    tap(TableLayout::QUIT_YES);
    app->advance(0.5);
    EXPECT_EQ(app->sceneName(), "TitleScene");
    EXPECT_TRUE(shows(L::TITLE_LAYOUT));
    EXPECT_FALSE(flags().PLAY_WITH_FRIENDS);
}

TEST_F(TitleToTable, AServerNotReachedIsSaidOnTheTitleLineAfterTheFallBack) {
    MultiplayerService& service = app->global<MultiplayerService>();
    service.description = "Server: this computer (127.0.0.1:7777)";
    startTitle();
    ASSERT_EQ(text(L::SERVER_LINE), service.description);
    tap(L::PLAY_BUTTON);
    tap(L::PLAY_ONLINE);
    tap(L::PLAYERS_PLAY);
    app->advance(4.0);
    ASSERT_TRUE(flags().PLAY_LOCAL);  // the computers instead
    tap(TableLayout::MENU_BUTTON);
    tap(TableLayout::MENU_QUIT);
    tap(TableLayout::QUIT_YES);
    app->advance(0.5);
    ASSERT_EQ(app->sceneName(), "TitleScene");
    EXPECT_EQ(text(L::SERVER_LINE),
              "Server: this computer (127.0.0.1:7777) - not reached at the last try");
}

}  // namespace
}  // namespace kaz
