// Spins a busy indicator in steps: each time the element becomes active it starts at
// `mStartPoint` (359 degrees about z) and, about once a frame, turns back by
// `mAddRotation` (4 degrees), so the angle runs 355, 351, ..., 3, then 359 again: 90
// steps a turn. Deactivating the element (or `Disable`) stops the spin; activating it
// again restarts it from the start point.
#pragma once

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Task.h"

namespace kaz {

class LoadingAnimator : public Component {
public:
    explicit LoadingAnimator(Node& node);

    Node* mTrans = nullptr;  // the element to turn; the component's own node by default
    Vec3 mStartPoint{0.0F, 0.0F, 359.0F};
    Vec3 mAddRotation{0.0F, 0.0F, 4.0F};

    void Disable();  // NOLINT(readability-identifier-naming): the component's own name
    [[nodiscard]] bool isAnimating() const;

protected:
    void onEnable() override;
    void onDisable() override;

private:
    Task AnimateLoading();  // NOLINT(readability-identifier-naming)

    TaskId mTask = 0;
};

}  // namespace kaz
