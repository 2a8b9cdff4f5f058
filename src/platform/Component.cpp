/*
 * Folds three conditions (enabled, not destroyed, node active in the hierarchy) into one live
 * flag. The app and the onEnable or onDisable hook hear of it only when the flag changes, so
 * repeated refreshes cost nothing.
 */
#include "platform/Component.h"

#include "platform/App.h"
#include "platform/Node.h"

namespace kaz {

Component::Component(Node& node) : Owner(node.app()), mNode(node) {}

Component::~Component() {
    // Only the app is told here: by now the derived part is gone, so onDisable would not reach an
    // override.
    if (mLive) {
        mLive = false;
        app().componentLive(*this, false);
    }
}

void Component::setEnabled(bool enabled) {
    if (mEnabled == enabled) {
        return;
    }
    mEnabled = enabled;
    refreshLive();
}

void Component::refreshLive() {
    const bool live = mEnabled && !mDestroyed && mNode.activeInHierarchy();
    if (live == mLive) {
        return;
    }
    // Stored before the calls, so a hook that leads back into refreshLive is compared with the new
    // state.
    mLive = live;
    app().componentLive(*this, live);
    if (live) {
        onEnable();
    } else {
        onDisable();
    }
}

void Component::runStart() {
    mStarted = true;
    start();
}

bool Component::keepAcrossScenes() {
    return app().keepAcrossScenes(mNode);
}

bool Component::becomeSingle(bool anotherLives) {
    if (anotherLives) {
        mNode.destroy();
        return false;
    }
    return keepAcrossScenes();
}

std::unique_ptr<Component> Component::cloneTo(Node& /*target*/) const {
    return nullptr;
}

void Component::onPointerDown(const PointerEvent& /*event*/) {}
void Component::onPointerUp(const PointerEvent& /*event*/) {}
void Component::onPointerDrag(const PointerEvent& /*event*/) {}
void Component::onTap() {}
void Component::update(float /*dt*/) {
    // Not overridden: most components (pictures, texts, cards) never update, and a busy
    // scene has hundreds of them.
    mUpdates = false;
}

}  // namespace kaz
