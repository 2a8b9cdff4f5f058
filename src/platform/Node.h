// A node of the retained scene graph: name, activity, local transform (position,
// Euler rotation in degrees, scale), size, tint, children in drawing order (later
// children draw over earlier ones) and components. The graph exists with or without a
// window. Coordinates are logical canvas units, origin at the canvas centre, y up; a
// node's position is its centre and its size extends half each way.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/Math.h"

namespace kaz {

class App;
class Component;

// A 2D affine transform: x' = a*x + b*y + tx, y' = c*x + d*y + ty.
struct Affine {
    float a = 1.0F, b = 0.0F, c = 0.0F, d = 1.0F, tx = 0.0F, ty = 0.0F;

    [[nodiscard]] Vec2 apply(Vec2 p) const {
        return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty};
    }
    [[nodiscard]] Affine operator*(const Affine& o) const;
    [[nodiscard]] Affine inverse() const;  // identity if singular
    [[nodiscard]] bool singular() const;
};

class Node {
public:
    Node(App& app, std::string name);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node();

    [[nodiscard]] App& app() const { return mApp; }
    [[nodiscard]] const std::string& name() const { return mName; }
    void setName(std::string name) { mName = std::move(name); }

    // Hierarchy. Children are owned; the order of children is the drawing order.
    Node& createChild(std::string name);
    Node& addChild(std::unique_ptr<Node> child);
    // Moves this node (and its ownership) under another parent, as its last child.
    void setParent(Node& parent);
    std::unique_ptr<Node> detach();
    [[nodiscard]] Node* parent() const { return mParent; }
    [[nodiscard]] const std::vector<std::unique_ptr<Node>>& children() const { return mChildren; }
    [[nodiscard]] std::size_t childCount() const { return mChildren.size(); }
    [[nodiscard]] Node& child(std::size_t index) const { return *mChildren.at(index); }
    // A direct child by name, or a path of names separated by '/'.
    [[nodiscard]] Node* find(std::string_view path) const;
    // The first node of that name in this subtree, depth first, this node included.
    [[nodiscard]] Node* findDeep(std::string_view name);
    [[nodiscard]] std::size_t siblingIndex() const;
    void setSiblingIndex(std::size_t index);
    void setAsLastSibling();   // draw over the siblings
    void setAsFirstSibling();  // draw under them
    [[nodiscard]] bool isAncestorOf(const Node& other) const;

    // Activity: an inactive node is neither drawn nor hit, and its components are
    // disabled, as are those of every node below it.
    void setActive(bool active);
    [[nodiscard]] bool activeSelf() const { return mActiveSelf; }
    [[nodiscard]] bool activeInHierarchy() const { return mActiveInHierarchy; }

    // Local transform and looks.
    [[nodiscard]] Vec2 position() const { return mPosition; }
    void setPosition(Vec2 position) { mPosition = position; }
    [[nodiscard]] Vec3 rotation() const { return mRotation; }
    void setRotation(Vec3 degrees) { mRotation = degrees; }
    void setRotationZ(float degrees) { mRotation.z = degrees; }
    [[nodiscard]] Vec2 scale() const { return mScale; }
    void setScale(Vec2 scale) { mScale = scale; }
    void setScale(float uniform) { mScale = {uniform, uniform}; }
    [[nodiscard]] Vec2 size() const { return mSize; }
    void setSize(Vec2 size) { mSize = size; }
    [[nodiscard]] Color color() const { return mColor; }
    void setColor(Color color) { mColor = color; }

    // Transform to the parent's space; rotations about x and y foreshorten like a card
    // turned in depth.
    [[nodiscard]] Affine localTransform() const;
    [[nodiscard]] Affine worldTransform() const;
    [[nodiscard]] Vec2 worldPosition() const;
    void setWorldPosition(Vec2 world);
    [[nodiscard]] Vec2 worldToLocal(Vec2 world) const;
    // Whether a world point falls inside this node's rectangle.
    [[nodiscard]] bool contains(Vec2 world) const;

    // Whether the node takes pointer input (and so also blocks it from what lies below).
    [[nodiscard]] bool interactive() const { return mInteractive; }
    void setInteractive(bool interactive) { mInteractive = interactive; }
    // The topmost active, interactive node of this subtree under a world point.
    [[nodiscard]] Node* hitTest(Vec2 world);
    // Whether the node's rectangle clips what lies below it, when drawn and when hit (a
    // scroll view's viewport).
    [[nodiscard]] bool clipsChildren() const { return mClipsChildren; }
    void setClipsChildren(bool clips) { mClipsChildren = clips; }

    // Components, in the order added.
    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T& ref = *component;
        attach(std::move(component));
        return ref;
    }
    template <class T>
    [[nodiscard]] T* getComponent() const {
        for (const auto& component : mComponents) {
            if (auto* typed = dynamic_cast<T*>(component.get())) {
                return typed;
            }
        }
        return nullptr;
    }
    [[nodiscard]] const std::vector<std::unique_ptr<Component>>& components() const {
        return mComponents;
    }

    // Removes the node at the end of the frame. Until then it stays as it is.
    void destroy();
    [[nodiscard]] bool destroyPending() const { return mDestroyPending; }

    // A deep copy (nodes, and the components that can copy themselves) as the last child
    // of `parent`. The copied components wake once the whole copy is in place.
    Node& cloneUnder(Node& parent) const;
    // Adds a component made elsewhere: at once as addComponent would, or (wake false)
    // without waking it yet.
    void adoptComponent(std::unique_ptr<Component> component, bool wake = true);

    // Tweens running on this node; its destructor stops them when there are any.
    std::uint32_t mTweenCount = 0;

private:
    friend class App;
    void attach(std::unique_ptr<Component> component);
    void refreshActive(bool parentActive);
    void teardown();
    std::size_t markTornDown();  // how many nodes of the subtree have tweens
    template <class Fn>
    void forEachComponent(Fn fn);  // the subtree's, parents first
    void wakeSubtree();
    std::unique_ptr<Node> takeFromParent();  // without a change of activity

    App& mApp;
    std::string mName;
    Node* mParent = nullptr;
    std::vector<std::unique_ptr<Node>> mChildren;
    std::vector<std::unique_ptr<Component>> mComponents;
    Vec2 mPosition;
    Vec3 mRotation;
    Vec2 mScale{1.0F, 1.0F};
    Vec2 mSize;
    Color mColor = kWhite;
    bool mActiveSelf = true;
    bool mActiveInHierarchy = true;  // a node starts as its own root
    bool mInteractive = false;
    bool mClipsChildren = false;
    bool mDestroyPending = false;
    bool mTornDown = false;
};

}  // namespace kaz
