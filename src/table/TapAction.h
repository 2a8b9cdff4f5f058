// A button of the table: runs its action when a person taps its node (which the button
// makes interactive). The action is set by the layout.
#pragma once

#include <functional>

#include "platform/Component.h"

namespace kaz {

class TapAction : public Component {
public:
    TapAction(Node& node, std::function<void()> action);

    void onTap() override;

    std::function<void()> mAction;
};

}  // namespace kaz
