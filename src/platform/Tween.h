// Value animations on nodes: scale, position, rotation and colour, with duration, delay,
// easing and a completion callback, and a scale punch. They advance in step 7 of a frame;
// a tween begins from the value its node has when its delay is over. Completion callbacks
// run in step 7. Destroying the node, or the owner a tween was given, stops it without
// calling back; a tween made during step 7 first moves in the next frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Math.h"

namespace kaz {

class Node;
class Owner;
class TweenSystem;

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    InBack,
    OutBack,
    InOutBack,
    OutElastic,
    OutBounce,
};

// The eased fraction for t in 0..1 (0 and 1 map to themselves).
[[nodiscard]] float applyEase(Ease ease, float t);

using TweenId = std::uint64_t;

// Refers to a tween; setting on one that has ended does nothing.
class TweenHandle {
public:
    TweenHandle() = default;
    TweenHandle(TweenSystem& system, TweenId id) : mSystem(&system), mId(id) {}

    TweenHandle& delay(float seconds);
    TweenHandle& ease(Ease ease);
    TweenHandle& onComplete(std::function<void()> fn);
    // Ties the tween to an owner besides its node: the tween stops when the owner goes.
    TweenHandle& owner(Owner& owner);
    void cancel();
    [[nodiscard]] bool running() const;
    [[nodiscard]] TweenId id() const { return mId; }

private:
    TweenSystem* mSystem = nullptr;
    TweenId mId = 0;
};

class TweenSystem {
public:
    TweenSystem() = default;
    TweenSystem(const TweenSystem&) = delete;
    TweenSystem& operator=(const TweenSystem&) = delete;
    ~TweenSystem();

    TweenHandle scale(Node& node, Vec2 to, float duration);
    TweenHandle move(Node& node, Vec2 to, float duration);  // local position
    TweenHandle moveX(Node& node, float x, float duration);
    TweenHandle moveY(Node& node, float y, float duration);
    TweenHandle rotate(Node& node, Vec3 to, float duration);  // local Euler angles
    TweenHandle color(Node& node, Color to, float duration);
    TweenHandle alpha(Node& node, float to, float duration);
    // Swells the scale by `amount` and settles back to where it was, in a damped wobble.
    TweenHandle punchScale(Node& node, Vec2 amount, float duration);

    // Stops every tween of the node without calling back.
    void cancel(Node& node);
    void cancelOwner(Owner& owner);
    // Stops every tween of the node and of the nodes below it, in one pass: cheaper than
    // one search per node when a whole subtree goes.
    void cancelUnder(const Node& root);
    [[nodiscard]] bool isTweening(const Node& node) const;
    [[nodiscard]] std::size_t count() const;
    // Seconds until the earliest running tween ends (a delay included); none when no tween
    // runs. Tools that step time frame by frame use it to land a frame on each ending.
    [[nodiscard]] std::optional<double> timeToNextEnd() const;

    void update(float dt);

private:
    friend class TweenHandle;
    enum class Kind : std::uint8_t { Scale, Move, MoveX, MoveY, Rotate, Color, Alpha, Punch };
    struct Record {
        TweenId id;
        Node* node;
        Owner* owner = nullptr;
        Kind kind;
        float duration;
        float delay = 0.0F;
        double elapsed = 0.0;
        Ease ease = Ease::Linear;
        bool begun = false;
        bool dead = false;
        Vec3 from;
        Vec3 to;
        Color fromColor;
        Color toColor;
        std::function<void()> onComplete;
    };

    TweenHandle add(Node& node, Kind kind, float duration, Vec3 to, Color toColor = {});
    Record* findLive(TweenId id);
    void begin(Record& record);
    void apply(Record& record, float t);
    void kill(Record& record);

    std::vector<Record> mRecords;
    std::vector<Record> mIncoming;  // made during update, merged after it
    TweenId mLastId = 0;
    bool mUpdating = false;
};

}  // namespace kaz
