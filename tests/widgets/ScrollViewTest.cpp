#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/App.h"
#include "platform/Node.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/ScrollView.h"

namespace kaz {
namespace {

// A strip of ten 100-wide items in a 400-wide viewport at the canvas centre.
struct Strip : ::testing::Test {
    void SetUp() override {
        app = App::headless(1);
        app->logger().setSink(nullptr);
        view = &ScrollView::build(app->sceneRoot(), "Strip", {400.0F, 100.0F});
        view->setContentSize({1000.0F, 100.0F});
        for (int i = 0; i < 10; ++i) {
            Node& item = view->content().createChild("Item" + std::to_string(i));
            // Item i is centred at -450 + 100i within the content. With the content at x = 300,
            // item 0 is at -150 on the canvas and item 6 at 450, past the view's right edge at
            // 200.
            item.setPosition({-450.0F + 100.0F * static_cast<float>(i), 0.0F});
            item.setSize({90.0F, 90.0F});
            view->relayDragsFrom(item);
            item.addComponent<Button>([this, i] {
                // Counts a pick only when the press did not become a drag, so tapped lists real
                // taps in their order.
                if (!view->lastPressWasDrag()) {
                    tapped.push_back(i);
                }
            });
            items.push_back(&item);
        }
    }

    // Gives no pointerMove: the whole way between the points arrives with the release, after the
    // given time. The last runFrame lets the view take the release in.
    void drag(Vec2 from, Vec2 to, double seconds) {
        app->input().pointerDown(from);
        app->advance(seconds);
        app->input().pointerUp(to);
        app->runFrame();
    }

    std::unique_ptr<App> app;
    ScrollView* view = nullptr;
    std::vector<Node*> items;
    std::vector<int> tapped;
};

TEST_F(Strip, StartsAtTheLeftEndAndMapsPositionsToTheContent) {
    EXPECT_FLOAT_EQ(view->horizontalNormalizedPosition(), 0.0F);
    EXPECT_FLOAT_EQ(view->content().position().x, 300.0F);  // left ends aligned
    view->setHorizontalNormalizedPosition(1.0F);
    EXPECT_FLOAT_EQ(view->content().position().x, -300.0F);
    view->setHorizontalNormalizedPosition(0.5F);
    EXPECT_FLOAT_EQ(view->content().position().x, 0.0F);
    EXPECT_FLOAT_EQ(view->horizontalNormalizedPosition(), 0.5F);
}

// A column scrolls the same way up and down: 0 shows the content's bottom end, 1 its top.
TEST(Column, MapsVerticalPositionsToTheContentsEnds) {
    auto app = App::headless(1);
    app->logger().setSink(nullptr);
    // The two flags switch the direction: sideways off, up and down on.
    ScrollView& column =
        ScrollView::build(app->sceneRoot(), "Column", {100.0F, 400.0F}, false, true);
    column.setContentSize({100.0F, 1000.0F});
    EXPECT_FLOAT_EQ(column.verticalNormalizedPosition(), 0.0F);
    EXPECT_FLOAT_EQ(column.content().position().y, 300.0F);  // bottom ends aligned
    column.setVerticalNormalizedPosition(1.0F);
    EXPECT_FLOAT_EQ(column.content().position().y, -300.0F);  // top ends aligned
    EXPECT_FLOAT_EQ(column.verticalNormalizedPosition(), 1.0F);
    column.setVerticalNormalizedPosition(0.25F);
    EXPECT_FLOAT_EQ(column.content().position().y, 150.0F);
    EXPECT_FLOAT_EQ(column.verticalNormalizedPosition(), 0.25F);
}

TEST_F(Strip, TheViewportClipsItemsForTaps) {
    EXPECT_TRUE(Input::visiblePoint(*items[0]).has_value());
    EXPECT_FALSE(Input::visiblePoint(*items[6]).has_value());  // beyond the right edge
    view->setHorizontalNormalizedPosition(1.0F);
    EXPECT_FALSE(Input::visiblePoint(*items[0]).has_value());
    ASSERT_TRUE(app->input().tap(*items[9]));
    app->runFrame();
    EXPECT_EQ(tapped, std::vector<int>{9});
}

TEST_F(Strip, AGlideSlowsDownAndStops) {
    view->setVelocity({-900.0F, 0.0F});
    app->advance(1.0 / 60.0);
    // The speed is negative: the content goes left while the normalized position grows.
    const float afterOne = view->horizontalNormalizedPosition();
    EXPECT_GT(afterOne, 0.0F);
    app->advance(0.5);
    const float speedAfterHalf = std::abs(view->velocity().x);
    EXPECT_LT(speedAfterHalf, 900.0F * 0.5F);  // 0.135 a second left: about 0.37 after half
    EXPECT_GT(speedAfterHalf, 900.0F * 0.3F);
    // Long enough for the decay to end in an exact zero, not in a small speed that would still
    // shift the strip in the last second.
    app->advance(4.0);
    EXPECT_EQ(view->velocity().x, 0.0F);
    const float rest = view->horizontalNormalizedPosition();
    // Glide distance v0 / ln(1/0.135) = 450 units of the 600 the content can travel.
    EXPECT_NEAR(rest, 450.0F / 600.0F, 0.03F);
    app->advance(1.0);
    EXPECT_FLOAT_EQ(view->horizontalNormalizedPosition(), rest);
}

TEST_F(Strip, ContentPushedPastAnEndSpringsBack) {
    // At this speed a free glide would cover about 2000 units, far more than the 600 there are, so
    // the content has to run into its end.
    view->setVelocity({-4000.0F, 0.0F});
    app->advance(0.4);
    EXPECT_GT(view->horizontalNormalizedPosition(), 0.99F);
    app->advance(1.0);
    EXPECT_FLOAT_EQ(view->horizontalNormalizedPosition(), 1.0F);
    EXPECT_EQ(view->velocity().x, 0.0F);

    // By the mapping, -0.2 stands for x = 420, 120 units beyond the start at 300.
    view->setHorizontalNormalizedPosition(-0.2F);
    app->advance(1.0);
    EXPECT_FLOAT_EQ(view->horizontalNormalizedPosition(), 0.0F);
}

TEST_F(Strip, ADragOverAnItemMovesTheStripAndGlidesOnWithoutPickingTheItem) {
    drag({-100.0F, 0.0F}, {-250.0F, 0.0F}, 0.25);  // 150 units in a quarter second
    EXPECT_TRUE(view->lastPressWasDrag());
    EXPECT_TRUE(tapped.empty());
    // 150 units in 0.25 s make 600 units a second; the check asks for more than half of that.
    EXPECT_LT(view->velocity().x, -300.0F);
    const float released = view->content().position().x;
    EXPECT_LT(released, 300.0F - 150.0F + 1.0F);
    app->advance(0.3);
    EXPECT_LT(view->content().position().x, released);  // still gliding left
}

TEST_F(Strip, TheStripFollowsTheFingerAndGlidesOnlyWhenLetGoInMotion) {
    struct Release {
        double restBeforeRelease;
        bool glides;
    };
    for (const Release c : {Release{0.0, true}, Release{0.3, false}}) {
        // gtest has already called SetUp once; this call gives each case a new app and a strip at
        // rest at x = 300.
        SetUp();
        const float start = view->content().position().x;
        app->input().pointerDown({100.0F, 0.0F});
        app->runFrame();
        for (int frame = 1; frame <= 10; ++frame) {  // 20 units a frame to the left
            app->input().pointerMove({100.0F - 20.0F * static_cast<float>(frame), 0.0F});
            app->advance(1.0 / 60.0);
        }
        EXPECT_NEAR(view->content().position().x, start - 200.0F, 0.01F);  // held under the finger
        EXPECT_TRUE(tapped.empty());
        // The drag ran at 1200 units a second. Holding still for 0.3 s must use that speed up,
        // while with 0.0 the release follows the last move at once.
        app->advance(c.restBeforeRelease);
        app->input().pointerUp({-100.0F, 0.0F});
        app->runFrame();  // a frame of no length: the release, before any glide
        const float released = view->content().position().x;
        EXPECT_NEAR(released, start - 200.0F, 0.01F);
        app->advance(0.2);
        if (c.glides) {
            EXPECT_LT(view->content().position().x, released - 50.0F);
        } else {
            EXPECT_FLOAT_EQ(view->content().position().x, released);
        }
        EXPECT_TRUE(tapped.empty());
    }
}

TEST_F(Strip, AShortPressIsATapAndAPressCatchesAGlide) {
    view->setVelocity({-900.0F, 0.0F});
    // No time passes in this frame, so item 1 is still at x = -50 for the press.
    app->runFrame();
    app->input().pointerDown(items[1]->worldPosition());
    app->runFrame();
    EXPECT_EQ(view->velocity().x, 0.0F);
    const float caught = view->content().position().x;
    app->advance(0.2);
    EXPECT_FLOAT_EQ(view->content().position().x, caught);
    app->input().pointerUp(items[1]->worldPosition());
    app->runFrame();
    EXPECT_FALSE(view->lastPressWasDrag());
    EXPECT_EQ(tapped, std::vector<int>{1});
}

TEST_F(Strip, AVerticalDragMovesAHorizontalStripNot) {
    // 80 units straight up, across the only direction the strip scrolls in, so the press does not
    // count as a drag.
    drag({0.0F, -40.0F}, {0.0F, 40.0F}, 0.1);
    EXPECT_FALSE(view->lastPressWasDrag());
    EXPECT_FLOAT_EQ(view->content().position().y, 0.0F);
}

}  // namespace
}  // namespace kaz
