/*
 * Routes an owner's delayed calls and tasks to the app's schedulers, mostly with the owner itself
 * as the key, and clears them and its tweens on destruction.
 */
#include "platform/Owner.h"

#include "platform/App.h"

namespace kaz {

Owner::Owner(App& app) : mApp(app) {}

Owner::~Owner() {
    // TaskRunner raises this count when a task starts and lowers it when one ends, so zero skips
    // all three searches. Otherwise the app must still be alive here.
    if (mOwnedCount != 0) {
        mApp.calls().cancelAll(*this);
        mApp.tasks().stopAll(*this);
        mApp.tweens().cancelOwner(*this);
    }
}

void Owner::invoke(std::string name, double delay, std::function<void()> fn) {
    mApp.calls().invoke(*this, std::move(name), delay, std::move(fn));
}

void Owner::cancelInvoke(std::string_view name) {
    mApp.calls().cancel(*this, name);
}

void Owner::cancelAllInvokes() {
    mApp.calls().cancelAll(*this);
}

bool Owner::isInvoking(std::string_view name) const {
    return mApp.calls().isPending(*this, name);
}

TaskId Owner::startTask(Task task) {
    return mApp.tasks().start(*this, std::move(task));
}

void Owner::stopTask(TaskId id) {
    mApp.tasks().stop(id);
}

void Owner::stopAllTasks() {
    mApp.tasks().stopAll(*this);
}

bool Owner::isTaskRunning(TaskId id) const {
    return mApp.tasks().isRunning(id);
}

}  // namespace kaz
