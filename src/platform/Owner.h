// Something that owns delayed calls, tasks and tweens. When an owner is destroyed all of
// them go with it: no callback ever reaches a dead object. Components are owners; a
// plain Owner serves code that is not on a node.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Task.h"

namespace kaz {

class App;

class Owner {
public:
    explicit Owner(App& app);
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    virtual ~Owner();

    [[nodiscard]] App& app() const { return mApp; }

    // Delayed calls: after `delay` seconds run `fn`. Pending calls never replace each
    // other; cancelling by name removes every pending call of that name of this owner.
    void invoke(std::string name, double delay, std::function<void()> fn);
    void cancelInvoke(std::string_view name);
    void cancelAllInvokes();
    [[nodiscard]] bool isInvoking(std::string_view name) const;

    // Tasks: a coroutine that runs now until its first wait, then resumes from the frame
    // loop. Stopping destroys it without resuming it.
    TaskId startTask(Task task);
    void stopTask(TaskId id);
    void stopAllTasks();
    [[nodiscard]] bool isTaskRunning(TaskId id) const;

private:
    friend class CallScheduler;
    friend class TaskRunner;
    friend class TweenSystem;
    friend class TweenHandle;

    App& mApp;
    // How many calls, tasks and tweens name this owner; its destructor searches only when
    // there are any.
    std::uint32_t mOwnedCount = 0;
};

}  // namespace kaz
