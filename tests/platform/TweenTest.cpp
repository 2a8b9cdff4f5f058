// Tweens and clips: values over time, delays, callbacks, and ends that do not call back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/App.h"
#include "platform/ClipPlayer.h"
#include "platform/Node.h"
#include "platform/Owner.h"

namespace kaz {
namespace {

// Starts tweens and clips on nodes of a headless app, advances time in chosen frame steps and
// reads the animated values back. A tween is started through the app's TweenSystem, and delay,
// owner and onComplete are chained onto the handle it returns. Values change only as frames run,
// so a check straight after a start still sees the old value. Completion callbacks count into
// locals of the test, which tells a tween that reached its end from one that was stopped.
constexpr double kStep = 1.0 / 60.0;

struct TweenFixture : ::testing::Test {
    std::unique_ptr<App> app = App::headless(1);
    // Needs app to be built already, so it must stay below it; the scene owns the node and this is
    // just a reference.
    Node& node = app->sceneRoot().createChild("n");
    TweenSystem& tweens() { return app->tweens(); }
};

struct KindCase {
    const char* name;
    std::function<TweenHandle(TweenSystem&, Node&)> start;  // 1 s, to a target
    std::function<float(const Node&)> read;                 // the animated value
    // Nothing sets this value beforehand, so it has to match what a newly created node has: scale
    // 1, position and rotation 0, colour channels 1.
    float from;
    float to;
};

class TweenKind : public TweenFixture, public ::testing::WithParamInterface<KindCase> {};

TEST_P(TweenKind, MovesFromTheStartValueToTheTargetAndCallsBackOnce) {
    const KindCase& c = GetParam();
    int completions = 0;
    c.start(tweens(), node).onComplete([&] { ++completions; });
    app->advance(0.5, kStep);
    const float halfway = c.read(node);
    // The tolerance is 2% of the distance travelled, so the move over 300 may be off by 6 and the
    // fade over 1 by 0.02.
    EXPECT_NEAR(halfway, (c.from + c.to) / 2.0F, std::fabs(c.to - c.from) * 0.02F) << c.name;
    app->advance(0.5, kStep);
    EXPECT_FLOAT_EQ(c.read(node), c.to) << c.name;
    EXPECT_EQ(completions, 1);
    // Runs on past the end to show that the callback does not fire a second time.
    app->advance(0.5, kStep);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(tweens().isTweening(node));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TweenKind,
    ::testing::Values(
        KindCase{"scale",
                 [](TweenSystem& system, Node& n) {
                     return system.scale(n, {0.0F, 0.0F}, 1.0F);
                 },
                 [](const Node& n) { return n.scale().x; }, 1.0F, 0.0F},
        KindCase{"move",
                 [](TweenSystem& system, Node& n) {
                     return system.move(n, {300.0F, 0.0F}, 1.0F);
                 },
                 [](const Node& n) { return n.position().x; }, 0.0F, 300.0F},
        KindCase{"moveY",
                 [](TweenSystem& system, Node& n) { return system.moveY(n, -80.0F, 1.0F); },
                 [](const Node& n) { return n.position().y; }, 0.0F, -80.0F},
        KindCase{"rotate",
                 [](TweenSystem& system, Node& n) {
                     return system.rotate(n, {0.0F, 0.0F, -60.0F}, 1.0F);
                 },
                 [](const Node& n) { return n.rotation().z; }, 0.0F, -60.0F},
        KindCase{"color",
                 [](TweenSystem& system, Node& n) {
                     return system.color(n, Color{0.0F, 0.0F, 1.0F, 0.0F}, 1.0F);
                 },
                 [](const Node& n) { return n.color().r; }, 1.0F, 0.0F},
        KindCase{"alpha", [](TweenSystem& system, Node& n) { return system.alpha(n, 0.0F, 1.0F); },
                 [](const Node& n) { return n.color().a; }, 1.0F, 0.0F}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(TweenFixture, ADelayedTweenStartsFromTheValueItFindsWhenTheDelayIsOver) {
    tweens().moveX(node, 100.0F, 0.5F).delay(1.0F);
    app->advance(0.5, kStep);
    EXPECT_FLOAT_EQ(node.position().x, 0.0F);
    node.setPosition({50.0F, 0.0F});  // moved by something else before the tween begins
    // One frame into the tween. At an even speed it has moved 50 / 30 = 1.67 from 50, within the
    // tolerance of 2; a start value taken before the delay would give a position near 3.
    app->advance(0.5 + kStep, kStep);
    EXPECT_NEAR(node.position().x, 50.0F, 2.0F);
    app->advance(0.6, kStep);
    EXPECT_FLOAT_EQ(node.position().x, 100.0F);
}

TEST_F(TweenFixture, TheTimeToTheNextEndCountsDelaysAndLandsAFrameOnTheEnding) {
    // With nothing running there is no next end, and the result is empty.
    EXPECT_FALSE(tweens().timeToNextEnd());
    bool done = false;
    tweens().moveX(node, 100.0F, 0.5F).delay(1.0F).onComplete([&] { done = true; });
    // Ends at 2.0 s, later than the other's 1.0 + 0.5 = 1.5 s, so the nearer of the two ends has
    // to be picked.
    tweens().moveY(node, 10.0F, 2.0F);
    ASSERT_TRUE(tweens().timeToNextEnd());
    EXPECT_NEAR(*tweens().timeToNextEnd(), 1.5, 1e-9);
    // A single frame of one second uses up the delay and leaves 0.5 s of the first tween.
    app->advance(1.0, 1.0);
    EXPECT_NEAR(*tweens().timeToNextEnd(), 0.5, 1e-9);
    app->advance(*tweens().timeToNextEnd(), 0.5);  // one frame exactly onto the end
    EXPECT_TRUE(done);
    // At 1.5 s the first tween is gone and the second has 2.0 - 1.5 = 0.5 s left.
    EXPECT_NEAR(*tweens().timeToNextEnd(), 0.5, 1e-9);
}

TEST_F(TweenFixture, EveryEaseStartsAtZeroAndEndsAtOne) {
    for (Ease ease :
         {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InCubic, Ease::OutCubic,
          Ease::InOutCubic, Ease::InSine, Ease::OutSine, Ease::InOutSine, Ease::InBack,
          Ease::OutBack, Ease::InOutBack, Ease::OutElastic, Ease::OutBounce}) {
        EXPECT_NEAR(applyEase(ease, 0.0F), 0.0F, 1e-5F) << static_cast<int>(ease);
        EXPECT_NEAR(applyEase(ease, 1.0F), 1.0F, 1e-5F) << static_cast<int>(ease);
    }
    EXPECT_GT(applyEase(Ease::OutBack, 0.7F), 1.0F);  // overshoots, as a dialog pops in
}

TEST_F(TweenFixture, APunchSwellsAndSettlesBackToTheStartingScale) {
    // A start other than the default 1 shows that the punch returns to the scale it found.
    node.setScale(2.0F);
    tweens().punchScale(node, {0.5F, 0.5F}, 0.6F);
    float largest = 0.0F;
    // 40 frames are about 0.67 s, just past the punch's 0.6 s, so the loop sees both the peak and
    // the settled end.
    for (int i = 0; i < 40; ++i) {
        app->advance(kStep, kStep);
        largest = std::max(largest, node.scale().x);
    }
    EXPECT_GT(largest, 2.2F);
    EXPECT_FLOAT_EQ(node.scale().x, 2.0F);
    EXPECT_FLOAT_EQ(node.scale().y, 2.0F);
}

TEST_F(TweenFixture, EndingTheNodeOrTheOwnerStopsTheTweenWithoutACallback) {
    int completions = 0;
    Node& doomed = app->sceneRoot().createChild("doomed");
    tweens().scale(doomed, {0.0F, 0.0F}, 0.5F).onComplete([&] { ++completions; });
    auto owner = std::make_unique<Owner>(*app);
    // The node lives on here; the tween ends because the owner attached to it goes.
    tweens().scale(node, {0.0F, 0.0F}, 0.5F).owner(*owner).onComplete([&] { ++completions; });
    TweenHandle cancelled =
        tweens().move(node, {5.0F, 5.0F}, 0.5F).onComplete([&] { ++completions; });
    // Stops at 0.2 s of 0.5 s, so all three tweens are still under way when their node, their
    // owner or their handle ends them.
    app->advance(0.2);
    doomed.destroy();
    owner.reset();
    cancelled.cancel();
    EXPECT_FALSE(cancelled.running());
    app->advance(1.0);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(tweens().count(), 0U);
}

TEST_F(TweenFixture, RemovingAParentStopsTheTweensOfItsWholeSubtree) {
    int completions = 0;
    Node& hand = app->sceneRoot().createChild("hand");
    for (int i = 0; i < 3; ++i) {
        // The tweened node sits two levels below the hand, so stopping the tweens of direct
        // children would not be enough.
        Node& card = hand.createChild("card").createChild("face");
        tweens().moveX(card, 10.0F, 0.5F).onComplete([&] { ++completions; });
    }
    tweens().scale(hand, {2.0F, 2.0F}, 0.5F).onComplete([&] { ++completions; });
    tweens().scale(node, {2.0F, 2.0F}, 0.5F).onComplete([&] { ++completions; });  // not below
    hand.destroy();
    app->advance(1.0);
    // Five tweens were started and four of them lie on the hand or below it; the one on the
    // fixture's node is left to complete.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(tweens().count(), 0U);
}

TEST_F(TweenFixture, ATweenChainedFromACallbackMovesFromTheNextFrame) {
    // The bobbing-arrow pattern: each move starts the next when it ends.
    std::function<void()> up;
    // Both functions are declared before either is filled, as each one refers to the other.
    std::function<void()> down;
    int legs = 0;
    up = [&] {
        ++legs;
        tweens().moveY(node, 8.0F, 0.5F).onComplete(down);
    };
    down = [&] {
        ++legs;
        tweens().moveY(node, 0.0F, 0.5F).onComplete(up);
    };
    // Called only once both are assigned, because up hands down to onComplete and would otherwise
    // pass an empty function.
    up();
    app->advance(0.5, kStep);  // first leg done; its callback started the second
    EXPECT_FLOAT_EQ(node.position().y, 8.0F);
    app->advance(kStep, kStep);
    EXPECT_LT(node.position().y, 8.0F);
    app->advance(2.0, kStep);
    // About 2.5 s pass in legs of 0.5 s, counted as they start. Five leaves room for a frame lost
    // at each change of direction.
    EXPECT_GE(legs, 5);
    // Each leg begins when the one before it has ended, so they never pile up.
    EXPECT_EQ(tweens().count(), 1U);
}

TEST_F(TweenFixture, AZeroLengthTweenLandsOnTheNextFrame) {
    int completions = 0;
    tweens().scale(node, {0.0F, 0.0F}, 0.0F).onComplete([&] { ++completions; });
    // Even with no length the tween leaves the value alone until a frame runs.
    EXPECT_FLOAT_EQ(node.scale().x, 1.0F);
    app->runFrame();
    EXPECT_FLOAT_EQ(node.scale().x, 0.0F);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenFixture, AClipPlaysForItsLengthPosesItsNodeAndThenFinishes) {
    // The pose makes progress readable from the scale: 1.5 halfway and 2 at the end.
    app->clips().define("KAZ", 1.0F, [](Node& n, float f) { n.setScale(1.0F + f); });
    auto& player = node.addComponent<ClipPlayer>();
    std::vector<std::string> finished;
    auto subscription =
        player.onFinished.subscribe([&](const std::string& name) { finished.push_back(name); });
    // An unknown name is refused with false and leaves the player idle.
    EXPECT_FALSE(player.play("missing"));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.play("KAZ"));
    app->advance(0.5, kStep);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_NEAR(node.scale().x, 1.5F, 0.05F);
    // 1.1 s in all, more than the clip's length; the scale of exactly 2 shows that the last pose
    // is the clip's end and not a value beyond it.
    app->advance(0.6, kStep);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FLOAT_EQ(node.scale().x, 2.0F);
    // One entry: the clip reports its end once, and the refused name reports nothing.
    EXPECT_EQ(finished, (std::vector<std::string>{"KAZ"}));
}

}  // namespace
}  // namespace kaz
