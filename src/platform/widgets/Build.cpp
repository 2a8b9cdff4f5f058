/*
 * Makes one child node per call, with its place and size set. picture and label build on child and
 * add an Image or a Text; label returns that Text rather than the node, so callers can go on
 * styling it.
 */
#include "platform/widgets/Build.h"

#include <utility>

#include "platform/Node.h"
#include "platform/Widgets.h"

namespace kaz::build {

Node& child(Node& parent, std::string_view name, Vec2 position, Vec2 size) {
    Node& node = parent.createChild(std::string(name));
    node.setPosition(position);
    node.setSize(size);
    return node;
}

Node& picture(Node& parent, std::string_view name, Vec2 position, Vec2 size,
              std::string_view sprite) {
    Node& node = child(parent, name, position, size);
    node.addComponent<Image>(std::string(sprite));
    return node;
}

Text& label(Node& parent, std::string_view name, Vec2 position, std::string text, float fontSize,
            bool bold, float width) {
    // With no width given, font size 20 makes a box of 280 by 28.
    const float boxWidth = width > 0.0F ? width : fontSize * 14.0F;
    Node& node = child(parent, name, position, {boxWidth, fontSize * 1.4F});
    Text& part = node.addComponent<Text>(std::move(text));
    part.setFontSize(fontSize);
    part.setBold(bold);
    return part;
}

}  // namespace kaz::build
