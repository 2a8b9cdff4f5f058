/*
 * Runs the spin as a task tied to the element's active state: enabling starts it, disabling stops
 * it, and the stored task id links the two.
 */
#include "frontend/LoadingAnimator.h"

#include "frontend/Loader.h"
#include "platform/App.h"
#include "platform/Node.h"

namespace kaz {

LoadingAnimator::LoadingAnimator(Node& node) : Component(node), mTrans(&node) {}

void LoadingAnimator::onEnable() {
    stopTask(mTask);
    mTask = startTask(AnimateLoading());
}

void LoadingAnimator::onDisable() {
    Disable();
}

void LoadingAnimator::Disable() {
    stopTask(mTask);
    mTask = 0;
}

bool LoadingAnimator::isAnimating() const {
    return mTask != 0 && isTaskRunning(mTask);
}

Task LoadingAnimator::AnimateLoading() {
    mTrans->setRotation(mStartPoint);
    while (true) {
        const Vec3 turned = mTrans->rotation() - mAddRotation;
        mTrans->setRotation({wrapDegrees(turned.x), wrapDegrees(turned.y), wrapDegrees(turned.z)});
        // Without this wait the endless loop would never hand control back to the frame.
        co_await wait(app().deltaTime());
    }
}

}  // namespace kaz
