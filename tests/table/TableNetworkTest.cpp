// The networked table: departures at each step of a turn, the departure messages, other
// players' profiles, the room invitation and its outcome, the dialogs of failed joins and
// lost connections, and a forced end that gives nothing to seats that left.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "TableFixture.h"
#include "platform/RichText.h"
#include "platform/Widgets.h"
#include "platform/mp/MultiplayerClient.h"
#include "platform/os/ShareSheet.h"
#include "session/RecordingClient.h"
#include "table/ChatComp.h"

namespace kaz {
namespace {

using testing::installRecordingClient;
using testing::RecordingClient;
using testing::roomOfPeople;
using testing::SentCall;
using testing::TableTest;
using L = TableLayout;

// A table seated from a connected room of `seats` members; this device is actor 1, so
// seat k holds actor k + 1.
class NetworkTableTest : public TableTest {
protected:
    std::vector<SentCall> sent;
    RecordingClient* client = nullptr;

    void seatRoom(std::int32_t seats) {
        installRecordingClient(*app, sent, client);
        Constants& constants = Constants::of(*app);
        constants.PLAY_LOCAL = false;
        constants.NUM_OF_PLAYERS = seats;
        ASSERT_TRUE(app->loadSceneNow(seats == 2 ? L::SCENE_2P : L::SCENE_4P));
        table = app->findObject(L::TABLE)->getComponent<GameScene>();
        app->advance(kFrame);
        ASSERT_NE(client, nullptr);
        client->room = roomOfPeople(seats, 1);
        table->updateJoinedPlayers(client->room);
        ASSERT_EQ(table->round.seats.size(), static_cast<std::size_t>(seats));
        session().mNumOfActivePlayers = seats;
        sent.clear();
    }

    // A member leaves a started game: the session lowers its count, then tells the table.
    void leave(std::int32_t actor) {
        --session().mNumOfActivePlayers;
        table->onPlayerDisconnected(actor);
    }

    [[nodiscard]] std::vector<std::string> methods() const {
        std::vector<std::string> names;
        for (const SentCall& call : sent) {
            names.push_back(call.method);
        }
        return names;
    }
    [[nodiscard]] std::string textOf(std::string_view name) const {
        Node* found = app->findObject(name);
        EXPECT_NE(found, nullptr) << name;
        const Text* label = found != nullptr ? found->getComponent<Text>() : nullptr;
        return label != nullptr ? label->text() : std::string("<no label>");
    }
    // A dialog counts as shown once its panel is active and its inner panel has grown.
    [[nodiscard]] bool dialogShown(Node* dialog) const {
        if (dialog == nullptr || !dialog->activeInHierarchy()) {
            return false;
        }
        const Node* inner = dialog->find(L::DIALOG_PANEL);
        return inner != nullptr && inner->scale().x > 0.99F;
    }
};

// --- Departures at the steps of a turn ------------------------------------------------

struct DepartureCase {
    const char* name;
    std::int32_t turnSeat;  // round.turn when the member leaves
    std::int32_t leaverSeat;
    ACTION_CARDS lastCard;
    bool dropComplete;  // this device's play has landed
    std::int32_t turnOverAcks;
    std::int32_t newCardAcks;
    bool master;
    const char* expectedCall;  // "" for none
    std::int32_t expectedArg;  // first argument of that call
};

class Departure : public NetworkTableTest, public ::testing::WithParamInterface<DepartureCase> {};

TEST_P(Departure, MarksTheSeatAndMovesTheTurnOnlyWhenItWaitsForTheLeaver) {
    const DepartureCase& c = GetParam();
    seatRoom(4);
    client->master = c.master;
    table->round.turn = c.turnSeat;
    table->round.lastAction = c.lastCard;
    table->round.color = CARD_COLORS::COLOR_BLACK;  // a wild card's colour not chosen
    table->round.ownMoveDone = c.dropComplete;
    session().mTurnOverAck = c.turnOverAcks;
    session().mNewCardAck = c.newCardAcks;

    leave(c.leaverSeat + 1);

    EXPECT_FALSE(seat(c.leaverSeat).mIsActive);
    EXPECT_EQ(table->getActivePlayersCount(), 3);
    EXPECT_FALSE(table->round.gameEnded);  // play goes on among three
    run(0.4);
    Node& mark = seatNode(L::PLAYER_LEFT, c.leaverSeat);
    EXPECT_TRUE(mark.activeSelf());
    EXPECT_FLOAT_EQ(mark.scale().x, 1.0F);
    EXPECT_FALSE(table->view.playerLeftDialog->activeSelf());
    for (std::int32_t other = 0; other < 4; ++other) {
        if (other != c.leaverSeat) {
            EXPECT_FALSE(seatNode(L::PLAYER_LEFT, other).activeSelf()) << other;
        }
    }
    const bool leaverHeldWild =
        c.turnSeat == c.leaverSeat &&
        (c.lastCard == ACTION_CARDS::Wild || c.lastCard == ACTION_CARDS::PlusFour);
    EXPECT_EQ(table->round.color,
              leaverHeldWild ? CARD_COLORS::COLOR_RED : CARD_COLORS::COLOR_BLACK);

    const std::string expected(c.expectedCall);
    if (expected.empty()) {
        EXPECT_TRUE(sent.empty()) << sent.front().method;
    } else {
        ASSERT_EQ(methods(), std::vector<std::string>{expected});
        ASSERT_FALSE(sent.front().args.empty());
        EXPECT_EQ(std::get<std::int32_t>(sent.front().args.front()), c.expectedArg);
    }
}

INSTANTIATE_TEST_SUITE_P(
    TurnSteps, Departure,
    ::testing::Values(
        // Another seat is to play and has not finished: nothing waits for the leaver.
        DepartureCase{"OtherSeatPlaying", 1, 2, ACTION_CARDS::None, false, 0, 0, true, "", 0},
        // The leaver was to choose a wild card's colour: red, and the master moves on
        // from the leaver (actor 3) to actor 4.
        DepartureCase{"LeaverChoosingWildColour", 2, 2, ACTION_CARDS::Wild, false, 0, 0, true,
                      "setNextPlayerTurn", 4},
        // After a draw four the seat that draws (actor 4) is skipped as well.
        DepartureCase{"LeaverChoosingAfterDrawFour", 2, 2, ACTION_CARDS::PlusFour, false, 0, 0,
                      true, "setNextPlayerTurn", 1},
        // Elsewhere than on the master the colour still turns red, and only the master
        // moves the turn.
        DepartureCase{"LeaverHoldingTurnNotMaster", 2, 2, ACTION_CARDS::Wild, false, 0, 0, false,
                      "", 0},
        // A plain card played by the leaver: the colour stays, the turn moves on.
        DepartureCase{"LeaverHoldingTurnPlainCard", 2, 2, ACTION_CARDS::None, false, 0, 0, true,
                      "setNextPlayerTurn", 4},
        // This device's own play has landed: the master is asked to move on...
        DepartureCase{"OwnPlayComplete", 0, 3, ACTION_CARDS::None, true, 1, 0, true,
                      "onAskMasterToSetTurn", 0},
        // ...unless the colour of its wild card is still to be chosen.
        DepartureCase{"OwnWildColourToChoose", 0, 3, ACTION_CARDS::Wild, true, 1, 0, true, "", 0},
        // The leaver was the last turn-over acknowledgement awaited (3 of 3 left).
        DepartureCase{"LastTurnOverAckAwaited", 1, 3, ACTION_CARDS::Skip, false, 3, 0, true,
                      "onAskMasterToSetTurn", static_cast<std::int32_t>(ACTION_CARDS::Skip)},
        // No turn-over acknowledgement yet: the new-card acknowledgements count.
        DepartureCase{"LastNewCardAckAwaited", 1, 3, ACTION_CARDS::None, false, 0, 3, true,
                      "onAskMasterToSetTurn", 0},
        // Acknowledgements still missing from players who are there.
        DepartureCase{"AcksStillMissing", 1, 3, ACTION_CARDS::None, false, 2, 0, true, "", 0}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(NetworkTableTest, TheLeaversSeatIsSkippedWhenTheTurnMovesOn) {
    seatRoom(4);
    table->round.turn = 1;
    leave(3);  // seat 2
    const Player* next = table->getNextPlayer(seat(1).mID, false);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->mSeatID, 3);
}

// --- Departures that end the game -------------------------------------------------------

TEST_F(NetworkTableTest, TheOnlyOpponentLeavingATwoSeatTableEndsTheGameAtOnce) {
    seatRoom(2);
    table->round.turn = 1;
    leave(2);
    EXPECT_TRUE(table->round.gameEnded);
    run(0.4);
    EXPECT_TRUE(dialogShown(table->view.playerLeftDialog));
    EXPECT_EQ(textOf(L::PLAYER_LEFT_MESSAGE), "Oops! Opponent has left the game!");
    EXPECT_TRUE(sent.empty());  // no turn is moved on
}

TEST_F(NetworkTableTest, TheLastOpponentLeavingEndsTheGameWithAllPlayersLeft) {
    for (const std::int32_t seats : {3, 4}) {
        SCOPED_TRACE(seats);
        seatRoom(seats);
        table->round.turn = 0;
        for (std::int32_t actor = 2; actor < seats; ++actor) {
            leave(actor);
            EXPECT_FALSE(table->round.gameEnded) << actor;
        }
        leave(seats);
        EXPECT_TRUE(table->round.gameEnded);
        run(0.4);
        EXPECT_TRUE(dialogShown(table->view.playerLeftDialog));
        EXPECT_EQ(textOf(L::PLAYER_LEFT_MESSAGE), "Oops! All players have left the game!!");
    }
}

TEST_F(NetworkTableTest, ADepartureAfterTheRoundEndedChangesNothing) {
    seatRoom(4);
    table->round.over = true;
    table->round.turn = 1;
    leave(2);
    EXPECT_TRUE(seat(1).mIsActive);
    EXPECT_FALSE(table->round.gameEnded);
    run(0.4);
    EXPECT_FALSE(seatNode(L::PLAYER_LEFT, 1).activeSelf());
    EXPECT_TRUE(sent.empty());
}

TEST_F(NetworkTableTest, FindNewPlayersLeavesTheRoomAndSearchesAgainAtATableOfTheSameSize) {
    for (const std::int32_t seats : {2, 4}) {
        SCOPED_TRACE(seats);
        seatRoom(seats);
        leave(2);
        if (seats == 4) {
            leave(3);
            leave(4);
        }
        run(0.4);
        ASSERT_TRUE(tap(node(L::PLAYER_LEFT_FIND)));
        run(0.4);
        EXPECT_EQ(app->sceneName(), seats == 2 ? L::SCENE_2P : L::SCENE_4P);
        GameScene* fresh = app->findObject(L::TABLE)->getComponent<GameScene>();
        ASSERT_NE(fresh, nullptr);
        EXPECT_FALSE(fresh->round.gameEnded);
        EXPECT_TRUE(fresh->round.seats.empty());  // waiting for a room again
        // The status pill says what it waits for.
        EXPECT_TRUE(fresh->view.notification->activeInHierarchy());
        EXPECT_EQ(fresh->view.notificationText->text(),
                  seats == 2 ? "Looking for another player..." : "Looking for other players...");
    }
}

TEST_F(NetworkTableTest, TheBackKeyClosesAnOpenChatBeforeItAsksToQuit) {
    seatRoom(4);  // an online game: the chat is there
    session().mGameStarted = true;
    ASSERT_TRUE(tap(node(TableLayout::CHAT_BUTTON)));
    pressBack();  // while the panel still slides in
    run(0.6);
    EXPECT_FALSE(table->view.chat->isOpen);
    EXPECT_FALSE(table->mIsShowingQuitDlg);
    EXPECT_FALSE(table->view.quitDialog->activeSelf());

    ASSERT_TRUE(tap(node(TableLayout::CHAT_BUTTON)));
    run(0.6);
    ASSERT_TRUE(table->view.chat->isOpen);
    pressBack();
    run(0.6);
    EXPECT_FALSE(table->view.chat->isOpen);
    EXPECT_FALSE(table->view.quitDialog->activeSelf());
    pressBack();  // nothing open any more: the question
    EXPECT_TRUE(table->mIsShowingQuitDlg);
    EXPECT_TRUE(table->view.quitDialog->activeSelf());
}

// --- Profiles -----------------------------------------------------------------------------

TEST_F(NetworkTableTest, AProfileWithoutALinkShowsTheSendersAvatarAndName) {
    seatRoom(4);
    table->updateProfileInfo(3, 7, "Mira", "");
    const Player& sender = seat(2);
    EXPECT_EQ(sender.mProfileTexture, "avatars/7");
    Node* avatar = table->view.profileImages[2]->find("Image");
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->getComponent<Image>()->sprite(), "avatars/7");
    EXPECT_EQ(sender.mName, "Mira");
    EXPECT_EQ(table->mPlayerNames[2], "Mira");
    EXPECT_EQ(Constants::of(*app).mNames[2], "Mira");
    EXPECT_EQ(table->view.profileNames[2]->text(), "Mira");
    EXPECT_TRUE(table->view.profileNames[2]->node().activeSelf());
    EXPECT_TRUE(logged("localPicID: 7 player.mID: 3"));
}

TEST_F(NetworkTableTest, AComputerGameAfterANetworkOneNamesItsSeatsAsComputers) {
    seatRoom(4);
    table->updateProfileInfo(3, 7, "Mira", "");
    ASSERT_EQ(seat(2).mName, "Mira");
    // The search found nobody else: the next table of this app falls back to computers.
    Constants::of(*app).PLAY_LOCAL = true;
    ASSERT_TRUE(app->loadSceneNow(L::SCENE_4P));
    table = app->findObject(L::TABLE)->getComponent<GameScene>();
    app->advance(kFrame);
    ASSERT_EQ(table->round.seats.size(), 4U);
    for (std::int32_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(seat(i).mIsRealSeat);
        EXPECT_EQ(seat(i).mName, Constants::COMPUTER_NAMES[static_cast<std::size_t>(i)]);
        EXPECT_EQ(table->view.profileNames[static_cast<std::size_t>(i)]->text(), seat(i).mName);
    }
}

TEST_F(NetworkTableTest, AProfileWithALinkOrNoAvatarNumberKeepsTheSeatsPicture) {
    struct Case {
        std::int32_t picture;
        const char* url;
    };
    for (const Case& c :
         {Case{-1, "https://pictures.example/u/42.png"}, Case{-1, ""}, Case{0, ""}, Case{13, ""}}) {
        SCOPED_TRACE(c.picture);
        seatRoom(4);
        const std::string before = seat(1).mProfileTexture;
        ASSERT_EQ(before, "avatars/2");  // the seat's default picture
        table->updateProfileInfo(2, c.picture, "Ode", c.url);
        EXPECT_EQ(seat(1).mProfileTexture, before);
        EXPECT_EQ(table->view.profileImages[1]->find("Image")->getComponent<Image>()->sprite(),
                  before);
        EXPECT_EQ(seat(1).mProfileUrl, c.url);
        EXPECT_EQ(seat(1).mName, "Ode");
    }
}

TEST_F(NetworkTableTest, AProfileNameIsShownAsItIsAndAnUnseatedSenderIsIgnored) {
    seatRoom(4);
    table->updateProfileInfo(4, 3, "<b>Ann</b>", "");
    EXPECT_EQ(seat(3).mName, "<b>Ann</b>");
    EXPECT_EQ(parseRichText(table->view.profileNames[3]->text()).front().runs.front().text,
              "<b>Ann</b>");
    // The seat names kept for later tables show it as it is too.
    table->updateProfileNames();
    EXPECT_EQ(parseRichText(table->view.profileNames[3]->text()).front().runs.front().text,
              "<b>Ann</b>");

    const auto names = table->mPlayerNames;
    table->updateProfileInfo(9, 3, "Ghost", "");
    EXPECT_EQ(table->mPlayerNames, names);
    for (const Player* player : table->round.seats) {
        EXPECT_NE(player->mName, "Ghost");
    }
}

// --- The private room's code and the invitation ----------------------------------------

class ShareTest : public NetworkTableTest {
protected:
    std::vector<ShareRequest> shared;
    void useShareSheet(ShareOutcome outcome) {
        shared.clear();
        app->global<ShareSheet>().handler = [this, outcome](const ShareRequest& request) {
            shared.push_back(request);
            return outcome;
        };
    }
};

TEST_F(ShareTest, TheCreatorSeesTheCodeAndClosingItSetsTheWaitingNotice) {
    for (const std::int32_t seats : {2, 4}) {
        SCOPED_TRACE(seats);
        seatRoom(seats);
        const char* waiting =
            seats == 2 ? "Waiting for other player..." : "Waiting for other players...";
        table->view.notificationText->setText("Creating private room...");
        table->onPrivateRoomCreated("QK7F3");
        EXPECT_EQ(table->mRoomCode, "QK7F3");
        run(0.4);
        EXPECT_TRUE(dialogShown(table->view.shareDialog));
        EXPECT_EQ(textOf(L::SHARE_CODE), "Room Code: QK7F3");
        EXPECT_EQ(table->view.notificationText->text(), waiting);  // created: no longer "Creating"
        ASSERT_TRUE(tap(node(L::SHARE_CLOSE)));
        run(0.4);
        EXPECT_FALSE(table->view.shareDialog->activeSelf());
        EXPECT_EQ(table->view.notificationText->text(), waiting);
    }
}

TEST_F(ShareTest, AFullRoomClosesTheCodeWithoutTouchingTheNotice) {
    seatRoom(4);
    table->onPrivateRoomCreated("AB12C");
    run(0.4);
    table->view.notificationText->setText("Starting");
    table->hidePrivateRoomShareDlgEx();
    run(0.4);
    EXPECT_FALSE(table->view.shareDialog->activeSelf());
    EXPECT_EQ(table->view.notificationText->text(), "Starting");
}

TEST_F(ShareTest, TheInvitationCarriesTheCodeAndTheStoreLink) {
    seatRoom(2);
    useShareSheet(ShareOutcome::Copied);
    table->onPrivateRoomCreated("QK7F3");
    run(0.4);
    ASSERT_TRUE(tap(node(L::SHARE_BUTTON)));
    ASSERT_EQ(shared.size(), 1U);
    EXPECT_EQ(shared[0].subject, "Invitation to play KAZ");
    EXPECT_EQ(shared[0].chooserTitle, "Share Room Code");
    EXPECT_EQ(shared[0].text,
              "I want to play KAZ with you!\n\nInstall \nAndroid App: "
              "https://play.google.com/store/apps/details?id=com.kaz.cardgame&hl=en\n\n"
              "After installation, tap on \"Play With Friends\" and select \"Join Room\" and "
              "enter the Room Code \"QK7F3\"\n\n\nEnjoy!");

    // The settings feed the text.
    table->appName = "Kaz Cards";
    table->packageName = "org.example.kaz";
    table->sharePrivateRoom();
    ASSERT_EQ(shared.size(), 2U);
    EXPECT_EQ(shared[1].subject, "Invitation to play Kaz Cards");
    EXPECT_NE(shared[1].text.find("I want to play Kaz Cards with you!"), std::string::npos);
    EXPECT_NE(shared[1].text.find("details?id=org.example.kaz&hl=en\n"), std::string::npos);
}

TEST_F(ShareTest, TheShareDialogSaysHowTheShareWent) {
    struct Case {
        ShareOutcome outcome;
        const char* status;
    };
    seatRoom(2);
    table->onPrivateRoomCreated("QK7F3");
    run(0.4);
    for (const Case& c : {Case{ShareOutcome::Copied, "Invitation copied to the clipboard"},
                          Case{ShareOutcome::Shared, "Invitation sent"},
                          Case{ShareOutcome::Failed, "Could not share the invitation"},
                          Case{ShareOutcome::Unavailable, "Could not share the invitation"}}) {
        useShareSheet(c.outcome);
        table->sharePrivateRoom();
        EXPECT_EQ(textOf(L::SHARE_STATUS), c.status);
    }
    // Without any share sheet installed nothing is claimed to have been shared.
    app->global<ShareSheet>().handler = nullptr;
    table->sharePrivateRoom();
    EXPECT_EQ(textOf(L::SHARE_STATUS), "Could not share the invitation");
}

// The join link: the browser build's page on the same server with the room's code; without
// a known page address neither the link nor its button shows.
TEST_F(ShareTest, TheJoinLinkShowsWithThePagesAddressAndItsButtonCopiesIt) {
    seatRoom(2);
    useShareSheet(ShareOutcome::Copied);
    app->global<MultiplayerService>().pageUrl = "http://10.0.0.5:7350/";
    table->onPrivateRoomCreated("QK7F3");
    run(0.4);
    EXPECT_EQ(textOf(L::SHARE_LINK), "http://10.0.0.5:7350/#join=QK7F3");
    ASSERT_TRUE(tap(node(L::SHARE_COPY_LINK)));
    ASSERT_EQ(shared.size(), 1U);
    EXPECT_EQ(shared[0].text, "http://10.0.0.5:7350/#join=QK7F3");
    EXPECT_EQ(textOf(L::SHARE_STATUS), "Link copied to the clipboard");
    table->hidePrivateRoomShareDlg();
    run(0.4);

    app->global<MultiplayerService>().pageUrl.clear();
    table->showPrivateRoomShareDlg();
    run(0.4);
    EXPECT_FALSE(node(L::SHARE_LINK).activeSelf());
    EXPECT_FALSE(node(L::SHARE_COPY_LINK).activeSelf());
}

// --- Failed joins, lost connections ---------------------------------------------------------

TEST_F(NetworkTableTest, AFailedJoinShowsItsDialogWhoseButtonLeadsHome) {
    seatRoom(2);
    table->onJoinPrivateRoomFalied();
    run(0.4);
    EXPECT_TRUE(dialogShown(table->view.joinFailedDialog));
    ASSERT_TRUE(tap(node(L::JOIN_FAILED_HOME)));
    run(0.1);
    EXPECT_EQ(app->sceneName(), "TitleScene");
}

TEST_F(NetworkTableTest, ALostConnectionEndsTheGameUnlessTheRoundIsOver) {
    seatRoom(4);
    table->round.over = true;
    table->onConnectionLost();
    run(0.4);
    EXPECT_FALSE(table->round.gameEnded);
    EXPECT_FALSE(table->view.connectionLostDialog->activeSelf());

    table->round.over = false;
    table->onConnectionLost();
    EXPECT_TRUE(table->round.gameEnded);
    run(0.4);
    EXPECT_TRUE(dialogShown(table->view.connectionLostDialog));
    ASSERT_TRUE(tap(node(L::CONNECTION_LOST_HOME)));
    run(0.1);
    EXPECT_EQ(app->sceneName(), "TitleScene");
}

// --- A forced end -------------------------------------------------------------------------

TEST_F(NetworkTableTest, AForcedEndGivesNeitherTheWinNorPointsToASeatThatLeft) {
    seatRoom(4);
    table->round.turn = 0;
    // Seat 3 (actor 4) left holding a single card; seat 1 holds the fewest of those still
    // there.
    ASSERT_GE(table->round.drawPile.size(), 12U);
    auto hands = [this](std::int32_t seatIndex, std::size_t count) {
        std::vector<Card*>& hand = table->round.seats[static_cast<std::size_t>(seatIndex)]->mCards;
        while (hand.size() < count) {
            hand.push_back(table->round.drawPile.back());
            table->round.drawPile.pop_back();
        }
    };
    hands(0, 5);
    hands(1, 2);
    hands(2, 4);
    hands(3, 1);
    leave(4);
    table->onForceEndGame();
    EXPECT_TRUE(table->round.gameEnded);
    EXPECT_TRUE(table->round.over);

    ASSERT_EQ(table->round.seats.size(), 4U);
    EXPECT_EQ(table->round.seats.front()->mID, 2);
    EXPECT_EQ(table->round.seats.back()->mID, 4);
    const Player* leaver = table->playerById(4);
    EXPECT_EQ(leaver->mTotalScore, 0);
    const Player* first = table->playerById(2);
    EXPECT_GT(first->mTotalScore, 0);
    EXPECT_EQ(table->getWinner(), nullptr);  // nobody emptied a hand

    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().method, "onGameResultRecvd");
    const auto& order = std::get<std::vector<std::int32_t>>(sent.back().args.front());
    EXPECT_EQ(order.front(), 2);
    EXPECT_EQ(order.back(), 4);

    // A round ends once: a second forced end adds nothing.
    const std::int32_t total = first->mTotalScore;
    table->onForceEndGame();
    EXPECT_EQ(first->mTotalScore, total);
}

TEST_F(NetworkTableTest, OnlyTheMasterEndsARoundByForce) {
    seatRoom(4);
    client->master = false;
    table->onForceEndGame();
    EXPECT_FALSE(table->round.gameEnded);
    EXPECT_FALSE(table->round.over);
    EXPECT_TRUE(sent.empty());
}

TEST_F(TableTest, ALocalGameEndsByForceWithoutTheLeaversWin) {
    startTable(3);
    seat(1).mIsActive = false;  // a computer seat made inactive
    setHand(1, "R1");
    setHand(0, "R2 R3 G4");
    setHand(2, "B5 B6");
    table->onForceEndGame();
    EXPECT_TRUE(table->round.over);
    EXPECT_EQ(table->round.seats.front()->mSeatID, 2);
    EXPECT_EQ(table->round.seats.back()->mSeatID, 1);
    EXPECT_EQ(
        table->round.seats.front()->mTotalScore,
        table->round.seats[1]->calculateCardScore() + table->round.seats[2]->calculateCardScore());
    EXPECT_EQ(table->round.seats.back()->mTotalScore, 0);
}

}  // namespace
}  // namespace kaz
