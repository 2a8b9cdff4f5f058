/*
 * Builds the picture and text components and copies them, with their settings and enabled state,
 * onto another node.
 */
#include "platform/Widgets.h"

#include <algorithm>

namespace kaz {

Image::Image(Node& node, std::string sprite) : Component(node), mSprite(std::move(sprite)) {}

void Image::setFillAmount(float amount) {
    mFillAmount = std::clamp(amount, 0.0F, 1.0F);
}

std::unique_ptr<Component> Image::cloneTo(Node& target) const {
    auto copy = std::make_unique<Image>(target, mSprite);
    // Settings are copied one by one: a member added to the class needs a line here, or clones get
    // its default.
    copy->mFill = mFill;
    copy->mFillAmount = mFillAmount;
    copy->setEnabled(enabled());
    return copy;
}

Text::Text(Node& node, std::string text) : Component(node), mText(std::move(text)) {}

std::unique_ptr<Component> Text::cloneTo(Node& target) const {
    auto copy = std::make_unique<Text>(target, mText);
    copy->mFontSize = mFontSize;
    copy->mBold = mBold;
    copy->mAlign = mAlign;
    copy->setEnabled(enabled());
    return copy;
}

}  // namespace kaz
