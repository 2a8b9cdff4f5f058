// The game's window: an SDL2 window and renderer showing the app's scene graph over the
// logical canvas (Canvas.h), letterboxed into any window size and drawn at the screen's
// real pixel scale, so the art stays crisp on high-DPI screens. It hooks into the app's
// frame: at the events step it hands mouse and touch presses, drags and releases, keys
// and text to `app.input()` (Escape is the back key; F11 toggles fullscreen), and at the
// drawing step it draws the frame when anything on it changed. `run()` drives the app on its real
// clock until it quits; between frames it sleeps until an event, the next delayed call or the next
// frame of a running animation, so a still screen costs next to nothing.
//
// While it is open the window is the app's share sheet (`app.global<ShareSheet>()`): a
// shared text is copied to the clipboard.
//
// For tests and tools the window also takes synthetic events (they travel SDL's own event
// queue, so they pass the same mapping as a person's) and writes screenshots as PNG.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/App.h"
#include "platform/Canvas.h"
#include "platform/render/Letterbox.h"
#include "platform/render/SceneRenderer.h"

struct SDL_Window;
struct SDL_Renderer;

namespace kaz {

class ArtBook;
class ArtCache;

struct WindowOptions {
    std::string title = "kaz";
    int width = Canvas::WIDTH;  // window size in screen points
    int height = Canvas::HEIGHT;
    bool vsync = true;
    bool fullscreen = false;
    double frameRate = 60.0;  // the cap while something moves (also where vsync is absent)
    double idleWait = 0.25;   // the longest sleep while nothing moves and nothing is due
    FontFiles fonts;
    // The painted pictures of earlier runs (must outlive the window); none: all painted.
    const ArtCache* artCache = nullptr;
    // When the process started, for the log line of the first frame.
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

class GameWindow {
public:
    // Opens the window and hooks it into the app; null, with the reason in `error`, when
    // there is no display or no renderer. The book must outlive the window.
    static std::unique_ptr<GameWindow> open(App& app, const ArtBook& book,
                                            const WindowOptions& options, std::string& error);
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;
    ~GameWindow();

    // Runs frames until the app quits or the window is closed.
    void run();
    // One turn of `run` without its wait, for a host that paces the frames itself (the
    // browser, once per animation frame); false once the app has quit.
    bool step();
    // How long `run` would wait after the last step before the next one.
    [[nodiscard]] double nextWait() const { return mNextWait; }
    // Runs `then` once, right after the first frame is on the screen (what the start can
    // do without: the sound card); at once when that frame is shown already.
    void afterFirstFrame(std::function<void()> then);
    // Asks for a frame without the idle sleep before it (a tool that polls every frame).
    void requestFrame() { mFrameRequested = true; }

    void toggleFullscreen();
    [[nodiscard]] bool fullscreen() const;
    // Where the canvas lies in the window's pixels, as last drawn.
    [[nodiscard]] Letterbox letterbox() const;
    // Where a canvas point shows in the window, in screen points.
    [[nodiscard]] Vec2 canvasToWindowPoint(Vec2 canvas) const;
    // The window's size in pixels (more than its size in points on a high-DPI screen).
    [[nodiscard]] std::pair<int, int> pixelSize() const;

    // Synthetic input through SDL's event queue, delivered at the next frame.
    void pushPointer(Vec2 canvas, bool down);
    void pushPointerMove(Vec2 canvas);  // with the button held
    // A key by SDL's name of it ("Escape", "Return", "Backspace", "Left", "F11").
    bool pushKey(std::string_view name);
    void pushText(std::string_view utf8);

    // Writes the next drawn frame to a PNG file; `done` gets an empty string or the error.
    void screenshot(std::string path, std::function<void(const std::string& error)> done);

    [[nodiscard]] const RenderStats& stats() const { return mRenderer->stats(); }
    [[nodiscard]] std::vector<TextureUse> textures() const { return mRenderer->textures(); }
    [[nodiscard]] std::uint64_t framesRun() const { return mFramesRun; }

private:
    struct Sdl;
    GameWindow(App& app, const WindowOptions& options);
    bool create(const ArtBook& book, std::string& error);
    void pumpEvents();
    void handle(const void* event);  // one SDL_Event
    void drawFrame();
    [[nodiscard]] Vec2 windowPointToCanvas(float x, float y) const;
    void waitForEvent(double seconds);
    std::string writeScreenshot(const std::string& path);
    void returnFreedHeap();

    App& mApp;
    WindowOptions mOptions;
    std::unique_ptr<Sdl> mSdl;
    std::unique_ptr<SceneRenderer> mRenderer;
    App::HookId mEventsHook = 0;
    App::HookId mDrawHook = 0;
    Letterbox mBox;
    bool mForceRedraw = true;
    bool mDrewLastFrame = false;
    bool mFrameRequested = false;
    double mNextWait = 0.0;
    bool mFirstFrameLogged = false;
    std::vector<std::function<void()>> mAfterFirstFrame;
    bool mShareInstalled = false;
    std::uint64_t mFramesRun = 0;
    // Pictures and texts made so far, and the frames since the latest was made: painting
    // leaves the heap full of freed scratch that goes back to the system once it settles.
    std::uint64_t mPicturesMade = 0;
    int mFramesSinceMade = 0;
    bool mHeapReturned = true;
    struct PendingShot {
        std::string path;
        std::function<void(const std::string&)> done;
    };
    std::optional<PendingShot> mShot;
    // Where the window stood before fullscreen, to go back there.
    struct Placement {
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
    };
    Placement mWindowed;
    bool mFullscreenPending = false;  // asked for at the start, entered at the first events
    void enterFullscreen();
    void leaveFullscreen();
};

}  // namespace kaz
