#include <gtest/gtest.h>

#include <vector>

#include "frontend/ArrowMove.h"
#include "frontend/ButtonTap.h"
#include "frontend/Loader.h"
#include "frontend/LoadingAnimator.h"
#include "platform/App.h"
#include "platform/Node.h"

namespace kaz {
namespace {

struct Presentation : ::testing::Test {
    void SetUp() override {
        app = App::headless(1);
        app->logger().setSink(nullptr);
        element = &app->sceneRoot().createChild("Element");
        element->setSize({80.0F, 80.0F});
    }

    std::unique_ptr<App> app;
    // Belongs to the app's scene, so it is usable only while app lives.
    Node* element = nullptr;
};

TEST_F(Presentation, LoaderTurnsAtItsSpeedAboutEachAxis) {
    element->addComponent<Loader>();
    app->advance(1.0);
    EXPECT_NEAR(element->rotation().y, 20.0F, 0.5F);
    EXPECT_FLOAT_EQ(element->rotation().x, 0.0F);
    // 18.5 seconds at 20 degrees a second make 370, which reads as 10.
    app->advance(17.5);  // past a whole turn the angle starts again from 0
    EXPECT_NEAR(element->rotation().y, 10.0F, 0.5F);

    Node& other = app->sceneRoot().createChild("Other");
    other.addComponent<Loader>(Vec3{0.0F, 0.0F, -90.0F});
    app->advance(1.0);
    // Negative speeds wrap too: -90 reads as 270.
    EXPECT_NEAR(other.rotation().z, 270.0F, 0.5F);
}

TEST_F(Presentation, LoadingAnimatorStepsFourDegreesAboutEachFrameAndWrapsTo359) {
    LoadingAnimator& animator = element->addComponent<LoadingAnimator>();
    // The first step is taken as the component is added: 359 - 4 = 355.
    EXPECT_FLOAT_EQ(element->rotation().z, 355.0F);
    std::vector<float> angles{element->rotation().z};
    for (int frame = 0; frame < 120; ++frame) {
        app->advance(1.0 / 60.0);
        if (element->rotation().z != angles.back()) {
            angles.push_back(element->rotation().z);
        }
    }
    // Each step turns back by 4 degrees; after 3 comes 359 (-1 reads as 359).
    for (std::size_t i = 1; i < angles.size(); ++i) {
        // From 355, 88 steps of 4 lead down to exactly 3, so 120 frames include the wrap. Whole
        // degrees are exact in a float, which lets == pick out that case.
        const float expected = angles[i - 1] == 3.0F ? 359.0F : angles[i - 1] - 4.0F;
        EXPECT_FLOAT_EQ(angles[i], expected) << "step " << i;
    }
    // Without this, an animator that never moved would pass the loop above.
    EXPECT_GE(angles.size(), 110U);  // about one step a frame
    EXPECT_TRUE(animator.isAnimating());
}

TEST_F(Presentation, LoadingAnimatorRestartsFrom359WhenShownAgain) {
    LoadingAnimator& animator = element->addComponent<LoadingAnimator>();
    app->advance(0.5);
    element->setActive(false);
    EXPECT_FALSE(animator.isAnimating());
    const float stopped = element->rotation().z;
    app->advance(0.5);
    EXPECT_FLOAT_EQ(element->rotation().z, stopped);
    element->setActive(true);
    EXPECT_FLOAT_EQ(element->rotation().z, 355.0F);
    app->advance(1.0 / 60.0);
    EXPECT_FLOAT_EQ(element->rotation().z, 351.0F);
    // Stops the turning while the element itself stays active.
    animator.Disable();
    app->advance(0.2);
    EXPECT_FLOAT_EQ(element->rotation().z, 351.0F);
}

TEST_F(Presentation, ArrowMoveBobsEightUnitsOnceASecond) {
    element->setPosition({0.0F, 0.0F});
    element->addComponent<ArrowMove>();
    app->runFrame();
    // The small excess carries the clock just past the turning point at half a second.
    app->advance(0.5 + 1e-4);
    EXPECT_NEAR(element->position().x, -13.0F, 1e-3F);
    EXPECT_NEAR(element->position().y, 8.0F, 0.05F);
    app->advance(0.5);
    EXPECT_NEAR(element->position().y, 0.0F, 0.2F);
    EXPECT_NEAR(element->position().x, -13.0F, 1e-3F);
    app->advance(0.5);
    EXPECT_NEAR(element->position().y, 8.0F, 0.2F);
    app->advance(10.0);  // forever
    EXPECT_TRUE(app->tweens().isTweening(*element));
}

TEST_F(Presentation, ButtonTapShrinksTheRestingScaleWhilePressed) {
    element->setScale(2.0F);
    element->addComponent<ButtonTap>();
    app->runFrame();
    app->input().pointerDown(element->worldPosition());
    app->runFrame();
    // 85 percent of the resting scale of 2, not of 1.
    EXPECT_FLOAT_EQ(element->scale().x, 1.7F);
    EXPECT_FLOAT_EQ(element->scale().y, 1.7F);
    app->input().pointerUp({500.0F, 300.0F});  // released elsewhere: restored all the same
    app->runFrame();
    EXPECT_EQ(element->scale(), (Vec2{2.0F, 2.0F}));
}

}  // namespace
}  // namespace kaz
