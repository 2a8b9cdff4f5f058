// The visual parts a node can carry for the renderer: a picture (with tint from its node
// and an optional radial fill) and a text. Without a window they are plain data that tests
// read; pictures are named resources ("avatars/3", "card/skip").
#pragma once

#include <string>
#include <utility>

#include "platform/Component.h"

namespace kaz {

class Image : public Component {
public:
    enum class Fill { None, Radial360 };

    explicit Image(Node& node, std::string sprite = {});

    [[nodiscard]] const std::string& sprite() const { return mSprite; }
    void setSprite(std::string sprite) { mSprite = std::move(sprite); }
    [[nodiscard]] Fill fill() const { return mFill; }
    void setFill(Fill fill) { mFill = fill; }
    // The shown share of a radial fill, 0..1 (clamped).
    [[nodiscard]] float fillAmount() const { return mFillAmount; }
    void setFillAmount(float amount);

    [[nodiscard]] std::unique_ptr<Component> cloneTo(Node& target) const override;

private:
    std::string mSprite;
    Fill mFill = Fill::None;
    float mFillAmount = 1.0F;
};

class Text : public Component {
public:
    enum class Align { Left, Center, Right };

    explicit Text(Node& node, std::string text = {});

    [[nodiscard]] const std::string& text() const { return mText; }
    void setText(std::string text) { mText = std::move(text); }
    [[nodiscard]] float fontSize() const { return mFontSize; }
    void setFontSize(float size) { mFontSize = size; }
    [[nodiscard]] bool bold() const { return mBold; }
    void setBold(bool bold) { mBold = bold; }
    [[nodiscard]] Align align() const { return mAlign; }
    void setAlign(Align align) { mAlign = align; }

    [[nodiscard]] std::unique_ptr<Component> cloneTo(Node& target) const override;

private:
    std::string mText;
    float mFontSize = 24.0F;
    bool mBold = false;
    Align mAlign = Align::Center;
};

}  // namespace kaz
