/*
 * Makes a node tappable and shows its state by sprite or tint. showPressed and setInteractable
 * save the node's resting look before they change it, and applyTint works from that saved color,
 * so repeated changes do not darken it further.
 */
#include "platform/widgets/Button.h"

#include "platform/Node.h"
#include "platform/Widgets.h"

namespace kaz {

namespace {

Color shaded(Color color, float shade) {
    return {color.r * shade, color.g * shade, color.b * shade, color.a};
}

}  // namespace

Button::Button(Node& node, Action action)
    : Component(node), mAction(std::move(action)), mRestColor(node.color()) {
    node.setInteractive(true);
}

void Button::setInteractable(bool interactable) {
    if (interactable == mInteractable) {
        return;
    }
    // The press is undone first, so that the color saved is the resting one and not the pressed
    // shade.
    if (!interactable) {
        showPressed(false);
        mRestColor = node().color();
    }
    mInteractable = interactable;
    applyTint();
}

void Button::onPointerDown(const PointerEvent& /*event*/) {
    if (mInteractable) {
        showPressed(true);
    }
}

void Button::onPointerUp(const PointerEvent& /*event*/) {
    showPressed(false);
}

void Button::onTap() {
    if (mInteractable && mAction) {
        // A copy: the action may replace itself or remove this node.
        const Action action = mAction;
        action();
    }
}

void Button::onDisable() {
    // A button hidden while held must not come back pressed.
    showPressed(false);
}

void Button::showPressed(bool pressed) {
    // A repeated press must not save the pressed look as the resting one.
    if (pressed == mPressed) {
        return;
    }
    Image* image = node().getComponent<Image>();
    if (pressed) {
        mRestColor = node().color();
        if (image != nullptr) {
            mRestSprite = image->sprite();
        }
    }
    mPressed = pressed;
    if (image != nullptr && !mPressedSprite.empty()) {
        image->setSprite(pressed ? mPressedSprite : mRestSprite);
    }
    applyTint();
}

// Disabled wins over pressed. With a pressed sprite set, the sprite alone shows the press and the
// color stays.
void Button::applyTint() {
    if (!mInteractable) {
        node().setColor(shaded(mRestColor, kDisabledShade));
    } else if (mPressed && mPressedSprite.empty()) {
        node().setColor(shaded(mRestColor, kPressedShade));
    } else {
        node().setColor(mRestColor);
    }
}

}  // namespace kaz
