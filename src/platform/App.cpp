#include "platform/App.h"

#include <algorithm>
#include <array>

#include "platform/Component.h"
#include "platform/Node.h"

namespace kaz {

App::App(std::unique_ptr<Clock> clock, AppOptions options)
    : mOptions(std::move(options)),
      mClock(std::move(clock)),
      mManualClock(dynamic_cast<ManualClock*>(mClock.get())) {
    // Without a seed the generator keeps the state it was built with; with one, runs can be
    // repeated.
    if (mOptions.seed) {
        mRandom.seed(*mOptions.seed);
    }
    // The first frame is measured from here, so time before construction doesn't count.
    mLastReal = mClock->now();
    mPersistentRoot = std::make_unique<Node>(*this, "Persistent");
    mSceneRoot = std::make_unique<Node>(*this, "Scene");
}

App::~App() {
    // Fresh empty roots stand in while the old ones go, for farewells that look around.
    std::exchange(mSceneRoot, std::make_unique<Node>(*this, "Scene")).reset();
    // The scene goes before the long-lived objects, so its nodes can still reach them in their
    // farewells.
    std::exchange(mPersistentRoot, std::make_unique<Node>(*this, "Persistent")).reset();
    mSceneRoot.reset();
    mPersistentRoot.reset();
    mDestroyQueue.clear();
    // Newest first: a global may use one that was made before it, never one made after.
    while (!mGlobals.empty()) {
        mGlobals.pop_back();
    }
}

std::unique_ptr<App> App::headless(std::optional<std::uint64_t> seed) {
    AppOptions options;
    options.seed = seed;
    return std::make_unique<App>(std::make_unique<ManualClock>(), std::move(options));
}

void App::runFrame() {
    const double now = mClock->now();
    if (mPaused) {
        mLastReal = now;
        return;
    }
    double dt = std::max(0.0, now - mLastReal);
    if (mManualClock == nullptr || mOptions.capManualFrames) {
        dt = std::min(dt, mOptions.maxFrameDelta);
    }
    dt *= mTimeScale;
    mLastReal = now;
    ++mFrame;
    mTime += dt;
    mDelta = static_cast<float>(dt);
    mCalls.setNow(mTime);
    mTasks.setFrame(mTime, mFrame);

    runHooks(FramePhase::Events);
    const std::array<Node*, 2> roots{mPersistentRoot.get(), mSceneRoot.get()};
    mInput.dispatch(roots);
    runHooks(FramePhase::Network);
    runHooks(FramePhase::Web);
    mCalls.runDue(mTime);
    mTasks.resumeDue();
    updateComponents(mDelta);
    mTweens.update(mDelta);
    runHooks(FramePhase::Draw);
    flushDestroys();
    applySceneLoad();
}

void App::advance(double seconds, double step) {
    ManualClock* clock = mManualClock;
    if (clock == nullptr || step <= 0.0) {
        mLog("advance needs a manual clock and a positive step");
        return;
    }
    double left = seconds;
    // The tolerance keeps rounding residue from adding a sliver of a frame. With 0.25 s and a step
    // of 0.1 the frames are 0.1, 0.1 and 0.05.
    while (left > kTimeEpsilon) {
        const double frame = std::min(step, left);
        clock->skip(frame);
        runFrame();
        left -= frame;
    }
}

bool App::advanceToNextDeadline(double maxStep) {
    const auto deadline = nextDeadline();
    if (mManualClock == nullptr || !deadline || maxStep <= 0.0) {
        return false;
    }
    // An overdue deadline gives a frame of zero length. With time 10, a deadline at 12.5 and a
    // maxStep of 1, the clock moves 1 s and the answer is true although nothing is due yet.
    mManualClock->skip(std::clamp(*deadline - mTime, 0.0, maxStep));
    runFrame();
    return true;
}

std::optional<double> App::nextDeadline() const {
    const auto call = mCalls.nextDue();
    const auto task = mTasks.nextDue();
    if (call && task) {
        return std::min(*call, *task);
    }
    return call ? call : task;
}

App::HookId App::addFrameHook(FramePhase phase, std::function<void()> hook) {
    // Ids start at 1, so 0 can serve a caller as "no hook".
    mHooks.push_back({++mLastHook, phase, std::move(hook)});
    return mLastHook;
}

void App::removeFrameHook(HookId id) {
    for (auto& hook : mHooks) {
        if (hook.id == id) {
            hook.fn = nullptr;  // removed after the loop that may be running it
        }
    }
}

void App::runHooks(FramePhase phase) {
    bool removed = false;
    // The size is read anew each round, so a hook added for this phase by a running hook still
    // runs in this pass.
    for (std::size_t i = 0; i < mHooks.size(); ++i) {
        if (mHooks[i].phase != phase) {
            continue;
        }
        if (!mHooks[i].fn) {
            removed = true;
            continue;
        }
        auto fn = mHooks[i].fn;  // the hook may remove itself
        fn();
    }
    if (removed) {
        std::erase_if(mHooks, [](const Hook& hook) { return !hook.fn; });
    }
}

void App::setPaused(bool paused) {
    if (mPaused == paused) {
        return;
    }
    mPaused = paused;
    if (!paused) {
        // Restarts the measurement even if runFrame was not called during the pause.
        mLastReal = mClock->now();
    }
    onPause.raise(paused);
}

// Constant time either way: the component knows its places in the two lists, and a
// removed entry becomes null until the lists are compacted after the updates.
void App::componentLive(Component& component, bool live) {
    if (live) {
        if (component.mUpdates) {
            component.mLiveSlot = mLive.size();
            mLive.push_back(&component);
        }
        // The slot test keeps a component that goes live twice before its start from being queued
        // twice.
        if (!component.mStarted && component.mStartSlot == Component::kNoSlot) {
            component.mStartSlot = mToStart.size();
            mToStart.push_back(&component);
        }
        return;
    }
    if (component.mLiveSlot != Component::kNoSlot) {
        mLive[component.mLiveSlot] = nullptr;
        component.mLiveSlot = Component::kNoSlot;
        mLiveDirty = true;
    }
    if (component.mStartSlot != Component::kNoSlot) {
        mToStart[component.mStartSlot] = nullptr;
        component.mStartSlot = Component::kNoSlot;
    }
}

std::size_t App::liveComponentCount() const {
    return static_cast<std::size_t>(
        std::count_if(mLive.begin(), mLive.end(), [](const Component* c) { return c != nullptr; }));
}

void App::updateComponents(float dt) {
    // By index: a start may make components live (appended here) or end others (their
    // entries become null).
    for (std::size_t i = 0; i < mToStart.size(); ++i) {
        Component* component = mToStart[i];
        if (component != nullptr) {
            // Both sides of the link are cleared before the start runs, so a component that ends
            // itself there finds no stale slot.
            mToStart[i] = nullptr;
            component->mStartSlot = Component::kNoSlot;
            component->runStart();
        }
    }
    mToStart.clear();
    // Fixed before the loop: components that go live during the updates wait for the next frame.
    const std::size_t count = mLive.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* component = mLive[i];
        if (component != nullptr && component->mStarted) {
            component->update(dt);
            // The update may have ended the component and made it live again in a new slot; entry
            // i is then no longer its own and must be left alone.
            if (!component->mUpdates && component->mLiveSlot == i) {
                mLive[i] = nullptr;
                component->mLiveSlot = Component::kNoSlot;
                mLiveDirty = true;
            }
        }
    }
    if (mLiveDirty) {
        mLiveDirty = false;
        std::erase(mLive, nullptr);
        // Closing the gaps shifts entries, so slots are renumbered: in [A, null, C], C moves from
        // slot 2 to 1.
        for (std::size_t i = 0; i < mLive.size(); ++i) {
            mLive[i]->mLiveSlot = i;
        }
    }
}

void App::scheduleDestroy(Node& node) {
    mDestroyQueue.push_back(&node);
}

// Drops the app's bare pointers to a node that is going; the pending flag spares a queue search
// for nodes never scheduled.
void App::forgetNode(Node& node) {
    if (node.mDestroyPending) {
        std::erase(mDestroyQueue, &node);
    }
    if (mInput.mPressTarget == &node) {
        mInput.mPressTarget = nullptr;
    }
}

void App::flushDestroys() {
    // Runs until empty, so nodes scheduled by the farewells of others go in the same frame.
    while (!mDestroyQueue.empty()) {
        Node* node = mDestroyQueue.front();
        mDestroyQueue.erase(mDestroyQueue.begin());
        // Already out of the queue, so forgetNode need not search for it.
        node->mDestroyPending = false;
        // Its descendants in the queue take themselves out as they go.
        node->takeFromParent().reset();
    }
}

void App::applySceneLoad() {
    if (mPendingScene) {
        const std::string name = std::move(*mPendingScene);
        // Cleared before loading, so a request made by the old scene's farewells or the new
        // scene's builder survives until the end of the next frame.
        mPendingScene.reset();
        loadSceneNow(name);
    }
}

bool App::loadScene(std::string_view name) {
    if (!mScenes.has(name)) {
        mLog("no scene named ", name);
        return false;
    }
    // A later request in the same frame replaces this one; an unknown name leaves it standing.
    mPendingScene = std::string(name);
    return true;
}

bool App::loadSceneNow(std::string_view name) {
    const SceneManager::Builder* builder = mScenes.find(name);
    if (builder == nullptr) {
        mLog("no scene named ", name);
        return false;
    }
    // The new root is in place while the old scene goes, for farewells that look around.
    std::exchange(mSceneRoot, std::make_unique<Node>(*this, "Scene")).reset();
    // Set after the old scene has gone and before the builder runs: farewells still see the old
    // name, the builder sees the new one.
    mSceneName = std::string(name);
    ++mSceneLoads;
    (*builder)(*mSceneRoot);
    return true;
}

Node* App::findObject(std::string_view name) {
    for (Node* root : {mPersistentRoot.get(), mSceneRoot.get()}) {
        for (const auto& child : root->children()) {
            if (Node* found = child->findDeep(name)) {
                return found;
            }
        }
    }
    return nullptr;
}

bool App::keepAcrossScenes(Node& node) {
    for (const auto& child : mPersistentRoot->children()) {
        // The node itself is skipped, so a repeated call is harmless, and an object already
        // awaiting removal doesn't block its successor.
        if (child.get() != &node && child->name() == node.name() && !child->destroyPending()) {
            node.destroy();
            return false;
        }
    }
    node.setParent(*mPersistentRoot);
    return true;
}

}  // namespace kaz
