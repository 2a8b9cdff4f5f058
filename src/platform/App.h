// One running game: its clock, frame loop, scheduler, tasks, tweens, input, scenes, log,
// random generator and the state that the game calls process-wide or class-level (see
// global<T>()). Several apps may live in one process: that is how a test seats four
// devices at one table.
//
// A frame runs, in order: (1) platform events and input, (2) network, (3) web requests,
// (4) due delayed calls, (5) tasks whose wait is over, (6) component starts and updates,
// (7) tweens, (8) drawing, (9) node removals and a requested scene load.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/CallScheduler.h"
#include "platform/ClipLibrary.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/SceneManager.h"
#include "platform/TaskRunner.h"
#include "platform/Tween.h"

namespace kaz {

class Component;
class Node;

enum class FramePhase : std::uint8_t { Events, Network, Web, Draw };

struct AppOptions {
    std::string version = "0.1.0";
    std::optional<std::uint64_t> seed;  // none: seeded from the system
    double maxFrameDelta = 1.0 / 3.0;   // a longer real gap counts as this much game time
    // The cap holds on a manual clock too (tools that stall a device's frames while its
    // clock moves on, as a starved device's does); off, a manual clock's gap is all game time.
    bool capManualFrames = false;
};

class App {
public:
    explicit App(std::unique_ptr<Clock> clock, AppOptions options = {});
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    // An app on a manual clock, as tests and tools use.
    static std::unique_ptr<App> headless(std::optional<std::uint64_t> seed = std::nullopt);

    [[nodiscard]] Log& logger() { return mLog; }
    // Writes one log line made of the parts.
    template <class... Parts>
    void log(const Parts&... parts) const {
        mLog(parts...);
    }
    [[nodiscard]] Random& random() { return mRandom; }
    [[nodiscard]] CallScheduler& calls() { return mCalls; }
    [[nodiscard]] TaskRunner& tasks() { return mTasks; }
    [[nodiscard]] TweenSystem& tweens() { return mTweens; }
    [[nodiscard]] Input& input() { return mInput; }
    [[nodiscard]] SceneManager& scenes() { return mScenes; }
    [[nodiscard]] ClipLibrary& clips() { return mClips; }
    [[nodiscard]] const std::string& version() const { return mOptions.version; }

    // State of the game that is class-level, one per app, made on first use (with the
    // app as argument when T takes one).
    template <class T>
    T& global() {
        const std::type_index type(typeid(T));
        for (auto& holder : mGlobals) {
            if (holder->type == type) {
                return static_cast<Holder<T>&>(*holder).value;
            }
        }
        std::unique_ptr<Holder<T>> holder;
        if constexpr (std::is_constructible_v<T, App&>) {
            holder = std::make_unique<Holder<T>>(type, *this);
        } else {
            holder = std::make_unique<Holder<T>>(type);
        }
        T& ref = holder->value;
        mGlobals.push_back(std::move(holder));
        return ref;
    }

    // Frames.
    void runFrame();  // one frame, its length measured on the clock
    // Manual clock only: frames of `step` seconds (the last one shorter) covering `seconds`.
    void advance(double seconds, double step = 1.0 / 60.0);
    [[nodiscard]] ManualClock* manualClock() const { return mManualClock; }
    // Game time runs this many times as fast as the clock (1: with it); a round played back
    // fast sets it. A scale of 0 or less is taken as 1.
    void setTimeScale(double scale) { mTimeScale = scale > 0.0 ? scale : 1.0; }
    [[nodiscard]] double timeScale() const { return mTimeScale; }
    [[nodiscard]] double time() const { return mTime; }  // game time at this frame's start
    [[nodiscard]] float deltaTime() const { return mDelta; }
    [[nodiscard]] double realTime() const { return mClock->now(); }
    [[nodiscard]] std::uint64_t frameCount() const { return mFrame; }
    // The earliest time a delayed call or a waiting task is due, if any.
    [[nodiscard]] std::optional<double> nextDeadline() const;
    // Manual clock only: one frame that jumps straight to the next deadline, but never
    // longer than `maxStep` (tweens and per-frame updates see one long frame). False, and
    // no frame, when nothing is pending.
    bool advanceToNextDeadline(double maxStep);

    // Hooks for platform services at their step of the frame.
    using HookId = std::uint64_t;
    HookId addFrameHook(FramePhase phase, std::function<void()> hook);
    void removeFrameHook(HookId id);

    // Pause and resume (the app sent to the background and back). A paused app runs no
    // frames; the gap does not count as frame time.
    void setPaused(bool paused);
    [[nodiscard]] bool paused() const { return mPaused; }
    Event<bool> onPause;

    void quit() { mQuitRequested = true; }
    [[nodiscard]] bool quitRequested() const { return mQuitRequested; }

    // Scenes and long-lived objects.
    [[nodiscard]] Node& sceneRoot() { return *mSceneRoot; }
    [[nodiscard]] Node& persistentRoot() { return *mPersistentRoot; }
    // Asks for the named scene at the end of this frame; false for an unknown name.
    bool loadScene(std::string_view name);
    // Loads the named scene now (between frames: at start-up and in tests).
    bool loadSceneNow(std::string_view name);
    [[nodiscard]] const std::string& sceneName() const { return mSceneName; }
    // Scenes loaded so far: tells a tool that holds pointers into a scene when it went.
    [[nodiscard]] std::uint64_t sceneLoadCount() const { return mSceneLoads; }
    // The first node of that name among the long-lived objects, then in the scene.
    [[nodiscard]] Node* findObject(std::string_view name);
    // Moves the node under the persistent root; if a long-lived object of that name is
    // there already, the node removes itself instead and the answer is false.
    bool keepAcrossScenes(Node& node);

    // Bookkeeping of nodes and components.
    void scheduleDestroy(Node& node);
    void forgetNode(Node& node);
    void componentLive(Component& component, bool live);
    // Live components that take part in the frame's updates.
    [[nodiscard]] std::size_t liveComponentCount() const;

private:
    struct HolderBase {
        explicit HolderBase(std::type_index t) : type(t) {}
        virtual ~HolderBase() = default;
        std::type_index type;
    };
    template <class T>
    struct Holder final : HolderBase {
        template <class... Args>
        explicit Holder(std::type_index t, Args&&... args)
            : HolderBase(t), value(std::forward<Args>(args)...) {}
        T value;
    };
    struct Hook {
        HookId id;
        FramePhase phase;
        std::function<void()> fn;
    };

    void runHooks(FramePhase phase);
    void updateComponents(float dt);
    void flushDestroys();
    void applySceneLoad();

    AppOptions mOptions;
    std::unique_ptr<Clock> mClock;
    ManualClock* mManualClock;  // mClock when it is one
    Log mLog;
    Random mRandom;
    CallScheduler mCalls;
    TaskRunner mTasks;
    TweenSystem mTweens;
    Input mInput;
    SceneManager mScenes;
    ClipLibrary mClips;
    std::vector<std::unique_ptr<HolderBase>> mGlobals;
    std::vector<Hook> mHooks;
    HookId mLastHook = 0;

    std::vector<Component*> mLive;     // live components that update, in the order they became live
    std::vector<Component*> mToStart;  // live components not yet started
    bool mLiveDirty = false;
    std::vector<Node*> mDestroyQueue;

    double mTime = 0.0;
    double mTimeScale = 1.0;
    double mLastReal = 0.0;
    float mDelta = 0.0F;
    std::uint64_t mFrame = 0;
    bool mPaused = false;
    bool mQuitRequested = false;
    std::string mSceneName;
    std::uint64_t mSceneLoads = 0;
    std::optional<std::string> mPendingScene;

    // Last, so that they go first: nodes and components still use everything above.
    std::unique_ptr<Node> mPersistentRoot;
    std::unique_ptr<Node> mSceneRoot;
};

}  // namespace kaz
