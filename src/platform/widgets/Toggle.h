// An on/off choice. It carries a tag text (what the choice stands for, such as a number
// of players) and may show a graphic node while on. A tap flips it; toggles joined in one
// `ToggleGroup` are exclusive: turning one on turns the others off, and a tap on the one
// that is on leaves it on, so that one choice always stays made. `onValueChanged` is
// raised after every change of the value, with the toggle.
#pragma once

#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Event.h"

namespace kaz {

class Toggle;

class ToggleGroup {
public:
    ToggleGroup() = default;
    ToggleGroup(const ToggleGroup&) = delete;
    ToggleGroup& operator=(const ToggleGroup&) = delete;
    ~ToggleGroup();

    // The first toggle of the group that is on, in the order they joined; none if none.
    [[nodiscard]] Toggle* active() const;
    [[nodiscard]] const std::vector<Toggle*>& toggles() const { return mToggles; }

private:
    friend class Toggle;
    void join(Toggle& toggle);
    void leave(Toggle& toggle);
    void turnOffOthers(const Toggle& on);

    std::vector<Toggle*> mToggles;
};

class Toggle : public Component {
public:
    explicit Toggle(Node& node, std::string tag = {}, bool isOn = false);
    ~Toggle() override;

    [[nodiscard]] const std::string& tag() const { return mTag; }
    void setTag(std::string tag) { mTag = std::move(tag); }

    [[nodiscard]] bool isOn() const { return mIsOn; }
    // Sets the value; a change raises onValueChanged (and in a group, turning on turns
    // the others off first).
    void setIsOn(bool on);

    // The node shown exactly while the toggle is on (a check mark); none by default.
    void setGraphic(Node* graphic);
    // Joins a group (leaving any other); null leaves it. The group must outlive the toggle
    // or be left first.
    void setGroup(ToggleGroup* group);
    [[nodiscard]] ToggleGroup* group() const { return mGroup; }

    Event<Toggle&> onValueChanged;

    void onTap() override;

private:
    friend class ToggleGroup;
    void syncGraphic();

    std::string mTag;
    bool mIsOn;
    Node* mGraphic = nullptr;
    ToggleGroup* mGroup = nullptr;
};

}  // namespace kaz
