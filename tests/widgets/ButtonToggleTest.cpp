#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Toggle.h"

namespace kaz {
namespace {

struct Widgets : ::testing::Test {
    void SetUp() override {
        app = App::headless(1);
        app->logger().setSink(nullptr);
    }

    // The image is added here, before a test adds its button, so the button has a picture to swap.
    // The fixed size of 100 x 60 lets tests choose points that surely miss the node.
    Node& node(const std::string& name, Vec2 position, std::string sprite = {}) {
        Node& made = app->sceneRoot().createChild(name);
        made.setPosition(position);
        made.setSize({100.0F, 60.0F});
        made.addComponent<Image>(std::move(sprite));
        return made;
    }

    void press(const Node& target) {
        app->input().pointerDown(target.worldPosition());
        app->runFrame();
    }
    void release(Vec2 at) {
        app->input().pointerUp(at);
        app->runFrame();
    }

    std::unique_ptr<App> app;
};

TEST_F(Widgets, ButtonShowsItsPressedPictureWhileHeldAndActsOnRelease) {
    // The helper needs this-> because the new local of the same name already hides it inside its
    // own initialiser.
    Node& node = this->node("Play", {0.0F, 0.0F}, "button/green");
    int taps = 0;
    Button& button = node.addComponent<Button>([&taps] { ++taps; });
    button.setPressedSprite("button/green_pressed");

    press(node);
    EXPECT_TRUE(button.pressed());
    EXPECT_EQ(node.getComponent<Image>()->sprite(), "button/green_pressed");
    EXPECT_EQ(taps, 0);
    release(node.worldPosition());
    EXPECT_FALSE(button.pressed());
    EXPECT_EQ(node.getComponent<Image>()->sprite(), "button/green");
    EXPECT_EQ(taps, 1);

    // Dragged off before the release: the press is given up, no action.
    press(node);
    // The node is 100 x 60 at the origin, so this point is far outside it.
    release({400.0F, 300.0F});
    EXPECT_EQ(node.getComponent<Image>()->sprite(), "button/green");
    EXPECT_EQ(taps, 1);
}

TEST_F(Widgets, ButtonWithoutPressedPictureDarkensAndRestoresItsTint) {
    Node& node = this->node("Icon", {0.0F, 0.0F}, "icon/menu");
    // The uneven tint shows that the shade multiplies the colour rather than replacing it: green
    // goes from 0.5 to half the shade, and alpha stays 1.
    node.setColor({1.0F, 0.5F, 1.0F, 1.0F});
    Button& button = node.addComponent<Button>();
    press(node);
    EXPECT_FLOAT_EQ(node.color().r, Button::kPressedShade);
    EXPECT_FLOAT_EQ(node.color().g, 0.5F * Button::kPressedShade);
    EXPECT_FLOAT_EQ(node.color().a, 1.0F);
    release(node.worldPosition());
    // The exact old tint must return, not plain white.
    EXPECT_EQ(node.color(), (Color{1.0F, 0.5F, 1.0F, 1.0F}));
    EXPECT_FALSE(button.pressed());
}

TEST_F(Widgets, ButtonThatIsNotInteractableIsGreyAndIgnoresTaps) {
    Node& node = this->node("Join", {0.0F, 0.0F}, "button/blue");
    int taps = 0;
    Button& button = node.addComponent<Button>([&taps] { ++taps; });
    button.setInteractable(false);
    EXPECT_FLOAT_EQ(node.color().r, Button::kDisabledShade);
    // The tap still reports a hit on the greyed button; it is the action that is held back, so
    // taps stays 0.
    ASSERT_TRUE(app->input().tap(node));
    app->runFrame();
    EXPECT_EQ(taps, 0);
    EXPECT_FALSE(button.pressed());
    button.setInteractable(true);
    EXPECT_EQ(node.color(), kWhite);
    ASSERT_TRUE(app->input().tap(node));
    app->runFrame();
    // One and not two: the tap made while the button was off is not kept for later.
    EXPECT_EQ(taps, 1);
}

TEST_F(Widgets, ButtonHiddenWhileHeldComesBackUnpressed) {
    Node& node = this->node("Held", {0.0F, 0.0F}, "button/red");
    Button& button = node.addComponent<Button>();
    button.setPressedSprite("button/red_pressed");
    press(node);
    // No release is sent in this test, so hiding the node must itself end the press and bring back
    // the normal picture.
    node.setActive(false);
    EXPECT_FALSE(button.pressed());
    node.setActive(true);
    EXPECT_EQ(node.getComponent<Image>()->sprite(), "button/red");
}

struct ToggleRow : Widgets {
    void SetUp() override {
        // The base must run first, since node() needs the app it makes.
        Widgets::SetUp();
        for (int n = 0; n < 3; ++n) {
            Node& made = node("Toggle" + std::to_string(n), {-200.0F + 200.0F * n, 0.0F});
            // Tags run from 2 to 4 and the last toggle starts on. The nodes stand 200 apart and
            // are 100 wide, so a tap cannot meet two of them.
            Toggle& toggle = made.addComponent<Toggle>(std::to_string(n + 2), n == 2);
            toggle.setGroup(&group);
            toggle.onValueChanged.add([this](Toggle& changed) {
                // An entry is the tag and the new state, so "4-" means the toggle at index 2 went
                // off.
                changes.push_back(changed.tag() + (changed.isOn() ? "+" : "-"));
            });
            toggles.push_back(&toggle);
        }
    }

    // A failed ASSERT leaves only this helper; the calling test goes on.
    void tap(const Toggle& toggle) {
        ASSERT_TRUE(app->input().tap(toggle.node()));
        app->runFrame();
    }

    ToggleGroup group;
    std::vector<Toggle*> toggles;
    std::vector<std::string> changes;
};

TEST_F(ToggleRow, TappingAnotherToggleOfTheGroupMovesTheOneChoice) {
    ASSERT_EQ(group.active(), toggles[2]);
    tap(*toggles[0]);
    EXPECT_TRUE(toggles[0]->isOn());
    EXPECT_FALSE(toggles[1]->isOn());
    EXPECT_FALSE(toggles[2]->isOn());
    EXPECT_EQ(group.active(), toggles[0]);
    // The one that goes off is told first, then the one that comes on.
    EXPECT_EQ(changes, (std::vector<std::string>{"4-", "2+"}));
}

TEST_F(ToggleRow, TappingTheToggleThatIsOnKeepsTheChoice) {
    tap(*toggles[2]);
    EXPECT_TRUE(toggles[2]->isOn());
    // Tapping the current choice neither clears it nor sends a signal.
    EXPECT_TRUE(changes.empty());
}

TEST_F(ToggleRow, ToggleOutsideAGroupFlipsAndItsGraphicFollows) {
    toggles[1]->setGroup(nullptr);
    Node& check = toggles[1]->node().createChild("Check");
    toggles[1]->setGraphic(&check);
    // The toggle is off, so attaching the graphic hides it at once, without waiting for a change.
    EXPECT_FALSE(check.activeSelf());
    tap(*toggles[1]);
    EXPECT_TRUE(toggles[1]->isOn());
    EXPECT_TRUE(check.activeSelf());
    EXPECT_TRUE(toggles[2]->isOn());  // no longer exclusive with the others
    // Without a group a second tap switches the toggle off, which a member that is on refuses.
    tap(*toggles[1]);
    EXPECT_FALSE(toggles[1]->isOn());
    EXPECT_FALSE(check.activeSelf());
    EXPECT_EQ(group.toggles().size(), 2U);
}

TEST_F(ToggleRow, AToggleThatGoesLeavesItsGroup) {
    // From here the test asks only the group, as the stored pointer belongs to a destroyed node.
    toggles[2]->node().destroy();
    app->runFrame();
    EXPECT_EQ(group.toggles().size(), 2U);
    // The choice is not passed on to one of the two toggles left.
    EXPECT_EQ(group.active(), nullptr);
}

}  // namespace
}  // namespace kaz
