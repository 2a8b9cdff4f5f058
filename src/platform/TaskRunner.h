// Runs the app's tasks: starts them, resumes those whose wait is over (step 5 of a
// frame, in the order they were started) and destroys them when they end or their
// owner goes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Coroutine.h"
#include "platform/Task.h"

namespace kaz {

class Owner;

struct TaskRecord {
    TaskId id = 0;
    Owner* owner = nullptr;
    Task::Handle root;
    std::coroutine_handle<> waiting;  // the innermost frame to resume
    double due = 0.0;                 // for wait(s)
    std::uint64_t sinceFrame = 0;     // the frame in which the wait began
    bool running = false;             // inside resume: stopping is deferred
    bool stopped = false;
};

class TaskRunner {
public:
    TaskRunner() = default;
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;
    ~TaskRunner();

    TaskId start(Owner& owner, Task task);
    void stop(TaskId id);
    void stopAll(Owner& owner);
    [[nodiscard]] bool isRunning(TaskId id) const;
    [[nodiscard]] std::size_t count() const;
    [[nodiscard]] std::optional<double> nextDue() const;

    // The frame loop.
    void setFrame(double now, std::uint64_t frame) {
        mNow = now;
        mFrame = frame;
    }
    void resumeDue();

    // Used by the awaitables.
    void waitUntil(TaskRecord& record, std::coroutine_handle<> handle, double seconds);
    void waitFrame(TaskRecord& record, std::coroutine_handle<> handle);

private:
    // Resumes until the task waits again or ends; ends and stops are cleaned up here.
    void resume(TaskRecord& record, std::coroutine_handle<> handle);
    void finish(TaskRecord& record);
    void compact();

    std::vector<std::unique_ptr<TaskRecord>> mTasks;  // in start order
    TaskId mLastId = 0;
    double mNow = 0.0;
    std::uint64_t mFrame = 0;
    bool mNeedsCompact = false;
};

}  // namespace kaz
