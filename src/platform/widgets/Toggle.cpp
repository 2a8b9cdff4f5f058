/*
 * Holds an on/off value, keeps a graphic in step with it and enforces the single choice within a
 * group. Group and toggle keep plain pointers to each other, and each destructor clears the link
 * on the other side.
 */
#include "platform/widgets/Toggle.h"

#include <algorithm>

#include "platform/Node.h"

namespace kaz {

ToggleGroup::~ToggleGroup() {
    for (Toggle* toggle : mToggles) {
        toggle->mGroup = nullptr;
    }
}

Toggle* ToggleGroup::active() const {
    const auto found = std::find_if(mToggles.begin(), mToggles.end(),
                                    [](const Toggle* toggle) { return toggle->isOn(); });
    return found == mToggles.end() ? nullptr : *found;
}

void ToggleGroup::join(Toggle& toggle) {
    mToggles.push_back(&toggle);
}

void ToggleGroup::leave(Toggle& toggle) {
    std::erase(mToggles, &toggle);
}

void ToggleGroup::turnOffOthers(const Toggle& on) {
    // A copy: a handler of the change may leave the group.
    const std::vector<Toggle*> toggles = mToggles;
    for (Toggle* toggle : toggles) {
        if (toggle != &on) {
            // A toggle that is already off returns at once and raises nothing.
            toggle->setIsOn(false);
        }
    }
}

Toggle::Toggle(Node& node, std::string tag, bool isOn)
    : Component(node), mTag(std::move(tag)), mIsOn(isOn) {
    node.setInteractive(true);
}

Toggle::~Toggle() {
    setGroup(nullptr);
}

void Toggle::setIsOn(bool on) {
    if (on == mIsOn) {
        return;
    }
    if (on && mGroup != nullptr) {
        // The others go off while this one still reads off, so their handlers can find no active
        // toggle in the group.
        mGroup->turnOffOthers(*this);
    }
    mIsOn = on;
    syncGraphic();
    onValueChanged.raise(*this);
}

void Toggle::setGraphic(Node* graphic) {
    mGraphic = graphic;
    syncGraphic();
}

void Toggle::setGroup(ToggleGroup* group) {
    if (group == mGroup) {
        return;
    }
    if (mGroup != nullptr) {
        mGroup->leave(*this);
    }
    mGroup = group;
    if (mGroup != nullptr) {
        mGroup->join(*this);
        // A toggle that joins while on wins over the choice the group had.
        if (mIsOn) {
            mGroup->turnOffOthers(*this);
        }
    }
}

void Toggle::onTap() {
    if (mIsOn && mGroup != nullptr) {
        return;  // the group keeps its one choice
    }
    setIsOn(!mIsOn);
}

void Toggle::syncGraphic() {
    if (mGraphic != nullptr) {
        mGraphic->setActive(mIsOn);
    }
}

}  // namespace kaz
