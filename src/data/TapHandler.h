// Makes a node a button: the node takes pointer input and a tap on it (press and release
// on the node) runs the action. A button with no action does nothing.
#pragma once

#include <functional>
#include <utility>

#include "platform/Component.h"

namespace kaz {

class TapHandler : public Component {
public:
    using Action = std::function<void()>;

    explicit TapHandler(Node& node, Action action = {});

    void setAction(Action action) { mAction = std::move(action); }
    [[nodiscard]] bool hasAction() const { return static_cast<bool>(mAction); }

    void onTap() override;

private:
    Action mAction;
};

}  // namespace kaz
