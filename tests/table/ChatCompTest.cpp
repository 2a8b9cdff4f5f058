// The table's chat: own lines go into the log right-aligned without a name and out to the
// room with the local name; received lines count up on the badge while the panel is
// closed; the panel's state follows its slides; text from players shows as typed; lines
// and names are cut to what the room accepts; the chat control works once a game runs and
// the table closes the panel at the end of a round.
#include <variant>

#include "data/PreferenceManager.h"
#include "frontend/SoundManager.h"
#include "platform/RichText.h"
#include "platform/Widgets.h"
#include "platform/audio/Audio.h"
#include "platform/widgets/ScrollView.h"
#include "platform/widgets/TextField.h"
#include "session/RecordingClient.h"
#include "table/ChatComp.h"
#include "table/ChatLayout.h"
#include "table/TableFixture.h"

namespace kaz::testing {
namespace {

// The shown text of a log line: its runs joined.
std::string shownText(const RichLine& line) {
    std::string text;
    for (const RichRun& run : line.runs) {
        text += run.text;
    }
    return text;
}

// A table in a room of four with the local player as actor 3, seated, so that the chat
// knows its name and sends through a recording client.
class ChatTest : public TableTest {
protected:
    std::vector<SentCall> sent;
    RecordingClient* client = nullptr;
    ChatComp* chat = nullptr;

    void SetUp() override {
        TableTest::SetUp();
        installRecordingClient(*app, sent, client);
        PreferenceManager::setPlayerName(*app, "Kate");
        Constants::of(*app).PLAY_LOCAL = false;
        Constants::of(*app).NUM_OF_PLAYERS = 4;
        ASSERT_TRUE(app->loadSceneNow(TableLayout::SCENE_4P));
        table = app->findObject(TableLayout::TABLE)->getComponent<GameScene>();
        app->advance(kFrame);
        ASSERT_NE(client, nullptr);
        client->room = roomOfPeople(4, 3);
        table->updateJoinedPlayers(client->room);
        chat = table->view.chat;
        ASSERT_NE(chat, nullptr);
        sent.clear();
    }

    TextField& input() const { return *chat->mChatInput; }
    [[nodiscard]] std::vector<RichLine> log() const {
        return parseRichText(chat->mChatArea->text());
    }
    [[nodiscard]] RichLine lastLine() const {
        const auto lines = log();
        return lines.empty() ? RichLine{} : lines.back();
    }
    void openPanel() {
        chat->open();
        run(ChatComp::SLIDE_TIME + 0.05);
        ASSERT_TRUE(chat->isOpen);
    }
    void submit(const std::string& text) {
        input().setText(text);
        chat->onChatSubmit();
    }
    // A received line as the session formats it.
    static std::string received(const std::string& name, const std::string& message) {
        return ChatComp::othersLine(name, message);
    }
};

TEST_F(ChatTest, AnEmptyInputSendsNothingAndChangesNothing) {
    const std::string before = chat->mChatArea->text();
    submit("");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(chat->mChatArea->text(), before);
    EXPECT_FALSE(chat->mTicker->activeSelf());
}

TEST_F(ChatTest, AnOwnLineIsRightAlignedInBlueWithoutANameAndGoesToTheOthers) {
    submit("hello there");
    const RichLine line = lastLine();
    EXPECT_EQ(line.align, RichLine::Align::Right);
    ASSERT_EQ(line.runs.size(), 1U);
    EXPECT_EQ(line.runs[0], (RichRun{"hello there", 0x85e6f2U, false}));

    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].method, "onReceivedChatMessge");
    EXPECT_EQ(sent[0].target, CallTarget::Others);
    ASSERT_EQ(sent[0].args.size(), 3U);
    EXPECT_EQ(std::get<std::string>(sent[0].args[0]), "Kate");
    EXPECT_EQ(std::get<std::string>(sent[0].args[1]), "hello there");
    EXPECT_EQ(std::get<std::int32_t>(sent[0].args[2]), 3);

    EXPECT_EQ(input().text(), "");
    EXPECT_TRUE(input().isFocused());
    EXPECT_FLOAT_EQ(chat->mScorllRect->verticalNormalizedPosition(), 0.0F);  // newest line
}

TEST_F(ChatTest, TypedMarkupShowsAsTypedAndGoesOutUnchanged) {
    for (const char* typed : {"<b>x</b>", "<#ff0000>red", "a<lt>b", "<", "<<b>>", "</align>x"}) {
        sent.clear();
        submit(typed);
        const RichLine line = lastLine();
        EXPECT_EQ(line.align, RichLine::Align::Right) << typed;
        ASSERT_EQ(line.runs.size(), 1U) << typed;
        EXPECT_EQ(line.runs[0], (RichRun{typed, 0x85e6f2U, false})) << typed;
        ASSERT_EQ(sent.size(), 1U);
        EXPECT_EQ(std::get<std::string>(sent[0].args[1]), typed);
    }
}

TEST_F(ChatTest, EnterInTheFieldSendsAndAPressElsewhereDoesNot) {
    openPanel();
    ASSERT_TRUE(tap(input().node()));
    ASSERT_TRUE(input().isFocused());
    app->input().text("gg");
    app->advance(kFrame);
    ASSERT_TRUE(tap(*chat->mChatRoot));  // ends the editing without sending
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(input().text(), "gg");

    ASSERT_TRUE(tap(input().node()));
    app->input().keyDown(Key::Enter);
    app->advance(kFrame);
    app->input().keyUp(Key::Enter);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(std::get<std::string>(sent[0].args[1]), "gg");
    EXPECT_EQ(input().text(), "");
    EXPECT_TRUE(input().isFocused());  // ready for the next line

    input().setText("wp");
    ASSERT_TRUE(tap(node(ChatLayout::SEND)));
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(std::get<std::string>(sent[1].args[1]), "wp");
    EXPECT_EQ(shownText(lastLine()), "wp");
}

TEST_F(ChatTest, LinesReceivedWhileClosedCountOnTheBadgeUntilThePanelOpens) {
    for (const char* message : {"one", "two", "three"}) {
        chat->onOthersChat(received("Noel", message));
    }
    EXPECT_EQ(chat->mUnReadMsg, 3);
    EXPECT_TRUE(chat->mTicker->activeSelf());
    EXPECT_EQ(chat->mMsgCounterText->text(), "3");
    const RichLine line = lastLine();
    EXPECT_EQ(line.align, RichLine::Align::Left);
    ASSERT_EQ(line.runs.size(), 2U);
    EXPECT_EQ(line.runs[0], (RichRun{"Noel", 0xf1ff6fU, true}));
    EXPECT_EQ(line.runs[1], (RichRun{": three", 0xf1ff6fU, false}));

    chat->open();
    EXPECT_EQ(chat->mUnReadMsg, 0);
    EXPECT_FALSE(chat->mTicker->activeSelf());
    run(0.35);
    ASSERT_TRUE(chat->isOpen);
    chat->onOthersChat(received("Noel", "four"));
    EXPECT_EQ(chat->mUnReadMsg, 0);  // read as it arrives
    EXPECT_FALSE(chat->mTicker->activeSelf());
    EXPECT_EQ(shownText(lastLine()), "Noel: four");
}

TEST_F(ChatTest, MarkupInAReceivedNameOrLineStaysLiteral) {
    chat->onOthersChat(received("<#ff0000>Eve</b>", "<b>hi</b> </color><align=right>"));
    const RichLine line = lastLine();
    EXPECT_EQ(line.align, RichLine::Align::Left);
    ASSERT_EQ(line.runs.size(), 2U);
    EXPECT_EQ(line.runs[0], (RichRun{"<#ff0000>Eve</b>", 0xf1ff6fU, true}));
    EXPECT_EQ(line.runs[1], (RichRun{": <b>hi</b> </color><align=right>", 0xf1ff6fU, false}));
    submit("mine");  // the next line keeps its own look
    EXPECT_EQ(lastLine().align, RichLine::Align::Right);
    EXPECT_EQ(lastLine().runs.at(0), (RichRun{"mine", 0x85e6f2U, false}));
}

TEST_F(ChatTest, ThePanelStateChangesOnlyWhenASlideEnds) {
    const float closedX = chat->mChatRoot->position().x;
    EXPECT_FLOAT_EQ(chat->mChatInitX, closedX);
    EXPECT_FALSE(chat->isOpen);
    chat->toggleChat();
    EXPECT_TRUE(chat->mChatOpenedImage->activeSelf());
    EXPECT_FALSE(chat->mChatClosedImage->activeSelf());
    run(0.25);
    EXPECT_FALSE(chat->isOpen);
    run(0.1);
    EXPECT_TRUE(chat->isOpen);
    EXPECT_FLOAT_EQ(chat->mChatRoot->position().x, chat->mChatInTarget->position().x);

    chat->toggleChat();
    EXPECT_TRUE(chat->mChatClosedImage->activeSelf());
    EXPECT_FALSE(chat->mChatOpenedImage->activeSelf());
    run(0.25);
    EXPECT_TRUE(chat->isOpen);
    run(0.1);
    EXPECT_FALSE(chat->isOpen);
    EXPECT_FLOAT_EQ(chat->mChatRoot->position().x, closedX);
}

TEST_F(ChatTest, ClosingDuringTheOpeningSlideEndsClosed) {
    chat->open();
    run(0.1);
    chat->close();
    run(0.5);
    EXPECT_FALSE(chat->isOpen);
    EXPECT_FLOAT_EQ(chat->mChatRoot->position().x, chat->mChatInitX);
}

TEST_F(ChatTest, TheBadgeSettlesBackAfterPunchesThatOverlap) {
    chat->onOthersChat(received("Noel", "a"));
    run(0.1);
    chat->onOthersChat(received("Noel", "b"));
    run(0.6);
    EXPECT_FLOAT_EQ(chat->mTicker->scale().x, 1.0F);
    EXPECT_FLOAT_EQ(chat->mTicker->scale().y, 1.0F);
}

TEST_F(ChatTest, LinesAndNamesAreCutToWhatTheRoomAccepts) {
    const std::string longName(60, 'n');
    chat->mName = longName;
    // 199 letters and a two-byte letter: 201 bytes, cut before the split character.
    submit(std::string(199, 'a') + "\xC3\xA9");
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(std::get<std::string>(sent[0].args[0]), longName.substr(0, ChatComp::MAX_NAME_BYTES));
    EXPECT_EQ(std::get<std::string>(sent[0].args[1]), std::string(199, 'a'));

    // The field itself takes no more than the limit.
    openPanel();
    ASSERT_TRUE(tap(input().node()));
    app->input().text(std::string(250, 'b'));
    app->advance(kFrame);
    EXPECT_EQ(input().text(), std::string(ChatComp::MAX_LINE_BYTES, 'b'));
}

// A name with control characters (a login's profile may bring a tab or a line break) went
// out as it was, so every receiver dropped the line while this device showed it as sent.
TEST_F(ChatTest, ANameWithControlCharactersStillSendsTheLineInAFormTheOthersTake) {
    chat->mName = "Ka\tte\nO\x7f";
    submit("hello");
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(std::get<std::string>(sent[0].args[0]), "Ka te O ");
    const RemoteCall received{sent[0].method, sent[0].args, 3};
    EXPECT_TRUE(argsFit(*findMessage(received.method), received.args));
}

TEST(ChatCap, CutsOnACharacterBoundary) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string cut;
    };
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    const Case cases[] = {
        {"abc", 5, "abc"},
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"a" + euro, 3, "a"},
        {"a" + euro, 4, "a" + euro},
        {euro + euro, 5, euro},
        {euro, 2, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChatComp::capBytes(c.text, c.limit), c.cut) << c.text << " / " << c.limit;
    }
}

TEST_F(ChatTest, ArrivingLinesPlayTheTapSoundOnlyWhileClosed) {
    SoundManager& sound = SoundManager::addTo(app->persistentRoot());
    chat->mSoundMgr = &sound;
    const auto taps = [this] {
        int count = 0;
        for (const auto& start : AudioService::of(*app).silent()->starts()) {
            count += start.clip == "sfx/tap" ? 1 : 0;
        }
        return count;
    };
    const int before = taps();
    chat->onOthersChat(received("Noel", "a"));
    EXPECT_EQ(taps(), before + 1);
    chat->open();
    run(0.35);
    chat->onOthersChat(received("Noel", "b"));
    EXPECT_EQ(taps(), before + 1);
}

TEST_F(TableTest, TheChatControlOpensThePanelOnceAComputerGameRuns) {
    Constants& constants = Constants::of(*app);
    constants.PLAY_LOCAL = false;  // a random match that falls back to computer players
    constants.NUM_OF_PLAYERS = 4;
    ASSERT_TRUE(app->loadSceneNow(TableLayout::SCENE_4P));
    table = app->findObject(TableLayout::TABLE)->getComponent<GameScene>();
    ASSERT_TRUE(runUntil([this] { return table->round.turn == 0; }, 10.0));
    ChatComp& chat = *table->view.chat;
    EXPECT_EQ(chat.mName, PreferenceManager::playerName(*app));
    ASSERT_TRUE(tap(*table->view.chatButton));
    run(0.35);
    EXPECT_TRUE(chat.isOpen);
    chat.mChatInput->setText("anyone?");
    chat.onChatSubmit();  // no room: the line stays in the own log
    EXPECT_EQ(shownText(parseRichText(chat.mChatArea->text()).back()), "anyone?");
}

TEST_F(ChatTest, TheControlDoesNothingBeforeTheGameStarts) {
    ASSERT_FALSE(session().mGameStarted);
    ASSERT_FALSE(table->mIsFakeAIGameStarted);
    table->view.chatButton->setActive(true);
    ASSERT_TRUE(tap(*table->view.chatButton));
    run(0.35);
    EXPECT_FALSE(chat->isOpen);
    EXPECT_TRUE(chat->mChatClosedImage->activeSelf());
}

TEST_F(ChatTest, TheRoundsEndClosesThePanelAndTheNextRoundShowsTheControl) {
    for (const bool decidingDevice : {true, false}) {
        chat->open();
        run(0.35);
        ASSERT_TRUE(chat->isOpen);
        table->mIsResetForNewGame = false;
        if (decidingDevice) {
            table->onGameOver();
        } else {
            table->showResult({3, 4, 1, 2});
        }
        EXPECT_FALSE(table->view.chatButton->activeSelf());
        run(0.35);
        EXPECT_FALSE(chat->isOpen) << decidingDevice;
        table->resetForNewGame();
        EXPECT_TRUE(table->view.chatButton->activeSelf());
        EXPECT_TRUE(chat->mChatClosedImage->activeSelf());
        run(0.5);
    }
}

}  // namespace
}  // namespace kaz::testing
