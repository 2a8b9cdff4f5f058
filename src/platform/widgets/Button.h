// A tappable picture. The node takes pointer input; while the pointer is down on it the
// button shows its pressed picture (or, without one, a darker tint), and a tap (press and
// release on the node) runs its action. A button that is not interactable is greyed and
// ignores the pointer. Its caption, when it has one, is the child "Text".
#pragma once

#include <functional>
#include <string>

#include "platform/Component.h"
#include "platform/Math.h"

namespace kaz {

class Button : public Component {
public:
    using Action = std::function<void()>;

    // The tint multiplied into a button while pressed without a pressed picture, and
    // into one that is not interactable.
    static constexpr float kPressedShade = 0.8F;
    static constexpr float kDisabledShade = 0.5F;

    explicit Button(Node& node, Action action = {});

    void setAction(Action action) { mAction = std::move(action); }
    // The picture shown while pressed; empty: darken the tint instead.
    void setPressedSprite(std::string sprite) { mPressedSprite = std::move(sprite); }
    [[nodiscard]] bool pressed() const { return mPressed; }
    [[nodiscard]] bool interactable() const { return mInteractable; }
    void setInteractable(bool interactable);

    void onPointerDown(const PointerEvent& event) override;
    void onPointerUp(const PointerEvent& event) override;
    void onTap() override;

protected:
    void onDisable() override;

private:
    void showPressed(bool pressed);
    void applyTint();

    Action mAction;
    std::string mPressedSprite;
    std::string mRestSprite;
    Color mRestColor;
    bool mPressed = false;
    bool mInteractable = true;
};

}  // namespace kaz
