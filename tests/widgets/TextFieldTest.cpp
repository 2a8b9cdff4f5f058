#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/widgets/TextField.h"

namespace kaz {
namespace {

struct Field : ::testing::Test {
    void SetUp() override {
        app = App::headless(1);
        app->logger().setSink(nullptr);
        field = &TextField::build(app->sceneRoot(), "Name", {300.0F, 60.0F});
        field->setPlaceholder("Type here");
        field->onEndEdit.add([this](const std::string& text) { ended.push_back(text); });
        Node& other = app->sceneRoot().createChild("Elsewhere");
        other.setPosition({0.0F, 200.0F});
        other.setSize({100.0F, 100.0F});
        // Made interactive and set apart from the field, so that a tap on it is a press elsewhere.
        other.setInteractive(true);
        elsewhere = &other;
    }

    // A failed ASSERT leaves only this helper; the test that called it goes on.
    void focusByTap() {
        ASSERT_TRUE(app->input().tap(field->node()));
        app->runFrame();
        ASSERT_TRUE(field->isFocused());
    }
    void type(const std::string& text) {
        app->input().text(text);
        app->runFrame();
    }
    // Down and up both come before the one frame, so the field has to notice a key that is already
    // let go.
    void key(Key pressed) {
        app->input().keyDown(pressed);
        app->input().keyUp(pressed);
        app->runFrame();
    }
    // Reads the label on screen, which can be the placeholder, while text() gives what the field
    // holds.
    [[nodiscard]] std::string shown() const { return field->mTextPart->text(); }

    std::vector<std::string> ended;  // before the app: a field that goes ends its editing
    std::unique_ptr<App> app;
    TextField* field = nullptr;
    Node* elsewhere = nullptr;
};

TEST_F(Field, TypingGoesInOnlyWhileFocused) {
    type("ignored");
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(shown(), "Type here");  // the placeholder while empty and idle
    focusByTap();
    EXPECT_EQ(shown(), "");
    type("Ka");
    type("te");
    EXPECT_EQ(field->text(), "Kate");
    EXPECT_EQ(shown(), "Kate");
}

TEST_F(Field, BackspaceRemovesWholeCharacters) {
    focusByTap();
    type("Zo\xC3\xAB");  // "Zoë": the last character takes two bytes
    // Counts characters, not the four bytes.
    EXPECT_EQ(field->length(), 3U);
    key(Key::Backspace);
    EXPECT_EQ(field->text(), "Zo");
    key(Key::Backspace);
    key(Key::Backspace);
    key(Key::Backspace);  // on an empty field: nothing
    EXPECT_EQ(field->text(), "");
}

// An on-screen keyboard, or a fast typist, can land several presses in one frame: each
// counts, in the order it came.
TEST_F(Field, ABurstOfKeysInOneFrameEditsInItsOrder) {
    focusByTap();
    type("GUEST");
    for (int i = 0; i < 3; ++i) {
        app->input().keyDown(Key::Backspace);
        app->input().keyUp(Key::Backspace);
    }
    app->input().text("An");
    app->input().keyDown(Key::Backspace);
    app->input().text("n");
    app->runFrame();
    EXPECT_EQ(field->text(), "GUAn");
}

TEST_F(Field, TheLimitCapsTypedAndSetText) {
    field->setCharacterLimit(5);
    focusByTap();
    // The literal is split because a hex escape takes in every hex digit that follows: \xAC with
    // CDEF right behind it would be one oversized number.
    type(
        "AB\xE2\x82\xAC"
        "CDEFG");  // "AB€CDEFG": five characters fit
    EXPECT_EQ(field->text(),
              "AB\xE2\x82\xAC"
              "CD");
    EXPECT_EQ(field->length(), 5U);
    type("H");
    EXPECT_EQ(field->length(), 5U);
    field->setText("123456789");
    EXPECT_EQ(field->text(), "12345");
    // Lowering the limit also cuts the text that is already in the field.
    field->setCharacterLimit(3);
    EXPECT_EQ(field->text(), "123");
}

TEST_F(Field, ControlCharactersAreNotTaken) {
    focusByTap();
    type("a\tb\nc\x7F");
    EXPECT_EQ(field->text(), "abc");
}

TEST_F(Field, EnterEndsTheEditingWithTheText) {
    focusByTap();
    type("Noel");
    key(Key::Enter);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ended, std::vector<std::string>{"Noel"});
    type("more");
    EXPECT_EQ(field->text(), "Noel");
}

TEST_F(Field, APressElsewhereEndsTheEditingButOneOnTheFieldDoesNot) {
    focusByTap();
    type("Cody");
    ASSERT_TRUE(app->input().tap(field->node()));
    app->runFrame();
    EXPECT_TRUE(field->isFocused());
    ASSERT_TRUE(app->input().tap(*elsewhere));
    app->runFrame();
    EXPECT_FALSE(field->isFocused());
    // A single entry, so the tap on the field itself reported nothing.
    EXPECT_EQ(ended, std::vector<std::string>{"Cody"});
}

TEST_F(Field, TheCaretBlinksAfterTheTextWhileFocused) {
    EXPECT_FALSE(field->mCaret->activeSelf());
    focusByTap();
    EXPECT_TRUE(field->caretVisible());
    EXPECT_TRUE(field->mCaret->activeSelf());
    const float emptyX = field->mCaret->position().x;
    type("abc");
    EXPECT_GT(field->mCaret->position().x, emptyX);
    // The extra 0.05 s keeps both checks off the moment of change: the first falls just after one
    // blink interval, the second just after two.
    app->advance(TextField::kCaretBlinkSeconds + 0.05);
    EXPECT_FALSE(field->mCaret->activeSelf());
    app->advance(TextField::kCaretBlinkSeconds);
    EXPECT_TRUE(field->mCaret->activeSelf());
    key(Key::Enter);
    EXPECT_FALSE(field->mCaret->activeSelf());
}

TEST_F(Field, HidingTheFieldEndsTheEditing) {
    focusByTap();
    type("Darcy");
    // No frame is run after this, so the editing has to end within the call itself.
    field->node().setActive(false);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ended, std::vector<std::string>{"Darcy"});
}

}  // namespace
}  // namespace kaz
