// A behaviour on a node. Its life follows the node: awake when added, onEnable and
// onDisable as it becomes live (enabled and its node active in the hierarchy) or stops
// being so, start once before its first update, update every frame while live (step 6),
// onDestroy when the node goes. Pointer handlers run for the node's own taps.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/Math.h"
#include "platform/Owner.h"

namespace kaz {

class Node;

struct PointerEvent {
    Vec2 position;  // canvas units
};

class Component : public Owner {
public:
    explicit Component(Node& node);
    ~Component() override;

    [[nodiscard]] Node& node() const { return mNode; }
    [[nodiscard]] bool enabled() const { return mEnabled; }
    void setEnabled(bool enabled);
    [[nodiscard]] bool isLive() const { return mLive; }

    // Keeps this component's node across scene loads under the app's persistent root.
    // If a persistent object of the same name exists already, this node removes itself
    // instead and the answer is false.
    bool keepAcrossScenes();
    // Makes this the app's single live object of its kind, kept across scene loads, with
    // `single` pointing at it. When another one lives already (or a long-lived object has
    // the node's name), this one removes itself with its node and the answer is false.
    template <class T>
    bool keepAsSingleInstance(T*& single) {
        T* self = static_cast<T*>(this);
        if (!becomeSingle(single != nullptr && single != self)) {
            return false;
        }
        single = self;
        return true;
    }

    // A copy of this component for a cloned node, or none if it cannot be copied.
    [[nodiscard]] virtual std::unique_ptr<Component> cloneTo(Node& target) const;

    // Pointer input on the node (only when the node is interactive).
    virtual void onPointerDown(const PointerEvent& event);
    virtual void onPointerUp(const PointerEvent& event);
    // The pointer moved while this node held the press.
    virtual void onPointerDrag(const PointerEvent& event);
    virtual void onTap();

protected:
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    // Every frame while live. A component that does not override it is called once and
    // then left out of the frame's updates (an override need not call this one).
    virtual void update(float dt);
    virtual void onDisable() {}
    virtual void onDestroy() {}

private:
    friend class Node;
    friend class App;
    void refreshLive();
    void runStart();
    bool becomeSingle(bool anotherLives);

    Node& mNode;
    bool mEnabled = true;
    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
    bool mLive = false;
    bool mStarted = false;
    bool mUpdates = true;              // false once the do-nothing update has run
    std::size_t mLiveSlot = kNoSlot;   // place in the app's list of components to update
    std::size_t mStartSlot = kNoSlot;  // place in its list of those waiting to start
    bool mDestroyed = false;
};

}  // namespace kaz
