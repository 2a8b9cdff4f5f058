#include "platform/Input.h"

#include <array>

#include "platform/Component.h"
#include "platform/Node.h"

namespace kaz {

namespace {

// One bit per key, so the 32-bit masks hold values 0 to 31; Left is 3 and gives 8.
std::uint32_t bit(Key key) {
    return 1U << static_cast<std::uint32_t>(key);
}

template <class Fn>
void forLiveComponents(Node& node, Fn fn) {
    // By index: a handler may add components to the node.
    for (std::size_t i = 0; i < node.components().size(); ++i) {
        Component& component = *node.components()[i];
        // Asked again for each component, since an earlier handler may have disabled this one.
        if (component.isLive()) {
            fn(component);
        }
    }
}

}  // namespace

void Input::pointerDown(Vec2 canvas) {
    // Key::Back is only filler here: dispatch reads the key of key events alone.
    mQueue.push_back({Type::Down, canvas, Key::Back, {}});
}

void Input::pointerMove(Vec2 canvas) {
    // Merges only with a move at the very end of the queue, so order against presses and releases
    // is kept: down, move, move, up becomes down, last move, up.
    if (!mQueue.empty() && mQueue.back().type == Type::Move) {
        mQueue.back().position = canvas;  // only the latest position of a frame matters
        return;
    }
    mQueue.push_back({Type::Move, canvas, Key::Back, {}});
}

void Input::pointerUp(Vec2 canvas) {
    mQueue.push_back({Type::Up, canvas, Key::Back, {}});
}

void Input::tapAt(Vec2 canvas) {
    pointerDown(canvas);
    pointerUp(canvas);
}

bool Input::tap(const Node& node) {
    const auto point = visiblePoint(node);
    if (!point) {
        return false;
    }
    tapAt(*point);
    return true;
}

void Input::keyDown(Key key) {
    mQueue.push_back({Type::KeyDown, {}, key, {}});
}

void Input::keyUp(Key key) {
    mQueue.push_back({Type::KeyUp, {}, key, {}});
}

void Input::text(std::string utf8) {
    mQueue.push_back({Type::Text, {}, Key::Back, std::move(utf8)});
}

bool Input::wasPressed(Key key) const {
    return (mPressed & bit(key)) != 0;
}

void Input::consume(Key key) {
    // Leaves mHeld alone, so isHeld still answers true while the key is down.
    mPressed &= ~bit(key);
}

bool Input::isHeld(Key key) const {
    return (mHeld & bit(key)) != 0;
}

Node* Input::hit(std::span<Node* const> roots, Vec2 position) {
    for (Node* root : roots) {
        if (Node* target = root->hitTest(position)) {
            return target;
        }
    }
    return nullptr;
}

std::optional<Vec2> Input::visiblePoint(const Node& node) {
    if (!node.activeInHierarchy() || !node.interactive()) {
        return std::nullopt;
    }
    // The cast is needed because hitTest is not const; it changes nothing in the tree.
    Node* root = const_cast<Node*>(&node);
    while (root->parent() != nullptr) {
        root = root->parent();
    }
    const Affine transform = node.worldTransform();
    const Vec2 half = node.size() * 0.5F;
    // The centre first, then a grid from the top-left corner inwards, as a person aims
    // at whatever part of a partly covered card shows.
    constexpr int kSteps = 8;
    // Room for 9 x 9 grid points and the centre, 82 in all.
    std::array<Vec2, (kSteps + 1) * (kSteps + 1) + 1> samples{};
    std::size_t count = 0;
    samples[count++] = {0.0F, 0.0F};
    for (int iy = 0; iy <= kSteps; ++iy) {
        for (int ix = 0; ix <= kSteps; ++ix) {
            // Steps 0, 4 and 8 give -0.9, 0 and 0.9, so a node 100 wide is sampled from x = -45 to
            // 45, clear of its edges.
            const float fx = -0.9F + 1.8F * static_cast<float>(ix) / kSteps;
            const float fy = 0.9F - 1.8F * static_cast<float>(iy) / kSteps;
            samples[count++] = {half.x * fx, half.y * fy};
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Vec2 world = transform.apply(samples[i]);
        // The hit must be this very node; a child or another node on top of the point rules the
        // sample out.
        if (root->hitTest(world) == &node) {
            return world;
        }
    }
    return std::nullopt;
}

void Input::dispatch(std::span<Node* const> rootsTopFirst) {
    mPressed = 0;
    mTyped.clear();
    mDelivering.swap(mQueue);
    for (const Queued& event : mDelivering) {
        switch (event.type) {
            case Type::Down: {
                Node* target = hit(rootsTopFirst, event.position);
                mPressTarget = target;
                onPointerTarget.raise(target);
                if (target != nullptr) {
                    forLiveComponents(*target,
                                      [&](Component& c) { c.onPointerDown({event.position}); });
                }
                break;
            }
            case Type::Move:
                if (mPressTarget != nullptr) {
                    forLiveComponents(*mPressTarget,
                                      [&](Component& c) { c.onPointerDrag({event.position}); });
                }
                break;
            case Type::Up: {
                Node* target = mPressTarget;
                mPressTarget = nullptr;
                if (target == nullptr) {
                    break;
                }
                forLiveComponents(*target, [&](Component& c) { c.onPointerUp({event.position}); });
                // A tap is a press and a release on the same node.
                if (hit(rootsTopFirst, event.position) == target) {
                    forLiveComponents(*target, [](Component& c) { c.onTap(); });
                }
                break;
            }
            case Type::KeyDown:
                mPressed |= bit(event.key);
                mHeld |= bit(event.key);
                if (event.key == Key::Backspace) {
                    mTyped += BACKSPACE;
                }
                break;
            case Type::KeyUp:
                mHeld &= ~bit(event.key);
                break;
            case Type::Text:
                mTyped += event.text;
                break;
        }
    }
    mDelivering.clear();
}

}  // namespace kaz
