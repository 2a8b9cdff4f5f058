// A one-line text input. A tap focuses it; while focused it takes the text typed during
// each frame (`Input::typedText`), Backspace removes the last character, and Enter, a
// press anywhere else or hiding the field ends the editing and raises `onEndEdit` with
// the text. A character
// limit (0: none) caps the length; characters are UTF-8 code points, and control
// characters are not taken. Setting the text from code raises nothing.
//
// `TextField::build(parent, name, size)` makes the node with its children: "Text" (the
// content, or the placeholder in grey while empty) and "Caret", which blinks after the
// text while focused.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Component.h"
#include "platform/Event.h"
#include "platform/Math.h"

namespace kaz {

class Text;

class TextField : public Component {
public:
    static constexpr float kCaretBlinkSeconds = 0.5F;  // half a blink period
    static constexpr float kCaretWidth = 3.0F;

    explicit TextField(Node& node);

    static TextField& build(Node& parent, std::string name, Vec2 size, float fontSize = 28.0F);

    [[nodiscard]] const std::string& text() const { return mText; }
    // Replaces the text (cut to the limit); raises no event.
    void setText(const std::string& text);
    void setPlaceholder(std::string placeholder);
    // The colour of typed text (the placeholder is a fixed grey) and of the caret.
    void setTextColor(Color color);
    [[nodiscard]] std::size_t characterLimit() const { return mCharacterLimit; }
    void setCharacterLimit(std::size_t limit);
    [[nodiscard]] std::size_t length() const;  // in characters

    [[nodiscard]] bool isFocused() const { return mFocused; }
    void focus();
    // Ends the editing as Enter does (raising onEndEdit); nothing when not focused.
    void endEdit();

    // The caret's visibility, for tests and the renderer (the child "Caret" follows it).
    [[nodiscard]] bool caretVisible() const;

    Event<const std::string&> onValueChanged;  // after each edit by typing
    Event<const std::string&> onEndEdit;

    void onTap() override;

    Text* mTextPart = nullptr;  // the child "Text"
    Node* mCaret = nullptr;     // the child "Caret"

protected:
    void update(float dt) override;
    void onDisable() override;

private:
    void refresh();
    bool insert(const std::string& typed);
    bool removeLast();

    std::string mText;
    std::string mPlaceholder;
    std::size_t mCharacterLimit = 0;
    bool mFocused = false;
    float mBlink = 0.0F;
    Subscription mPressElsewhere;
    Color mTextColor = kWhite;
};

}  // namespace kaz
