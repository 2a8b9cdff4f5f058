// Tasks: when they resume, nesting, and that stopped or orphaned tasks never resume.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/App.h"
#include "platform/Owner.h"

namespace kaz {
namespace {

// Starts coroutines through an Owner in a headless app and records steps or frame numbers to show
// when they resume. Starting a task runs it up to its first wait; from there the frames driven by
// advance carry it on, until it finishes, is stopped or loses its owner. The coroutine lambdas sit
// in named locals because their captures live in the lambda object, which must still exist when
// the body resumes.
constexpr double kStep = 1.0 / 60.0;

struct TaskFixture : ::testing::Test {
    std::unique_ptr<App> app = App::headless(1);
    // Declared after app, so it is destroyed first, while the app it refers to still exists.
    Owner owner{*app};
    std::vector<std::string> steps;
};

TEST_F(TaskFixture, RunsAtOnceUntilItsFirstWait) {
    auto body = [this]() -> Task {
        steps.emplace_back("before");
        co_await wait(0.5);
        steps.emplace_back("after");
    };
    owner.startTask(body());
    EXPECT_EQ(steps, (std::vector<std::string>{"before"}));
    app->advance(1.0);
    EXPECT_EQ(steps, (std::vector<std::string>{"before", "after"}));
}

struct WaitCase {
    double seconds;
    std::uint64_t frame;  // frame (from 1) of the resume at 60 frames a second
};

class TaskWait : public TaskFixture, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(TaskWait, ResumesOnTheFirstFrameAtOrAfterTheWait) {
    const WaitCase c = GetParam();
    std::uint64_t resumedIn = 0;
    // Together with frame 0 this marks a task that never resumed, and both checks then fail.
    double resumedAt = -1.0;
    auto body = [&]() -> Task {
        co_await wait(c.seconds);
        resumedIn = app->frameCount();
        resumedAt = app->time();
    };
    owner.startTask(body());
    // Two seconds are 120 frames, enough for the longest case of 1.7 s.
    app->advance(2.0, kStep);
    EXPECT_EQ(resumedIn, c.frame);
    // Summed frame times can fall a hair short of the exact wait, hence the epsilon.
    EXPECT_GE(resumedAt + kTimeEpsilon, c.seconds);
}

// At 60 frames a second 0.7 s is frame 42 and 1.7 s is frame 102. A wait of zero still takes until
// frame 1, the same as a wait of one step.
INSTANTIATE_TEST_SUITE_P(Waits, TaskWait,
                         ::testing::Values(WaitCase{0.0, 1}, WaitCase{kStep, 1}, WaitCase{0.7, 42},
                                           WaitCase{1.0, 60}, WaitCase{1.7, 102}));

TEST_F(TaskFixture, NextFrameResumesInTheFollowingFrameEachTime) {
    std::vector<std::uint64_t> frames;
    auto body = [&]() -> Task {
        for (int i = 0; i < 3; ++i) {
            co_await nextFrame();
            frames.push_back(app->frameCount());
        }
    };
    owner.startTask(body());
    app->advance(10 * kStep, kStep);
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST_F(TaskFixture, ATaskStartedDuringAFrameDoesNotResumeInThatFrame) {
    std::vector<std::uint64_t> frames;
    auto body = [&]() -> Task {
        frames.push_back(app->frameCount());
        co_await nextFrame();
        frames.push_back(app->frameCount());
    };
    // The action runs in frame 1 and starts the task there, so its first part records 1 and its
    // nextFrame must give 2, not 1 again.
    owner.invoke("start", 0.0, [&] { owner.startTask(body()); });
    app->advance(5 * kStep, kStep);
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(TaskFixture, AnAwaitedTaskRunsInsideItsCallerWithItsOwnWaits) {
    // The name is taken by value so that it is kept in the coroutine's own frame and is still
    // valid after the wait.
    auto inner = [&](std::string name) -> Task {
        steps.push_back(name + " begins");
        co_await wait(0.5);
        steps.push_back(name + " ends");
    };
    auto outer = [&]() -> Task {
        co_await inner("first");
        steps.emplace_back("between");
        co_await inner("second");
        steps.emplace_back("done");
    };
    const TaskId id = owner.startTask(outer());
    // The first inner task ends near 0.5 s and the second begins at once; its wait runs to about
    // 1.0 s, which the second advance passes.
    app->advance(0.6);
    EXPECT_EQ(steps,
              (std::vector<std::string>{"first begins", "first ends", "between", "second begins"}));
    EXPECT_TRUE(owner.isTaskRunning(id));
    app->advance(0.6);
    EXPECT_EQ(steps.back(), "done");
    EXPECT_FALSE(owner.isTaskRunning(id));
    EXPECT_EQ(app->tasks().count(), 0U);
}

TEST_F(TaskFixture, StoppedOrOrphanedTasksNeverResume) {
    auto body = [&](std::string name) -> Task {
        co_await wait(1.0);
        steps.push_back(name);
    };
    auto doomed = std::make_unique<Owner>(*app);
    doomed->startTask(body("orphan"));
    const TaskId stopped = owner.startTask(body("stopped"));
    owner.startTask(body("kept"));
    owner.stopTask(stopped);
    // The owner goes before its task is due, so the task has no chance to resume.
    doomed.reset();
    app->advance(2.0);
    EXPECT_EQ(steps, (std::vector<std::string>{"kept"}));
}

TEST_F(TaskFixture, StoppingANestedTaskWhileItWaitsFreesTheWholeChain) {
    auto inner = [&]() -> Task {
        co_await wait(1.0);
        steps.emplace_back("inner resumed");
    };
    auto outer = [&]() -> Task {
        co_await inner();
        steps.emplace_back("outer resumed");
    };
    owner.startTask(outer());
    app->advance(0.5);
    // The outer task is suspended inside the inner one's wait, so stopping it has to end both; the
    // next advance passes the time at which the inner one was due.
    owner.stopAllTasks();
    app->advance(1.0);
    EXPECT_TRUE(steps.empty());  // and ASan sees no leak of either frame
}

TEST_F(TaskFixture, ATaskThatDestroysItsOwnerEndsThere) {
    auto doomed = std::make_unique<Owner>(*app);
    auto body = [&]() -> Task {
        co_await wait(0.1);
        // The running body may go on because it uses the test's own variables and not the owner.
        // Its next wait is where it ends.
        doomed.reset();  // the owner goes while its task runs
        steps.emplace_back("still running to the next wait");
        co_await wait(0.1);
        steps.emplace_back("never");
    };
    doomed->startTask(body());
    app->advance(1.0);
    EXPECT_EQ(steps, (std::vector<std::string>{"still running to the next wait"}));
    EXPECT_EQ(app->tasks().count(), 0U);
}

TEST_F(TaskFixture, AnExceptionInATaskReachesTheFrameLoop) {
    auto body = []() -> Task {
        co_await wait(0.1);
        throw std::runtime_error("broken step");
    };
    owner.startTask(body());
    // The exception leaves through advance, and the failed task must not stay behind in the count.
    EXPECT_THROW(app->advance(0.5), std::runtime_error);
    EXPECT_EQ(app->tasks().count(), 0U);
}

// All three waits end in the same frame, so the starting order alone decides.
TEST_F(TaskFixture, TasksResumeInTheOrderTheyWereStarted) {
    auto body = [&](std::string name) -> Task {
        co_await wait(0.2);
        steps.push_back(name);
    };
    owner.startTask(body("a"));
    owner.startTask(body("b"));
    owner.startTask(body("c"));
    app->advance(0.5);
    EXPECT_EQ(steps, (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace kaz
