#include "frontend/ButtonTap.h"

#include "frontend/TitleLayout.h"
#include "platform/Node.h"
#include "platform/widgets/Build.h"
#include "platform/widgets/Button.h"

namespace kaz {

ButtonTap::ButtonTap(Node& node) : Component(node) {
    node.setInteractive(true);
}

void ButtonTap::start() {
    scaleX = node().scale().x;
    scaleY = node().scale().y;
}

void ButtonTap::onPointerDown(const PointerEvent& /*event*/) {
    node().setScale(
        {scaleX - scaleX * (1.0F - PRESSED_SHARE), scaleY - scaleY * (1.0F - PRESSED_SHARE)});
}

void ButtonTap::onPointerUp(const PointerEvent& /*event*/) {
    node().setScale({scaleX, scaleY});
}

Node& captionButton(Node& parent, std::string_view name, Vec2 position, Vec2 size,
                    std::string_view sprite, std::string caption, std::function<void()> action,
                    float captionSize, float captionWidth) {
    Node& node = build::picture(parent, name, position, size, sprite);
    Button& tap = node.addComponent<Button>(std::move(action));
    if (sprite.starts_with("button/")) {
        tap.setPressedSprite(std::string(sprite).append(TitleSprites::PRESSED_SUFFIX));
    }
    node.addComponent<ButtonTap>();
    if (!caption.empty()) {
        build::label(node, "Text", {0.0F, 2.0F}, std::move(caption),
                     captionSize > 0.0F ? captionSize : size.y * 0.36F, true,
                     captionWidth > 0.0F ? captionWidth : size.x);
    }
    return node;
}

}  // namespace kaz
