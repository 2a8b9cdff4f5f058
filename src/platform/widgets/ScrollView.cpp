#include "platform/widgets/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/App.h"
#include "platform/Node.h"

namespace kaz {

namespace {

// Passes an item's presses on to the view around it.
class ScrollDragRelay : public Component {
public:
    ScrollDragRelay(Node& node, ScrollView& view) : Component(node), mView(view) {}

    void onPointerDown(const PointerEvent& event) override { mView.beginDrag(event.position); }
    void onPointerDrag(const PointerEvent& event) override { mView.dragTo(event.position); }
    void onPointerUp(const PointerEvent& event) override { mView.endDrag(event.position); }

private:
    ScrollView& mView;
};

// The shortest time a drag counts as lasting, so a press and release in one frame does
// not fling the content at an endless speed.
constexpr double kMinDragSeconds = 1.0 / 60.0;
// A drag whose pointer rested this long before the release lets go without a glide.
constexpr double kRestBeforeRelease = 0.1;

}  // namespace

ScrollView::ScrollView(Node& node) : Component(node) {
    node.setClipsChildren(true);
    node.setInteractive(true);
    mContent = node.find("Content");
    if (mContent == nullptr) {
        mContent = &node.createChild("Content");
        mContent->setSize(node.size());
    }
}

ScrollView& ScrollView::build(Node& parent, std::string name, Vec2 size, bool horizontal,
                              bool vertical) {
    Node& node = parent.createChild(std::move(name));
    node.setSize(size);
    ScrollView& view = node.addComponent<ScrollView>();
    view.horizontal = horizontal;
    view.vertical = vertical;
    view.mContent->setSize(size);
    return view;
}

void ScrollView::setContentSize(Vec2 size) {
    mContent->setSize(size);
    const Vec2 limit = range();
    mContent->setPosition({limit.x, limit.y});  // position 0 on both axes
}

Vec2 ScrollView::range() const {
    const Vec2 view = node().size();
    const Vec2 content = mContent->size();
    return {std::max(0.0F, (content.x - view.x) / 2.0F),
            std::max(0.0F, (content.y - view.y) / 2.0F)};
}

float ScrollView::clampTo(float value, float limit) {
    return std::clamp(value, -limit, limit);
}

Vec2 ScrollView::normalizedPosition() const {
    const Vec2 limit = range();
    const Vec2 at = mContent->position();
    // The content's left end in the viewport (content moved right) is 0; its right end 1.
    const float x = limit.x > 0.0F ? (limit.x - at.x) / (2.0F * limit.x) : 0.0F;
    // The content's bottom end in the viewport (content moved up) is 0; its top end 1.
    const float y = limit.y > 0.0F ? (limit.y - at.y) / (2.0F * limit.y) : 0.0F;
    return {x, y};
}

void ScrollView::setHorizontalNormalizedPosition(float position) {
    const float limit = range().x;
    mContent->setPosition({limit - position * 2.0F * limit, mContent->position().y});
}

void ScrollView::setVerticalNormalizedPosition(float position) {
    const float limit = range().y;
    mContent->setPosition({mContent->position().x, limit - position * 2.0F * limit});
}

void ScrollView::setVelocity(Vec2 velocity) {
    mVelocity = {horizontal ? std::clamp(velocity.x, -kMaxSpeed, kMaxSpeed) : 0.0F,
                 vertical ? std::clamp(velocity.y, -kMaxSpeed, kMaxSpeed) : 0.0F};
}

void ScrollView::relayDragsFrom(Node& item) {
    item.addComponent<ScrollDragRelay>(*this);
}

void ScrollView::beginDrag(Vec2 pointer) {
    mDragging = true;
    mLastPressWasDrag = false;
    mFollowing = false;
    mDragStart = pointer;
    mDragStartTime = app().time();
    mContentStart = mContent->position();
    mLastPointer = pointer;
    mLastMoveTime = mDragStartTime;
    mDragVelocity = {};
    mVelocity = {};  // a press catches the gliding content
}

Vec2 ScrollView::along(Vec2 moved) const {
    return {horizontal ? moved.x : 0.0F, vertical ? moved.y : 0.0F};
}

void ScrollView::dragTo(Vec2 pointer) {
    if (!mDragging) {
        return;
    }
    const Vec2 moved = along(pointer - mDragStart);
    if (!mFollowing && std::hypot(moved.x, moved.y) < kDragThreshold) {
        return;  // still a tap
    }
    mFollowing = true;
    mLastPressWasDrag = true;
    const Vec2 step = along(pointer - mLastPointer);
    const double now = app().time();
    if (step.x != 0.0F || step.y != 0.0F) {
        if (now - mLastMoveTime > 1e-6) {
            mDragVelocity = step * static_cast<float>(1.0 / (now - mLastMoveTime));
        }
        mLastMoveTime = now;
        mLastPointer = pointer;
    }
    mContent->setPosition(mContentStart + moved);
}

void ScrollView::endDrag(Vec2 pointer) {
    if (!mDragging) {
        return;
    }
    if (mFollowing) {
        dragTo(pointer);
        mDragging = false;
        const bool rested = app().time() - mLastMoveTime > kRestBeforeRelease;
        setVelocity(rested ? Vec2{} : mDragVelocity);
        return;
    }
    // Released without any motion seen in between: the whole press is one stroke.
    mDragging = false;
    const Vec2 moved = along(pointer - mDragStart);
    if (std::hypot(moved.x, moved.y) < kDragThreshold) {
        return;  // a tap
    }
    mLastPressWasDrag = true;
    mContent->setPosition(mContent->position() + moved);
    const double seconds = std::max(app().time() - mDragStartTime, kMinDragSeconds);
    setVelocity(moved * static_cast<float>(1.0 / seconds));
}

void ScrollView::onPointerDown(const PointerEvent& event) {
    beginDrag(event.position);
}

void ScrollView::onPointerDrag(const PointerEvent& event) {
    dragTo(event.position);
}

void ScrollView::onPointerUp(const PointerEvent& event) {
    endDrag(event.position);
}

void ScrollView::update(float dt) {
    if (mDragging || dt <= 0.0F) {
        return;
    }
    const Vec2 limit = range();
    const Vec2 now = mContent->position();
    if (mVelocity == Vec2{} && clampTo(now.x, limit.x) == now.x &&
        clampTo(now.y, limit.y) == now.y) {
        return;  // at rest: nothing to move
    }
    Vec2 at = now + mVelocity * dt;
    mVelocity = mVelocity * std::pow(decelerationRate, dt);
    // Past an end the glide stops and the content springs back.
    const float keep = std::exp(-dt * 4.0F / std::max(elasticity, 1e-3F));
    const auto settle = [&](float& value, float& speed, float bound) {
        const float inside = clampTo(value, bound);
        if (value != inside) {
            speed = 0.0F;
            value = inside + (value - inside) * keep;
            if (std::abs(value - inside) < 0.01F) {
                value = inside;
            }
        }
    };
    settle(at.x, mVelocity.x, limit.x);
    settle(at.y, mVelocity.y, limit.y);
    if (std::hypot(mVelocity.x, mVelocity.y) < kStopSpeed) {
        mVelocity = {};
    }
    mContent->setPosition(at);
}

}  // namespace kaz
