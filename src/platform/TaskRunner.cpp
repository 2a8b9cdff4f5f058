/*
 * Runs coroutine tasks for their owners. Starting a task resumes it at once; each wait then stores
 * the suspended handle, its due time and the current frame in the task's record, and the per-frame
 * pass resumes those that are due. Ended tasks are only marked and are swept out after the pass,
 * since a task may stop itself or others while the list is being walked.
 */
#include "platform/TaskRunner.h"

#include <algorithm>
#include <limits>

#include "platform/CallScheduler.h"
#include "platform/Owner.h"

namespace kaz {

void WaitSeconds::await_suspend(std::coroutine_handle<Task::promise_type> handle) const {
    auto& promise = handle.promise();
    promise.runner->waitUntil(*promise.record, handle, seconds);
}

void WaitNextFrame::await_suspend(std::coroutine_handle<Task::promise_type> handle) const {
    auto& promise = handle.promise();
    promise.runner->waitFrame(*promise.record, handle);
}

TaskRunner::~TaskRunner() {
    for (auto& record : mTasks) {
        if (record && !record->stopped) {
            finish(*record);
        }
    }
}

TaskId TaskRunner::start(Owner& owner, Task task) {
    Task::Handle handle = task.release();
    // An empty task gets id 0, which no real task has, as ids start at 1.
    if (!handle) {
        return 0;
    }
    auto record = std::make_unique<TaskRecord>();
    record->id = ++mLastId;
    record->owner = &owner;
    record->root = handle;
    handle.promise().runner = this;
    handle.promise().record = record.get();
    ++owner.mOwnedCount;
    TaskRecord& ref = *record;
    mTasks.push_back(std::move(record));
    // The task may start others and grow the list during this call; the reference stays good
    // because the records are held by pointer.
    resume(ref, handle);
    return ref.id;
}

void TaskRunner::waitUntil(TaskRecord& record, std::coroutine_handle<> handle, double seconds) {
    record.waiting = handle;
    // Negative waits count as zero, and the frame stamp still holds them back until a later frame.
    record.due = mNow + std::max(0.0, seconds);
    record.sinceFrame = mFrame;
}

void TaskRunner::waitFrame(TaskRecord& record, std::coroutine_handle<> handle) {
    record.waiting = handle;
    record.due = mNow;
    record.sinceFrame = mFrame;
}

// The handle may belong to a nested task, while the end is judged by the root. The running flag
// makes a stop from inside the coroutine only mark the record; its frame is then destroyed here,
// once control is back.
void TaskRunner::resume(TaskRecord& record, std::coroutine_handle<> handle) {
    // Cleared before resuming, because the coroutine may store its next wait during the call.
    record.waiting = nullptr;
    record.running = true;
    handle.resume();
    record.running = false;
    if (record.stopped || record.root.done()) {
        // Copied out first: the promise holding the error dies with the frame. It is rethrown
        // last, when the bookkeeping is complete.
        std::exception_ptr error = record.root.done() ? record.root.promise().error : nullptr;
        if (!record.stopped) {
            finish(record);
        } else {
            record.root.destroy();
            record.root = nullptr;
        }
        mNeedsCompact = true;
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

void TaskRunner::finish(TaskRecord& record) {
    record.stopped = true;
    --record.owner->mOwnedCount;
    // A coroutine may be destroyed only while suspended, so a running one is left to resume.
    // Destroying the root also destroys nested tasks held in its frame.
    if (!record.running && record.root) {
        record.root.destroy();
        record.root = nullptr;
    }
    mNeedsCompact = true;
}

void TaskRunner::stop(TaskId id) {
    for (auto& record : mTasks) {
        if (record->id == id && !record->stopped) {
            finish(*record);
            return;
        }
    }
}

void TaskRunner::stopAll(Owner& owner) {
    if (owner.mOwnedCount == 0) {
        return;
    }
    for (auto& record : mTasks) {
        if (record->owner == &owner && !record->stopped) {
            finish(*record);
        }
    }
}

bool TaskRunner::isRunning(TaskId id) const {
    return std::any_of(mTasks.begin(), mTasks.end(),
                       [id](const auto& record) { return record->id == id && !record->stopped; });
}

std::size_t TaskRunner::count() const {
    return static_cast<std::size_t>(std::count_if(
        mTasks.begin(), mTasks.end(), [](const auto& record) { return !record->stopped; }));
}

// A task waiting for the next frame counts with the time at which it began waiting, so the answer
// can already lie in the past.
std::optional<double> TaskRunner::nextDue() const {
    std::optional<double> best;
    for (const auto& record : mTasks) {
        if (!record->stopped && record->waiting && (!best || record->due < *best)) {
            best = record->due;
        }
    }
    return best;
}

void TaskRunner::resumeDue() {
    // Tasks started while this runs are not resumed in this frame: they just began waiting.
    const std::size_t count = mTasks.size();
    // Walks by index because resumed tasks may append to the list; nothing is removed until
    // compact runs after the loop.
    for (std::size_t i = 0; i < count; ++i) {
        TaskRecord& record = *mTasks[i];
        // A wait begun in frame 7 is passed over while the frame is still 7, even wait(0). The
        // epsilon lets a due time just past the current time count as reached.
        if (record.stopped || !record.waiting || record.sinceFrame >= mFrame ||
            record.due > mNow + kTimeEpsilon) {
            continue;
        }
        resume(record, record.waiting);
    }
    compact();
}

void TaskRunner::compact() {
    if (!mNeedsCompact) {
        return;
    }
    mNeedsCompact = false;
    // A stopped task that is still running keeps its record, which resume goes on using; resume
    // then asks for another sweep.
    std::erase_if(mTasks, [](const auto& record) { return record->stopped && !record->running; });
}

}  // namespace kaz
