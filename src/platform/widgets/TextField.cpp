#include "platform/widgets/TextField.h"

#include <algorithm>
#include <string>

#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"

namespace kaz {

namespace {

constexpr Color kPlaceholderColor{0.6F, 0.6F, 0.65F, 1.0F};
// The width of a character as a share of the font size, to place the caret after the text
// without font metrics (the fonts are proportional; this is their average).
constexpr float kCharWidthShare = 0.62F;
constexpr float kPadding = 12.0F;

// UTF-8 continuation bytes have the form 10xxxxxx. Of the two bytes C3 A9 (é), A9 masks to 0x80
// and matches, while C3 masks to 0xC0 and does not.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

std::size_t countCodePoints(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) {
        if (!isContinuationByte(c)) {
            ++count;
        }
    }
    return count;
}

// The byte length of the code point that starts at `at`.
std::size_t codePointLength(const std::string& text, std::size_t at) {
    // Starting one past `at` makes the result at least 1, even on a stray continuation byte, so
    // the loop in insert() always advances.
    std::size_t end = at + 1;
    while (end < text.size() && isContinuationByte(text[end])) {
        ++end;
    }
    return end - at;
}

}  // namespace

TextField::TextField(Node& node) : Component(node) {
    node.setInteractive(true);
}

TextField& TextField::build(Node& parent, std::string name, Vec2 size, float fontSize) {
    Node& node = parent.createChild(std::move(name));
    node.setSize(size);
    TextField& field = node.addComponent<TextField>();
    Node& textNode = node.createChild("Text");
    // Leaves the padding free on both sides: a 300 wide field gives 276, whose left edge at -138
    // is where refresh() starts counting the caret's place.
    textNode.setSize({size.x - 2.0F * kPadding, size.y});
    Text& text = textNode.addComponent<Text>();
    text.setFontSize(fontSize);
    text.setAlign(Text::Align::Left);
    Node& caret = node.createChild("Caret");
    caret.setSize({kCaretWidth, fontSize * 1.1F});
    caret.addComponent<Image>("pixel");
    caret.setActive(false);
    field.mTextPart = &text;
    field.mCaret = &caret;
    field.refresh();
    return field;
}

void TextField::setText(const std::string& text) {
    mText.clear();
    // Going through insert() applies the limit and drops control characters, as for typing.
    insert(text);
    refresh();
}

void TextField::setPlaceholder(std::string placeholder) {
    mPlaceholder = std::move(placeholder);
    refresh();
}

void TextField::setTextColor(Color color) {
    mTextColor = color;
    if (mCaret != nullptr) {
        mCaret->setColor(color);
    }
    refresh();
}

void TextField::setCharacterLimit(std::size_t limit) {
    mCharacterLimit = limit;
    // Without this test a limit of 0, meaning none, would erase the whole text.
    if (limit != 0) {
        while (countCodePoints(mText) > limit) {
            removeLast();
        }
    }
    refresh();
}

std::size_t TextField::length() const {
    return countCodePoints(mText);
}

void TextField::focus() {
    if (mFocused || !isLive()) {
        return;
    }
    mFocused = true;
    mBlink = 0.0F;
    // A press on any other node ends the editing, as a tap outside a phone's field does.
    mPressElsewhere = app().input().onPointerTarget.subscribe([this](Node* target) {
        if (target != &node()) {
            endEdit();
        }
    });
    refresh();
    app().input().onTextEditing.raise(true);
}

void TextField::endEdit() {
    if (!mFocused) {
        return;
    }
    mFocused = false;
    mPressElsewhere.reset();
    refresh();
    app().input().onTextEditing.raise(false);
    // A copy: a handler may change the text.
    const std::string text = mText;
    onEndEdit.raise(text);
}

bool TextField::caretVisible() const {
    return mFocused && mBlink < kCaretBlinkSeconds;
}

void TextField::onTap() {
    focus();
}

void TextField::update(float dt) {
    if (!mFocused) {
        return;
    }
    const Input& input = app().input();
    // Typed text and backspaces, in the order they came.
    bool changed = false;
    const std::string& typed = input.typedText();
    for (std::size_t at = 0; at < typed.size();) {
        const std::size_t next = std::min(typed.find(Input::BACKSPACE, at), typed.size());
        changed = insert(typed.substr(at, next - at)) || changed;
        if (next < typed.size()) {
            changed = removeLast() || changed;
        }
        at = next + 1;
    }
    mBlink += dt;
    if (mBlink >= 2.0F * kCaretBlinkSeconds) {
        mBlink = 0.0F;
    }
    if (changed) {
        mBlink = 0.0F;  // the caret shows at once after a keystroke
    }
    refresh();
    if (changed) {
        const std::string text = mText;
        onValueChanged.raise(text);
    }
    if (input.wasPressed(Key::Enter)) {
        endEdit();
    }
}

void TextField::onDisable() {
    // Leaving the screen ends the editing as leaving the field does.
    endEdit();
}

bool TextField::insert(const std::string& typed) {
    bool changed = false;
    std::size_t count = countCodePoints(mText);
    for (std::size_t at = 0; at < typed.size();) {
        const std::size_t length = codePointLength(typed, at);
        const auto first = static_cast<unsigned char>(typed[at]);
        const bool control = first < 0x20U || first == 0x7FU;
        // Refused characters are skipped, not fatal to the rest: with a limit of 3 and "ab"
        // present, typing "c", a newline and "d" gives "abc".
        if (!control && !isContinuationByte(typed[at]) &&
            (mCharacterLimit == 0 || count < mCharacterLimit)) {
            mText.append(typed, at, length);
            ++count;
            changed = true;
        }
        at += length;
    }
    return changed;
}

bool TextField::removeLast() {
    if (mText.empty()) {
        return false;
    }
    std::size_t at = mText.size() - 1;
    // Steps back to the byte that starts the last code point: "aé" has 3 bytes, `at` goes from 2
    // to 1, and the erase leaves "a".
    while (at > 0 && isContinuationByte(mText[at])) {
        --at;
    }
    mText.erase(at);
    return true;
}

void TextField::refresh() {
    if (mTextPart != nullptr) {
        const bool empty = mText.empty();
        mTextPart->setText(empty && !mFocused ? mPlaceholder : mText);
        mTextPart->node().setColor(empty && !mFocused ? kPlaceholderColor : mTextColor);
    }
    if (mCaret != nullptr) {
        mCaret->setActive(caretVisible());
        const float fontSize = mTextPart != nullptr ? mTextPart->fontSize() : 28.0F;
        const float left = -node().size().x / 2.0F + kPadding;
        // Ten characters at size 28 count as 173.6 wide; in a 300 wide field the caret then stands
        // at -138 + 173.6 + 3 = 38.6.
        const float width = static_cast<float>(length()) * fontSize * kCharWidthShare;
        mCaret->setPosition({left + width + kCaretWidth, 0.0F});
    }
}

}  // namespace kaz
