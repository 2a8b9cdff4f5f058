// Step sequences as C++20 coroutines. A function returning Task may `co_await wait(s)`,
// `co_await nextFrame()` or `co_await` another Task (which runs inside it). A task is
// started by its owner (Owner::startTask), runs at once until its first wait, and then
// resumes in step 5 of the frame loop: after wait(s) on the first frame at or after s
// seconds later, after nextFrame() on the next frame. A task never resumes on the frame
// in which it began waiting, and never after its owner is gone.
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

#include "platform/Coroutine.h"

namespace kaz {

class TaskRunner;
struct TaskRecord;
using TaskId = std::uint64_t;

class [[nodiscard]] Task {
public:
    struct promise_type {
        TaskRunner* runner = nullptr;
        TaskRecord* record = nullptr;  // the running root task this frame belongs to
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        Task get_return_object() {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(
                std::coroutine_handle<promise_type> self) noexcept {
                if (auto next = self.promise().continuation) {
                    return next;
                }
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    Task(Task&& other) noexcept : mHandle(std::exchange(other.mHandle, nullptr)) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            destroy();
            mHandle = std::exchange(other.mHandle, nullptr);
        }
        return *this;
    }
    ~Task() { destroy(); }

    // Awaiting a task runs it inside the awaiting one, which goes on when it ends.
    bool await_ready() const noexcept { return !mHandle || mHandle.done(); }
    template <class Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> parent) noexcept {
        mHandle.promise().runner = parent.promise().runner;
        mHandle.promise().record = parent.promise().record;
        mHandle.promise().continuation = parent;
        return mHandle;
    }
    void await_resume() const {
        if (mHandle && mHandle.promise().error) {
            std::rethrow_exception(mHandle.promise().error);
        }
    }

private:
    friend class TaskRunner;
    explicit Task(Handle handle) : mHandle(handle) {}
    Handle release() { return std::exchange(mHandle, nullptr); }
    void destroy() {
        if (mHandle) {
            mHandle.destroy();
            mHandle = nullptr;
        }
    }

    Handle mHandle;
};

// Awaitables. They work in any Task.
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Task::promise_type> handle) const;
    void await_resume() const noexcept {}
};
struct WaitNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Task::promise_type> handle) const;
    void await_resume() const noexcept {}
};

inline WaitSeconds wait(double seconds) {
    return WaitSeconds{seconds};
}
inline WaitNextFrame nextFrame() {
    return {};
}

}  // namespace kaz
