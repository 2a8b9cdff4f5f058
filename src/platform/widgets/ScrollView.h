// A scrolling area. The node is the viewport: it clips what lies below it, for drawing and
// for taps, and its child "Content" moves inside it along the enabled axes. A drag (press,
// then release somewhere else) moves the content with the pointer and lets it glide on at
// the drag's speed; the glide slows by `decelerationRate` per second (the share of the
// speed left after one second) and stops below `kStopSpeed`. Content pulled past its ends
// springs back within about `elasticity` seconds.
//
// The normalised position runs from 0 (the content's left or bottom end in the viewport)
// to 1 (its right or top end); it may be set outside 0..1, and springs back from there.
// Items inside the content that take taps themselves pass drags on to the view through
// `relayDragsFrom`; `lastPressWasDrag` then tells an item's action that the release ended
// a drag, not a tap.
#pragma once

#include "platform/Component.h"
#include "platform/Math.h"

namespace kaz {

class ScrollView : public Component {
public:
    static constexpr float kDragThreshold = 12.0F;  // layout units before a press is a drag
    static constexpr float kMaxSpeed = 6000.0F;     // layout units per second
    static constexpr float kStopSpeed = 1.0F;

    explicit ScrollView(Node& node);

    // A viewport node of `size` under `parent`, with an empty "Content" of the same size.
    static ScrollView& build(Node& parent, std::string name, Vec2 size, bool horizontal = true,
                             bool vertical = false);

    [[nodiscard]] Node& content() const { return *mContent; }
    // Sets the content's size (it may be larger than the viewport) and puts it at position 0.
    void setContentSize(Vec2 size);

    bool horizontal = true;
    bool vertical = false;
    float decelerationRate = 0.135F;
    float elasticity = 0.1F;

    [[nodiscard]] Vec2 normalizedPosition() const;
    [[nodiscard]] float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    [[nodiscard]] float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void setHorizontalNormalizedPosition(float position);
    void setVerticalNormalizedPosition(float position);

    // The content's speed in layout units per second.
    [[nodiscard]] Vec2 velocity() const { return mVelocity; }
    void setVelocity(Vec2 velocity);
    void stopMovement() { mVelocity = {}; }

    [[nodiscard]] bool dragging() const { return mDragging; }
    [[nodiscard]] bool lastPressWasDrag() const { return mLastPressWasDrag; }
    // Presses on `item` (inside the content) start and end drags of this view as well.
    void relayDragsFrom(Node& item);

    // A drag by hand: where it began, where the pointer is now, where it ended (canvas
    // units). The content follows the pointer once it has moved past the threshold, and
    // glides on at the speed of the drag's last stretch.
    void beginDrag(Vec2 pointer);
    void dragTo(Vec2 pointer);
    void endDrag(Vec2 pointer);

    void onPointerDown(const PointerEvent& event) override;
    void onPointerDrag(const PointerEvent& event) override;
    void onPointerUp(const PointerEvent& event) override;

protected:
    void update(float dt) override;

private:
    // How far the content may stand from the centre on each axis.
    [[nodiscard]] Vec2 range() const;
    [[nodiscard]] static float clampTo(float value, float limit);

    Node* mContent = nullptr;
    Vec2 mVelocity;
    bool mDragging = false;
    bool mLastPressWasDrag = false;
    [[nodiscard]] Vec2 along(Vec2 moved) const;

    Vec2 mDragStart;
    double mDragStartTime = 0.0;
    bool mFollowing = false;  // the content has followed the pointer during this drag
    Vec2 mContentStart;
    Vec2 mLastPointer;
    double mLastMoveTime = 0.0;
    Vec2 mDragVelocity;
};

}  // namespace kaz
