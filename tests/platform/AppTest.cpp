// The app: the order of a frame, pause and resume, scenes, long-lived objects, the
// per-app state, the log and the random generator.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/App.h"
#include "platform/Recorder.h"

namespace kaz {
namespace {

using testing::Recorder;
using Log = std::vector<std::string>;

// The hooks, the delayed call, the task, the tween and the components all write to one log, and
// they are set up in an order unlike the expected one (the Draw hook before Web and Network), so
// the log can only match if the app itself orders the steps. The digit in each label is the step's
// place in the frame.
TEST(App, AFrameRunsItsStepsInOrder) {
    Log steps;
    auto app = App::headless(1);
    struct Updater : Component {
        Updater(Node& n, Log& s) : Component(n), mSteps(s) {}
        void update(float /*dt*/) override { mSteps.emplace_back("6 update"); }
        Log& mSteps;
    };
    Node& node = app->sceneRoot().createChild("n");
    node.setSize({10.0F, 10.0F});
    node.setInteractive(true);
    struct Tapped : Component {
        Tapped(Node& n, Log& s) : Component(n), mSteps(s) {}
        void onTap() override { mSteps.emplace_back("1 input"); }
        Log& mSteps;
    };
    node.addComponent<Tapped>(steps);
    app->addFrameHook(FramePhase::Events, [&] { steps.emplace_back("1 events"); });
    app->addFrameHook(FramePhase::Draw, [&] { steps.emplace_back("8 draw"); });
    app->addFrameHook(FramePhase::Web, [&] { steps.emplace_back("3 web"); });
    app->addFrameHook(FramePhase::Network, [&] { steps.emplace_back("2 network"); });
    Owner owner(*app);
    owner.invoke("call", 0.0, [&] { steps.emplace_back("4 call"); });
    // The lambda is kept in a named variable because a coroutine reads the captures through the
    // closure object. A temporary closure would be gone by the time the task resumes. The await
    // puts the log line into the task step of a frame.
    auto task = [&]() -> Task {
        co_await nextFrame();
        steps.emplace_back("5 task");
    };
    owner.startTask(task());
    // A tween of zero length is complete at its first update, so its callback falls into the tween
    // step of this very frame.
    app->tweens().scale(node, {2.0F, 2.0F}, 0.0F).onComplete([&] {
        steps.emplace_back("7 tween");
    });
    node.addComponent<Updater>(steps);
    Node& doomed = app->sceneRoot().createChild("doomed");
    doomed.addComponent<Recorder>(steps, "9");
    // Destroyed before the frame begins, the node still gets its start and update, and is disabled
    // and destroyed only after the draw step.
    doomed.destroy();
    // The tap lands on the 10 by 10 node at the origin. It waits for the frame's input step: were
    // it delivered here, the clear below would wipe its line and "1 input" would be missing.
    app->input().tapAt({0.0F, 0.0F});
    // Drops whatever the setup logged, so that the comparison covers one frame alone.
    steps.clear();

    app->runFrame();

    // Starts come before the updates of step 6; a removed node still lives out its frame.
    EXPECT_EQ(steps,
              (Log{"1 events", "1 input", "2 network", "3 web", "4 call", "5 task", "9 start",
                   "6 update", "9 update", "7 tween", "8 draw", "9 disable", "9 destroy"}));
}

TEST(App, AFrameHookCanRemoveItself) {
    auto app = App::headless(1);
    int runs = 0;
    App::HookId id = 0;
    // The hook captures the id by reference and reads it only when it runs, after the assignment.
    // It is removed while its own phase is being run; at 60 frames a second the 0.1 s below is 6
    // frames, so without the removal the count would be 6.
    id = app->addFrameHook(FramePhase::Network, [&] {
        ++runs;
        app->removeFrameHook(id);
    });
    app->advance(0.1);
    EXPECT_EQ(runs, 1);
}

// Two clocks are compared: real time adds up to 1 + 20 = 21 s, while game time and the frame count
// stand still during the pause. The single frame after the resume must add 1/60 s, not the 20 s
// spent paused.
TEST(App, APausedAppRunsNoFramesAndThePauseIsNoFrameTime) {
    auto app = App::headless(1);
    std::vector<bool> pauses;
    // The subscription is held in a variable because its handler is removed when it goes out of
    // scope.
    auto subscription = app->onPause.subscribe([&](bool paused) { pauses.push_back(paused); });
    app->advance(1.0);
    const std::uint64_t frames = app->frameCount();
    const double gameTime = app->time();

    app->setPaused(true);
    app->advance(20.0);  // in the background: real time goes on, frames do not
    EXPECT_EQ(app->frameCount(), frames);
    EXPECT_NEAR(app->realTime(), 21.0, 1e-6);
    app->setPaused(false);
    app->advance(1.0 / 60.0);

    EXPECT_EQ(app->frameCount(), frames + 1);
    EXPECT_NEAR(app->time(), gameTime + 1.0 / 60.0, 1e-9);
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
}

TEST(App, AToolCanJumpFromDeadlineToDeadline) {
    auto app = App::headless(1);
    Owner owner(*app);
    std::vector<double> times;
    owner.invoke("a", 2.5, [&] { times.push_back(app->time()); });
    auto body = [&]() -> Task {
        co_await wait(4.0);
        times.push_back(app->time());
    };
    owner.startTask(body());
    owner.invoke("far", 100.0, [&] { times.push_back(app->time()); });
    // The call runs the frame itself, so the body is empty. The loop ends once no deadline is
    // left.
    while (app->advanceToNextDeadline(10.0)) {
    }
    // Each deadline in one frame; the far one in steps of at most 10 s.
    EXPECT_EQ(times, (std::vector<double>{2.5, 4.0, 100.0}));
    // One frame reaches 2.5 and one reaches 4. The remaining 96 s take nine steps of 10 s, to 94,
    // and a last one of 6 s: 1 + 1 + 10 = 12 frames.
    EXPECT_EQ(app->frameCount(), 12U);
}

// The time between real frames can't be predicted, so the limit is set to zero: the delta is then
// exactly 0 however slow the machine is, and the frame still counts.
TEST(App, ARealClockFrameCountsAtMostTheLongestFrameTime) {
    AppOptions options;
    options.maxFrameDelta = 0.0;  // every measured gap is cut to nothing
    App app(std::make_unique<RealClock>(), options);
    app.runFrame();
    EXPECT_EQ(app.deltaTime(), 0.0F);
    EXPECT_EQ(app.frameCount(), 1U);
}

struct SceneFixture : ::testing::Test {
    Log log;  // first, so that it outlives the app whose components write to it
    std::unique_ptr<App> app = App::headless(1);

    // The scenes are registered as builder functions, which run again on each load. Loading
    // TitleScene twice therefore builds a second SoundMgr, the case the long-lived object test
    // relies on.
    void SetUp() override {
        app->scenes().add("TitleScene", [this](Node& root) {
            root.createChild("title").addComponent<Recorder>(log, "title");
            Node& sound = root.createChild("SoundMgr");
            sound.addComponent<Recorder>(log, "sound");
            // Takes the node out of the scene and puts it under the persistent root, where
            // unloading the scene does not reach it.
            sound.getComponent<Recorder>()->keepAcrossScenes();
        });
        app->scenes().add("GameScene", [this](Node& root) {
            root.createChild("table").addComponent<Recorder>(log, "table");
        });
    }
};

TEST_F(SceneFixture, ASceneLoadAskedDuringAFrameHappensAtItsEnd) {
    ASSERT_TRUE(app->loadSceneNow("TitleScene"));
    app->runFrame();
    Owner owner(*app);
    bool titleStillThere = false;
    // The request is made from inside a delayed call, in the middle of a frame. The title object
    // must still be found right after it, since code later in the frame may hold references into
    // the current scene.
    owner.invoke("go", 0.0, [&] {
        EXPECT_TRUE(app->loadScene("GameScene"));
        titleStillThere = app->findObject("title") != nullptr;
    });
    log.clear();
    app->runFrame();
    EXPECT_TRUE(titleStillThere);
    EXPECT_EQ(app->sceneName(), "GameScene");
    EXPECT_EQ(app->sceneLoadCount(), 2U);
    EXPECT_EQ(app->findObject("title"), nullptr);
    EXPECT_NE(app->findObject("table"), nullptr);
    // The old scene is torn down completely before the new one is built. There is no "table start"
    // yet, because starts belong to the next frame.
    EXPECT_EQ(log, (Log{"title disable", "title destroy", "table awake", "table enable"}));
}

TEST_F(SceneFixture, AnUnknownSceneIsRefusedAndTheCurrentOneStays) {
    // With no sink, whatever the refusal logs stays out of the test's output.
    app->logger().setSink(nullptr);
    ASSERT_TRUE(app->loadSceneNow("TitleScene"));
    EXPECT_FALSE(app->loadScene("NoSuchScene"));
    // Scene loads happen at a frame's end, so a frame has to run before the test can tell that
    // none was left pending.
    app->runFrame();
    EXPECT_EQ(app->sceneName(), "TitleScene");
    EXPECT_EQ(app->sceneLoadCount(), 1U);
    EXPECT_NE(app->findObject("title"), nullptr);  // the current scene's objects stay
}

TEST_F(SceneFixture, ALongLivedObjectOutlivesScenesAndASecondCopyRemovesItself) {
    ASSERT_TRUE(app->loadSceneNow("TitleScene"));
    Node* sound = app->findObject("SoundMgr");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->parent(), &app->persistentRoot());

    app->loadSceneNow("GameScene");
    app->loadSceneNow("TitleScene");  // brings a second copy, which goes at the frame's end
    app->runFrame();

    // Comparing the pointers shows that the first object survived and not its copy; the one "sound
    // destroy" in the log is thus the copy's.
    EXPECT_EQ(app->findObject("SoundMgr"), sound);
    EXPECT_EQ(app->persistentRoot().childCount(), 1U);
    EXPECT_EQ(std::count(log.begin(), log.end(), "sound destroy"), 1);
}

// A call, a task and a tween, all due at 1 s, are left pending on a component whose scene is then
// unloaded. The clock goes on to 2 s, past their time, and the counts of zero show that they were
// removed and not merely skipped.
TEST_F(SceneFixture, UnloadingASceneCancelsWhatItsComponentsOwned) {
    ASSERT_TRUE(app->loadSceneNow("GameScene"));
    // This reference dangles once the next scene is loaded, so it is used only before that.
    Component& table = *app->findObject("table")->getComponent<Recorder>();
    bool ran = false;
    table.invoke("later", 1.0, [&] { ran = true; });
    auto body = [&]() -> Task {
        co_await wait(1.0);
        ran = true;
    };
    table.startTask(body());
    app->tweens().scale(table.node(), {0.0F, 0.0F}, 1.0F).onComplete([&] { ran = true; });
    app->loadSceneNow("TitleScene");
    app->advance(2.0);
    EXPECT_FALSE(ran);
    EXPECT_EQ(app->calls().pendingCount(), 0U);
    EXPECT_EQ(app->tasks().count(), 0U);
    EXPECT_EQ(app->tweens().count(), 0U);
}

// State is looked up by type within one app, so two apps in one process don't share it. Repeated
// calls must return the same object, or a write would be lost to the next reader.
TEST(App, EachAppHasItsOwnClassLevelState) {
    struct Settings {
        int NUM_OF_PLAYERS = 4;
    };
    auto first = App::headless(1);
    auto second = App::headless(1);
    first->global<Settings>().NUM_OF_PLAYERS = 2;
    EXPECT_EQ(first->global<Settings>().NUM_OF_PLAYERS, 2);
    EXPECT_EQ(second->global<Settings>().NUM_OF_PLAYERS, 4);
    EXPECT_EQ(&first->global<Settings>(), &first->global<Settings>());
}

TEST(App, LogLinesGoToTheSinkOrNowhere) {
    auto app = App::headless(1);
    Log lines;
    app->logger().setSink([&](std::string_view line) { lines.emplace_back(line); });
    app->log("playerIndex: ", 3);
    app->log("NextPlayer: ", 2, " isActive: ", true);
    // Numbers print as a stream prints them: six significant digits, negative ints signed.
    app->log("time ", 14.5F, " ", 1.0 / 3.0, " ", -7, ' ', std::string("end"));
    app->logger().setSink(nullptr);
    app->log("dropped");
    EXPECT_EQ(lines,
              (Log{"playerIndex: 3", "NextPlayer: 2 isActive: true", "time 14.5 0.333333 -7 end"}));
}

TEST(Random, ASeedGivesTheSameSequenceAndDrawsStayInRange) {
    Random a(42);
    Random b(42);
    std::set<std::int32_t> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::int32_t value = a.range(0, 5);
        // Each draw from one generator is matched by the same draw from the other. A draw made on
        // one side only would put the two sequences out of step for the rest of the loop.
        EXPECT_EQ(value, b.range(0, 5));
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 5);
        seen.insert(value);
        const double unit = a.value();
        EXPECT_EQ(unit, b.value());
        ASSERT_GE(unit, 0.0);
        ASSERT_LT(unit, 1.0);
    }
    // The upper bound is excluded, so the possible values are 0 to 4, and all five turned up.
    EXPECT_EQ(seen.size(), 5U);
    EXPECT_EQ(a.range(3, 3), 3);  // an empty range gives its start
    EXPECT_EQ(a.range(-2, -1), -2);
}

// The C++ standard leaves the algorithms of its random distributions to each library, so an equal
// seed alone does not promise equal numbers. Comparing with a written list catches a difference
// that comparing two generators of one build would miss.
TEST(Random, DrawsArePinnedForAFixedSeedOnEveryStandardLibrary) {
    Random random(7);
    std::vector<std::int32_t> draws;
    for (int i = 0; i < 8; ++i) {
        draws.push_back(random.range(0, 54));
    }
    // Fixed once from this generator; a change here changes every seeded deal.
    EXPECT_EQ(draws, (std::vector<std::int32_t>{9, 6, 6, 12, 43, 6, 51, 10}));
}

// With 16 draws from 2^30 values each, two independent sequences have practically no chance of
// being equal, so the test won't fail by luck.
TEST(Random, UnseededAppsDiffer) {
    auto first = App::headless();
    auto second = App::headless();
    std::vector<std::int32_t> a;
    std::vector<std::int32_t> b;
    for (int i = 0; i < 16; ++i) {
        a.push_back(first->random().range(0, 1 << 30));
        b.push_back(second->random().range(0, 1 << 30));
    }
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace kaz
