// The small steps every screen's layout is made of: a named child at a place and size, a
// picture, a one-line text. Layouts of the table, the title and the result screen build
// their node trees with these.
#pragma once

#include <string>
#include <string_view>

#include "platform/Math.h"

namespace kaz {

class Node;
class Text;

namespace build {

Node& child(Node& parent, std::string_view name, Vec2 position = {}, Vec2 size = {});
Node& picture(Node& parent, std::string_view name, Vec2 position, Vec2 size,
              std::string_view sprite);
// A one-line text box centred on `position`; `width` 0 gives room for about 14 letters.
Text& label(Node& parent, std::string_view name, Vec2 position, std::string text, float fontSize,
            bool bold = false, float width = 0.0F);

}  // namespace build
}  // namespace kaz
