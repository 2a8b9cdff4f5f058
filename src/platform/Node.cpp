/*
 * Keeps a tree in which each parent owns its children and their order decides hit testing, last
 * child first. Activity flows down: a change passes through refreshActive to the components'
 * refreshLive and on to the children. World transforms are worked out on demand by walking up the
 * parents, so moving a node leaves nothing to update. Removal has two stages: destroy only hands
 * the node to the app, and the destructor tears down the whole subtree before freeing it.
 */
#include "platform/Node.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "platform/App.h"
#include "platform/Component.h"

namespace kaz {

// The product applies o first and then this one. Moving by 5 times scaling by 2 takes x = 1 to 2
// and then to 7.
Affine Affine::operator*(const Affine& o) const {
    return {a * o.a + b * o.c, a * o.b + b * o.d,        c * o.a + d * o.c,
            c * o.b + d * o.d, a * o.tx + b * o.ty + tx, c * o.tx + d * o.ty + ty};
}

bool Affine::singular() const {
    return std::fabs(a * d - b * c) < 1e-12F;
}

Affine Affine::inverse() const {
    const float det = a * d - b * c;
    if (std::fabs(det) < 1e-12F) {
        // Without an inverse the result is a default Affine, which looks like any other; a caller
        // that must tell the difference asks singular() first, as contains does.
        return {};
    }
    const float inv = 1.0F / det;
    Affine r{d * inv, -b * inv, -c * inv, a * inv, 0.0F, 0.0F};
    // Uses the inverted matrix part, so it must come after it. For scale 2 and move 6, a becomes
    // 0.5 and tx -3, which takes 10 back to 2.
    r.tx = -(r.a * tx + r.b * ty);
    r.ty = -(r.c * tx + r.d * ty);
    return r;
}

Node::Node(App& app, std::string name) : mApp(app), mName(std::move(name)) {}

Node::~Node() {
    teardown();
    // Freed here rather than with the members, so the children go before this node's own
    // components.
    mChildren.clear();
    mComponents.clear();
    // Covers the case of tweens on one node only, for which teardown makes no subtree-wide pass.
    if (mTweenCount != 0) {
        mApp.tweens().cancel(*this);
    }
    mApp.forgetNode(*this);
}

template <class Fn>
void Node::forEachComponent(Fn fn) {
    // By index, as a hook may add components or children; the size is read afresh, so additions at
    // the end are visited too.
    for (std::size_t i = 0; i < mComponents.size(); ++i) {
        fn(*mComponents[i]);
    }
    for (std::size_t i = 0; i < mChildren.size(); ++i) {
        mChildren[i]->forEachComponent(fn);
    }
}

// Every component below goes through onDisable, then every one through onDestroy, before
// any node or component is freed: a farewell may still look at its neighbours.
void Node::teardown() {
    if (mTornDown) {
        return;
    }
    // One pass over the tweens for the whole subtree rather than one search per node.
    if (markTornDown() > 1) {
        mApp.tweens().cancelUnder(*this);
    }
    forEachComponent([](Component& component) {
        // Set first, so that refreshLive finds the component not live whatever its node's state;
        // onDisable runs only for those that were live.
        component.mDestroyed = true;
        component.refreshLive();
    });
    forEachComponent([](Component& component) { component.onDestroy(); });
}

// Returns how many nodes of the subtree have tweens. Marking the descendants also makes teardown
// return at once when their own destructors call it.
std::size_t Node::markTornDown() {
    mTornDown = true;
    std::size_t tweening = mTweenCount != 0 ? 1 : 0;
    for (auto& child : mChildren) {
        tweening += child->markTornDown();
    }
    return tweening;
}

Node& Node::createChild(std::string name) {
    return addChild(std::make_unique<Node>(mApp, std::move(name)));
}

Node& Node::addChild(std::unique_ptr<Node> child) {
    Node& ref = *child;
    child->mParent = this;
    mChildren.push_back(std::move(child));
    // Comes after linking, so that hooks run by the change already find the node under its new
    // parent.
    ref.refreshActive(mActiveInHierarchy);
    return ref;
}

void Node::setParent(Node& parent) {
    // Moving under itself or a descendant would make a cycle, and a node without a parent has no
    // owning pointer here for takeFromParent to hand over.
    if (&parent == this || isAncestorOf(parent) || mParent == nullptr) {
        return;
    }
    if (mParent == &parent) {
        setAsLastSibling();
        return;
    }
    // Activity is settled only on arrival, so a move between two active parents runs neither
    // onDisable nor onEnable.
    parent.addChild(takeFromParent());
}

std::unique_ptr<Node> Node::takeFromParent() {
    if (mParent == nullptr) {
        return nullptr;
    }
    auto& siblings = mParent->mChildren;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [this](const auto& c) { return c.get() == this; });
    std::unique_ptr<Node> self = std::move(*it);
    siblings.erase(it);
    mParent = nullptr;
    return self;
}

std::unique_ptr<Node> Node::detach() {
    auto self = takeFromParent();
    if (self) {
        // With no parent, only the node's own active flag counts, so a node detached from an
        // inactive parent may become active here.
        refreshActive(true);
    }
    return self;
}

// Follows the first child of each name and does not go back: with two children "a" of which only
// the second has a "b", "a/b" finds nothing. An empty path gives null, not this node.
Node* Node::find(std::string_view path) const {
    const Node* current = this;
    while (!path.empty() && current != nullptr) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Node* next = nullptr;
        for (const auto& child : current->mChildren) {
            if (child->mName == part) {
                next = child.get();
                break;
            }
        }
        current = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Node*>(current == this ? nullptr : current);
}

// Depth first, this node included, so a match deep under the first child wins over the second
// child itself.
Node* Node::findDeep(std::string_view name) {
    if (mName == name) {
        return this;
    }
    for (auto& child : mChildren) {
        if (Node* found = child->findDeep(name)) {
            return found;
        }
    }
    return nullptr;
}

std::size_t Node::siblingIndex() const {
    if (mParent == nullptr) {
        return 0;
    }
    const auto& siblings = mParent->mChildren;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) {
            return i;
        }
    }
    return 0;
}

void Node::setSiblingIndex(std::size_t index) {
    if (mParent == nullptr) {
        return;
    }
    auto& siblings = mParent->mChildren;
    const std::size_t from = siblingIndex();
    // The index is the place after removal, cut to the last one: in A B C D, moving A to 2 gives B
    // C A D.
    index = std::min(index, siblings.size() - 1);
    if (from == index) {
        return;
    }
    std::unique_ptr<Node> self = std::move(siblings[from]);
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(from));
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
}

void Node::setAsLastSibling() {
    if (mParent != nullptr) {
        setSiblingIndex(mParent->mChildren.size() - 1);
    }
}

void Node::setAsFirstSibling() {
    setSiblingIndex(0);
}

bool Node::isAncestorOf(const Node& other) const {
    for (const Node* p = other.mParent; p != nullptr; p = p->mParent) {
        if (p == this) {
            return true;
        }
    }
    return false;
}

void Node::setActive(bool active) {
    if (mActiveSelf == active) {
        return;
    }
    mActiveSelf = active;
    refreshActive(mParent == nullptr || mParent->mActiveInHierarchy);
}

void Node::refreshActive(bool parentActive) {
    const bool active = parentActive && mActiveSelf;
    // If this node's state stays the same, so does that of everything below it, and the walk can
    // stop.
    if (active == mActiveInHierarchy) {
        return;
    }
    // Must be set before the loops, because refreshLive reads it; components here are refreshed
    // before those of the children.
    mActiveInHierarchy = active;
    for (std::size_t i = 0; i < mComponents.size(); ++i) {
        mComponents[i]->refreshLive();
    }
    for (std::size_t i = 0; i < mChildren.size(); ++i) {
        mChildren[i]->refreshActive(active);
    }
}

Affine Node::localTransform() const {
    constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0F;
    const float angle = mRotation.z * kDegToRad;
    // A turn about the y axis shows as a narrower width: 60 degrees halves it, and 180 degrees
    // mirrors it. A turn about x does the same to the height.
    const float sx = mScale.x * std::cos(mRotation.y * kDegToRad);
    const float sy = mScale.y * std::cos(mRotation.x * kDegToRad);
    const float cs = std::cos(angle);
    const float sn = std::sin(angle);
    // Scales first, then turns about z, then moves.
    return {cs * sx, -sn * sy, sn * sx, cs * sy, mPosition.x, mPosition.y};
}

Affine Node::worldTransform() const {
    Affine result = localTransform();
    for (const Node* p = mParent; p != nullptr; p = p->mParent) {
        result = p->localTransform() * result;
    }
    return result;
}

Vec2 Node::worldPosition() const {
    // The position is already in the parent's space, so the node's own rotation and scale play no
    // part.
    return mParent == nullptr ? mPosition : mParent->worldTransform().apply(mPosition);
}

void Node::setWorldPosition(Vec2 world) {
    mPosition = mParent == nullptr ? world : mParent->worldTransform().inverse().apply(world);
}

Vec2 Node::worldToLocal(Vec2 world) const {
    return worldTransform().inverse().apply(world);
}

bool Node::contains(Vec2 world) const {
    const Affine transform = worldTransform();
    if (transform.singular()) {
        return false;
    }
    const Vec2 local = transform.inverse().apply(world);
    // The local origin is the centre and edges count as inside: a size of 100 x 40 takes x from
    // -50 to 50 and y from -20 to 20.
    return std::fabs(local.x) <= mSize.x * 0.5F && std::fabs(local.y) <= mSize.y * 0.5F;
}

Node* Node::hitTest(Vec2 world) {
    if (!mActiveInHierarchy) {
        return nullptr;
    }
    if (mClipsChildren && !contains(world)) {
        return nullptr;  // nothing of the subtree shows outside the rectangle
    }
    // Last sibling first, and children before their parent. Unless the node clips, a child can be
    // hit outside the parent's rectangle, even when the parent is not interactive.
    for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it) {
        if (Node* hit = (*it)->hitTest(world)) {
            return hit;
        }
    }
    return mInteractive && contains(world) ? this : nullptr;
}

void Node::attach(std::unique_ptr<Component> component) {
    Component& ref = *component;
    // Stored before awake, so that awake finds the component on its node; refreshLive follows, so
    // awake comes before onEnable.
    mComponents.push_back(std::move(component));
    ref.awake();
    ref.refreshLive();
}

void Node::destroy() {
    // A repeated call does nothing, nor does a call on a node without a parent.
    if (mDestroyPending || mParent == nullptr) {
        return;
    }
    mDestroyPending = true;
    mApp.scheduleDestroy(*this);
}

namespace {

std::unique_ptr<Node> copyNodes(const Node& from) {
    auto copy = std::make_unique<Node>(from.app(), from.name());
    copy->setPosition(from.position());
    copy->setRotation(from.rotation());
    copy->setScale(from.scale());
    copy->setSize(from.size());
    copy->setColor(from.color());
    copy->setInteractive(from.interactive());
    copy->setClipsChildren(from.clipsChildren());
    // Set before the children are added, so they take the right state as they join.
    copy->setActive(from.activeSelf());
    for (const auto& child : from.children()) {
        copy->addChild(copyNodes(*child));
    }
    return copy;
}

void copyComponents(const Node& from, Node& to) {
    for (const auto& component : from.components()) {
        // A component whose cloneTo gives null is left out of the copy.
        if (auto copy = component->cloneTo(to)) {
            to.adoptComponent(std::move(copy), false);
        }
    }
    for (std::size_t i = 0; i < from.childCount(); ++i) {
        // Pairs children by index, which needs the copy to have the same children in the same
        // order, as copyNodes leaves them.
        copyComponents(from.child(i), to.child(i));
    }
}

}  // namespace

Node& Node::cloneUnder(Node& parent) const {
    // The nodes find their place first, so that the copied components wake up already as
    // active or inactive as they will be; and every copy is in place before any wakes, so
    // that an awake sees the whole copy, its children's components included.
    Node& copy = parent.addChild(copyNodes(*this));
    copyComponents(*this, copy);
    copy.wakeSubtree();
    return copy;
}

void Node::adoptComponent(std::unique_ptr<Component> component, bool wake) {
    if (wake) {
        attach(std::move(component));
    } else {
        // Neither awake nor live yet: wakeSubtree must follow.
        mComponents.push_back(std::move(component));
    }
}

void Node::wakeSubtree() {
    // Two passes, so that every awake has run before the first onEnable.
    forEachComponent([](Component& component) { component.awake(); });
    forEachComponent([](Component& component) { component.refreshLive(); });
}

}  // namespace kaz
