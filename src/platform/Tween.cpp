/*
 * Moves node values over time along easing curves. Calls such as move go through add, which stores
 * a record and returns a handle; the handle finds that record again by id to set its delay, curve,
 * callback or owner. The update method does the rest each frame: it adds the elapsed time, reads
 * the starting value once the delay is over, writes the new value to the node and ends the tween.
 * Ending or cancelling only marks a record dead and lowers the counters on its node and owner; the
 * record leaves the list at the end of update.
 */
#include "platform/Tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Clock.h"
#include "platform/Node.h"
#include "platform/Owner.h"

namespace kaz {

// Clamps the input but not the result: the Back and Elastic curves go outside 0..1 on purpose, so
// whatever is interpolated with them must bear values beyond its two ends.
float applyEase(Ease ease, float t) {
    constexpr float kPi = std::numbers::pi_v<float>;
    constexpr float kBack = 1.70158F;
    constexpr float kBackInOut = kBack * 1.525F;
    t = std::clamp(t, 0.0F, 1.0F);
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1.0F - (1.0F - t) * (1.0F - t);
        case Ease::InOutQuad:
            // The second half mirrors the first and both meet at 0.5. For t = 0.75 the base is
            // 0.5, its square 0.25, and the result 1 - 0.125 = 0.875.
            return t < 0.5F ? 2.0F * t * t : 1.0F - std::pow(-2.0F * t + 2.0F, 2.0F) / 2.0F;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1.0F - std::pow(1.0F - t, 3.0F);
        case Ease::InOutCubic:
            return t < 0.5F ? 4.0F * t * t * t : 1.0F - std::pow(-2.0F * t + 2.0F, 3.0F) / 2.0F;
        case Ease::InSine:
            return 1.0F - std::cos(t * kPi / 2.0F);
        case Ease::OutSine:
            return std::sin(t * kPi / 2.0F);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1.0F) / 2.0F;
        case Ease::InBack:
            // Dips below 0 before it rises: t = 0.5 gives about 0.338 - 0.425 = -0.088.
            return (kBack + 1.0F) * t * t * t - kBack * t * t;
        case Ease::OutBack: {
            // u runs from -1 to 0, which turns InBack round: t = 0.5 gives about 1.088, past the
            // target, before it settles.
            const float u = t - 1.0F;
            return 1.0F + (kBack + 1.0F) * u * u * u + kBack * u * u;
        }
        case Ease::InOutBack:
            // Undershoots in the first half and overshoots in the second; t = 0.25 gives about
            // -0.1, and both branches agree on 0.5 in the middle.
            return t < 0.5F ? (std::pow(2.0F * t, 2.0F) *
                               ((kBackInOut + 1.0F) * 2.0F * t - kBackInOut)) /
                                  2.0F
                            : (std::pow(2.0F * t - 2.0F, 2.0F) *
                                   ((kBackInOut + 1.0F) * (t * 2.0F - 2.0F) + kBackInOut) +
                               2.0F) /
                                  2.0F;
        case Ease::OutElastic:
            // The ends are returned as they are because the formula misses the upper one: at t = 1
            // it gives about 1.0005, and the node would stop slightly off its target.
            if (t == 0.0F || t == 1.0F) {
                return t;
            }
            return std::pow(2.0F, -10.0F * t) *
                       std::sin((t * 10.0F - 0.75F) * (2.0F * kPi / 3.0F)) +
                   1.0F;
        case Ease::OutBounce: {
            constexpr float kBounce = 7.5625F;
            constexpr float kSpan = 2.75F;
            // Four parabolas that touch 1 wherever they meet. The second is centred on 1.5 / 2.75
            // with its lowest point at 0.75; at its edges, 0.5 / 2.75 away, the square term adds
            // 0.25. Changing one constant alone opens a jump between the arcs.
            if (t < 1.0F / kSpan) {
                return kBounce * t * t;
            }
            if (t < 2.0F / kSpan) {
                t -= 1.5F / kSpan;
                return kBounce * t * t + 0.75F;
            }
            if (t < 2.5F / kSpan) {
                t -= 2.25F / kSpan;
                return kBounce * t * t + 0.9375F;
            }
            t -= 2.625F / kSpan;
            return kBounce * t * t + 0.984375F;
        }
    }
    // Reached only by a value outside the enumeration, which then behaves as Linear.
    return t;
}

// The delay is measured from the tween's first update, not from this call, since update compares
// it with the total elapsed time. Negative values become 0.
TweenHandle& TweenHandle::delay(float seconds) {
    if (mSystem != nullptr) {
        if (auto* record = mSystem->findLive(mId)) {
            record->delay = std::max(0.0F, seconds);
        }
    }
    return *this;
}

// Takes effect at the next update for the whole curve, so a change halfway through can make the
// value jump.
TweenHandle& TweenHandle::ease(Ease ease) {
    if (mSystem != nullptr) {
        if (auto* record = mSystem->findLive(mId)) {
            record->ease = ease;
        }
    }
    return *this;
}

// Holds one callback; a second call replaces the first.
TweenHandle& TweenHandle::onComplete(std::function<void()> fn) {
    if (mSystem != nullptr) {
        if (auto* record = mSystem->findLive(mId)) {
            record->onComplete = std::move(fn);
        }
    }
    return *this;
}

TweenHandle& TweenHandle::owner(Owner& owner) {
    if (mSystem != nullptr) {
        // Only the first owner is taken. Replacing it would leave the old owner's count raised, as
        // kill lowers the count of the recorded owner alone.
        if (auto* record = mSystem->findLive(mId); record != nullptr && record->owner == nullptr) {
            record->owner = &owner;
            ++owner.mOwnedCount;
        }
    }
    return *this;
}

// The node keeps the value it has reached, and the completion callback is dropped unrun.
void TweenHandle::cancel() {
    if (mSystem != nullptr) {
        if (auto* record = mSystem->findLive(mId)) {
            mSystem->kill(*record);
        }
    }
}

// Already false inside the tween's own completion callback, because update kills the record before
// calling it.
bool TweenHandle::running() const {
    return mSystem != nullptr && mSystem->findLive(mId) != nullptr;
}

// Gives the counts back to nodes and owners, so those of live tweens must still exist at this
// point.
TweenSystem::~TweenSystem() {
    for (auto* list : {&mRecords, &mIncoming}) {
        for (auto& record : *list) {
            kill(record);
        }
    }
}

// The pointer is good only until a list changes, so callers use it at once and keep the id
// instead. Ids are unique, so a dead match ends the search.
TweenSystem::Record* TweenSystem::findLive(TweenId id) {
    for (auto* list : {&mIncoming, &mRecords}) {
        // Ids grow with time, so the record of a recent handle is near the end.
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            if (it->id == id) {
                return it->dead ? nullptr : &*it;
            }
        }
    }
    return nullptr;
}

// Nothing replaces an earlier tween of the same node and kind: both run, and the later one in the
// list writes last. A negative duration becomes 0, which ends the tween in the first update after
// its delay.
TweenHandle TweenSystem::add(Node& node, Kind kind, float duration, Vec3 to, Color toColor) {
    Record record{};
    record.id = ++mLastId;
    record.node = &node;
    record.kind = kind;
    record.duration = std::max(0.0F, duration);
    record.to = to;
    record.toColor = toColor;
    // Matched by the decrement in kill. While update runs, the record goes to the second list,
    // since growing the first could move the record that update holds by reference.
    ++node.mTweenCount;
    (mUpdating ? mIncoming : mRecords).push_back(std::move(record));
    return {*this, mLastId};
}

TweenHandle TweenSystem::scale(Node& node, Vec2 to, float duration) {
    return add(node, Kind::Scale, duration, {to.x, to.y, 0.0F});
}
TweenHandle TweenSystem::move(Node& node, Vec2 to, float duration) {
    return add(node, Kind::Move, duration, {to.x, to.y, 0.0F});
}
TweenHandle TweenSystem::moveX(Node& node, float x, float duration) {
    return add(node, Kind::MoveX, duration, {x, 0.0F, 0.0F});
}
TweenHandle TweenSystem::moveY(Node& node, float y, float duration) {
    return add(node, Kind::MoveY, duration, {0.0F, y, 0.0F});
}
TweenHandle TweenSystem::rotate(Node& node, Vec3 to, float duration) {
    return add(node, Kind::Rotate, duration, to);
}
TweenHandle TweenSystem::color(Node& node, Color to, float duration) {
    return add(node, Kind::Color, duration, {}, to);
}
// The target opacity travels in the x of the vector; apply reads it from there.
TweenHandle TweenSystem::alpha(Node& node, float to, float duration) {
    return add(node, Kind::Alpha, duration, {to, 0.0F, 0.0F});
}
// Here the vector is an offset added to the starting scale, not a target.
TweenHandle TweenSystem::punchScale(Node& node, Vec2 amount, float duration) {
    return add(node, Kind::Punch, duration, {amount.x, amount.y, 0.0F});
}

// Marks instead of erasing, because callers are often in the middle of walking the lists. The
// check on dead keeps the counters from being lowered twice.
void TweenSystem::kill(Record& record) {
    if (record.dead) {
        return;
    }
    record.dead = true;
    // Frees whatever the callback captured now, not when the record is erased.
    record.onComplete = nullptr;
    --record.node->mTweenCount;
    if (record.owner != nullptr) {
        --record.owner->mOwnedCount;
    }
}

void TweenSystem::cancel(Node& node) {
    // The node's counter spares the search through both lists when it has no live tween.
    if (node.mTweenCount == 0) {
        return;
    }
    for (auto* list : {&mRecords, &mIncoming}) {
        for (auto& record : *list) {
            if (record.node == &node) {
                kill(record);
            }
        }
    }
}

void TweenSystem::cancelOwner(Owner& owner) {
    for (auto* list : {&mRecords, &mIncoming}) {
        for (auto& record : *list) {
            if (record.owner == &owner) {
                kill(record);
            }
        }
    }
}

void TweenSystem::cancelUnder(const Node& root) {
    for (auto* list : {&mRecords, &mIncoming}) {
        for (auto& record : *list) {
            // The dead test must come first: a dead record may point to a node that is already
            // gone, and the ancestor test would read it.
            if (!record.dead && (record.node == &root || root.isAncestorOf(*record.node))) {
                kill(record);
            }
        }
    }
}

bool TweenSystem::isTweening(const Node& node) const {
    return node.mTweenCount != 0;
}

std::size_t TweenSystem::count() const {
    std::size_t live = 0;
    for (const auto* list : {&mRecords, &mIncoming}) {
        live += static_cast<std::size_t>(
            std::count_if(list->begin(), list->end(), [](const Record& r) { return !r.dead; }));
    }
    return live;
}

// Runs once, when the delay is over, so a tween queued behind another with a delay starts from
// where that one left the node.
void TweenSystem::begin(Record& record) {
    record.begun = true;
    Node& node = *record.node;
    switch (record.kind) {
        case Kind::Scale:
        case Kind::Punch:
            record.from = {node.scale().x, node.scale().y, 0.0F};
            break;
        case Kind::Move:
        case Kind::MoveX:
        case Kind::MoveY:
            record.from = {node.position().x, node.position().y, 0.0F};
            break;
        case Kind::Rotate:
            record.from = node.rotation();
            break;
        case Kind::Color:
        case Kind::Alpha:
            record.fromColor = node.color();
            break;
    }
}

void TweenSystem::apply(Record& record, float t) {
    Node& node = *record.node;
    const float e = applyEase(record.ease, t);
    switch (record.kind) {
        case Kind::Scale:
            node.setScale(
                Vec2{lerp(record.from.x, record.to.x, e), lerp(record.from.y, record.to.y, e)});
            break;
        case Kind::Move:
            node.setPosition(
                {lerp(record.from.x, record.to.x, e), lerp(record.from.y, record.to.y, e)});
            break;
        case Kind::MoveX:
            // The other coordinate is read afresh, so MoveX and MoveY can run on one node
            // together.
            node.setPosition({lerp(record.from.x, record.to.x, e), node.position().y});
            break;
        case Kind::MoveY:
            node.setPosition({node.position().x, lerp(record.from.y, record.to.y, e)});
            break;
        case Kind::Rotate:
            node.setRotation(lerp(record.from, record.to, e));
            break;
        case Kind::Color:
            node.setColor(lerp(record.fromColor, record.toColor, e));
            break;
        case Kind::Alpha: {
            // Only the opacity is replaced; colour changes made by others meanwhile are kept.
            Color c = node.color();
            c.a = lerp(record.fromColor.a, record.to.x, e);
            node.setColor(c);
            break;
        }
        case Kind::Punch: {
            // One and a half swings, dying away; exactly the starting scale at the end.
            constexpr float kPi = std::numbers::pi_v<float>;
            // Uses t and not the eased value, so the chosen curve has no effect on a punch. An
            // amount of 0.15 peaks near +0.125 at t = 1/6 and swings to -0.075 at t = 0.5.
            const float wave = t >= 1.0F ? 0.0F : std::sin(t * kPi * 3.0F) * (1.0F - t);
            node.setScale(
                Vec2{record.from.x + record.to.x * wave, record.from.y + record.to.y * wave});
            break;
        }
    }
}

std::optional<double> TweenSystem::timeToNextEnd() const {
    std::optional<double> earliest;
    for (const auto* list : {&mRecords, &mIncoming}) {
        for (const Record& record : *list) {
            if (record.dead) {
                continue;
            }
            // Elapsed time includes the delay: delay 0.5, duration 1 and 0.25 elapsed leave 1.25
            // seconds.
            const double left =
                std::max(0.0, record.delay + static_cast<double>(record.duration) - record.elapsed);
            if (!earliest || left < *earliest) {
                earliest = left;
            }
        }
    }
    return earliest;
}

// Callbacks run inside this loop, so they must not call update themselves: the inner call would
// erase records under the outer one.
void TweenSystem::update(float dt) {
    mUpdating = true;
    for (std::size_t i = 0; i < mRecords.size(); ++i) {
        Record& record = mRecords[i];
        if (record.dead) {
            continue;
        }
        record.elapsed += dt;
        // With delay 0.5, duration 1 and 1.0 elapsed, active is 0.5 and so is t. A zero duration
        // takes the end branch below and is never divided by.
        const double active = record.elapsed - record.delay;
        if (active < -kTimeEpsilon) {
            continue;
        }
        if (!record.begun) {
            begin(record);
        }
        // Within a hair of the end counts as the end, as frame steps do not add up exactly.
        const float t = active + kTimeEpsilon >= record.duration
                            ? 1.0F
                            : static_cast<float>(std::max(0.0, active) / record.duration);
        apply(record, t);
        if (t >= 1.0F) {
            // Taken out before kill, which clears it. Killing first means the callback sees this
            // tween as finished and can start the next on the same node.
            auto callback = std::move(record.onComplete);
            kill(record);
            if (callback) {
                // May add tweens (to mIncoming) or kill others; mRecords does not move.
                callback();
            }
        }
    }
    mUpdating = false;
    // Erasing waits until here because it shifts the records the loop was indexing.
    std::erase_if(mRecords, [](const Record& r) { return r.dead; });
    for (auto& record : mIncoming) {
        if (!record.dead) {
            mRecords.push_back(std::move(record));
        }
    }
    mIncoming.clear();
}

}  // namespace kaz
