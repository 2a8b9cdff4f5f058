#include "platform/render/GameWindow.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/Input.h"
#include "platform/os/ShareSheet.h"
#include "platform/render/art/ArtBook.h"

namespace kaz {

// The SDL objects, destroyed in the reverse order of their making.
struct GameWindow::Sdl {
    // Each flag or pointer is set once its step has succeeded, so a create that stops halfway
    // undoes just what was made.
    bool videoUp = false;
    bool ttfUp = false;
    bool imageUp = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;

    ~Sdl() {
        // The renderer belongs to the window and goes before it; the video subsystem, which both
        // need, goes last.
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        if (imageUp) {
            IMG_Quit();
        }
        if (ttfUp) {
            TTF_Quit();
        }
        if (videoUp) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        }
    }
};

namespace {

// Letters and digits are not mapped: typed text comes through SDL_TEXTINPUT. SDLK_AC_BACK is a
// phone's back button, hence the same as Escape.
std::optional<Key> gameKey(SDL_Keycode code) {
    switch (code) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return Key::Back;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Enter;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        default:
            return std::nullopt;
    }
}

// Keys whose held repeats count as presses (deleting or moving along a text).
bool repeats(Key key) {
    // A held Back or Enter acts once, so one long press cannot leave several screens.
    return key == Key::Backspace || key == Key::Left || key == Key::Right;
}

}  // namespace

GameWindow::GameWindow(App& app, const WindowOptions& options)
    : mApp(app), mOptions(options), mSdl(std::make_unique<Sdl>()) {}

std::unique_ptr<GameWindow> GameWindow::open(App& app, const ArtBook& book,
                                             const WindowOptions& options, std::string& error) {
    std::unique_ptr<GameWindow> window(new GameWindow(app, options));  // private constructor
    // On failure the half-made window is destroyed here, and its destructor releases whatever
    // create had reached.
    if (!window->create(book, error)) {
        return nullptr;
    }
    return window;
}

bool GameWindow::create(const ArtBook& book, std::string& error) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Touches arrive as touches; the mouse events SDL would make of them are dropped.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no display: ").append(SDL_GetError());
        return false;
    }
    mSdl->videoUp = true;
    if (TTF_Init() != 0) {
        error = std::string("no text rendering: ").append(TTF_GetError());
        return false;
    }
    mSdl->ttfUp = true;
    mSdl->imageUp = (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) != 0;

    // Made as a window first: fullscreen is then entered as F11 enters it.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;
    mSdl->window = SDL_CreateWindow(mOptions.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                    SDL_WINDOWPOS_CENTERED, mOptions.width, mOptions.height, flags);
    if (mSdl->window == nullptr) {
        error = std::string("cannot open a window: ").append(SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(mSdl->window, 320, 180);
    // A fullscreen start waits for the window's first events: a move asked for before the
    // new window has settled on the screen is lost without a window manager.
    mFullscreenPending = mOptions.fullscreen;
    const Uint32 vsync = mOptions.vsync ? Uint32{SDL_RENDERER_PRESENTVSYNC} : 0U;
    mSdl->renderer = SDL_CreateRenderer(mSdl->window, -1, SDL_RENDERER_ACCELERATED | vsync);
    if (mSdl->renderer == nullptr) {
        mSdl->renderer = SDL_CreateRenderer(mSdl->window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (mSdl->renderer == nullptr) {
        error = std::string("cannot draw in the window: ").append(SDL_GetError());
        return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(mSdl->renderer, &info);
    SDL_StartTextInput();

    // The desktop's share sheet: the text goes to the clipboard, for the player to paste
    // wherever the friends are.
    mApp.global<ShareSheet>().handler = [](const ShareRequest& request) {
        return SDL_SetClipboardText(request.text.c_str()) == 0 ? ShareOutcome::Copied
                                                               : ShareOutcome::Failed;
    };
    mShareInstalled = true;

    mRenderer = std::make_unique<SceneRenderer>(mApp, mSdl->renderer, book, mOptions.fonts,
                                                mOptions.artCache);
    mEventsHook = mApp.addFrameHook(FramePhase::Events, [this] { pumpEvents(); });
    mDrawHook = mApp.addFrameHook(FramePhase::Draw, [this] { drawFrame(); });
    const auto [pw, ph] = pixelSize();
    mApp.log("window: ", pw, " x ", ph, " pixels, renderer ", info.name,
             (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 ? " with vsync" : " without vsync");
    return true;
}

GameWindow::~GameWindow() {
    // The hooks capture `this`, so they are removed before anything they use goes away; 0 means
    // the hook was never added. mSdl is a member and outlives this body, so SDL is still up for
    // the calls below.
    if (mEventsHook != 0) {
        mApp.removeFrameHook(mEventsHook);
    }
    if (mDrawHook != 0) {
        mApp.removeFrameHook(mDrawHook);
    }
    if (mShareInstalled) {
        mApp.global<ShareSheet>().handler = nullptr;  // the clipboard goes with the window
    }
    if (mSdl->videoUp) {
        SDL_StopTextInput();
    }
    mRenderer.reset();  // its textures go before the renderer
}

std::pair<int, int> GameWindow::pixelSize() const {
    // Without a renderer the size is 0 x 0, which callers have to allow for when they divide by
    // it.
    int w = 0;
    int h = 0;
    if (mSdl->renderer != nullptr) {
        SDL_GetRendererOutputSize(mSdl->renderer, &w, &h);
    }
    return {w, h};
}

Letterbox GameWindow::letterbox() const {
    // This is the box of the latest drawFrame; after a resize it stays the old one until the next
    // frame.
    return mBox;
}

bool GameWindow::fullscreen() const {
    return (SDL_GetWindowFlags(mSdl->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void GameWindow::toggleFullscreen() {
    if (fullscreen()) {
        leaveFullscreen();
    } else {
        enterFullscreen();
    }
    mForceRedraw = true;
}

// Fullscreen is asked of the window manager, which then covers the screen with the window.
// Without one nobody would: the window would keep its size while the frames took the
// screen's, a cut-off, magnified picture. So the window first covers its display itself
// (borderless, at the display's corner, of its size), which a window manager allows as
// well; the request to the manager follows.
void GameWindow::enterFullscreen() {
    SDL_Window* window = mSdl->window;
    SDL_GetWindowPosition(window, &mWindowed.x, &mWindowed.y);
    SDL_GetWindowSize(window, &mWindowed.w, &mWindowed.h);
    SDL_Rect bounds{};
    const int display = SDL_GetWindowDisplayIndex(window);
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0) {
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
    }
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Back to the window's own place and size, set again whether or not a window manager
// restores them, so that the frames take the window's size again at once.
void GameWindow::leaveFullscreen() {
    SDL_Window* window = mSdl->window;
    SDL_SetWindowFullscreen(window, 0U);
    SDL_SetWindowBordered(window, SDL_TRUE);
    if (mWindowed.w > 0 && mWindowed.h > 0) {
        SDL_SetWindowSize(window, mWindowed.w, mWindowed.h);
        SDL_SetWindowPosition(window, mWindowed.x, mWindowed.y);
    }
}

// --- Frames ---------------------------------------------------------------------------

void GameWindow::run() {
    while (step()) {
        waitForEvent(mNextWait);
    }
}

bool GameWindow::step() {
    mNextWait = 0.0;
    if (mApp.quitRequested()) {
        return false;
    }
    if (mApp.paused()) {
        pumpEvents();  // the frame's own events step does not run while paused
        mNextWait = mOptions.idleWait;
        return true;
    }
    const double period = 1.0 / std::max(1.0, mOptions.frameRate);
    const double start = mApp.realTime();
    mApp.runFrame();
    ++mFramesRun;
    if (mApp.quitRequested()) {
        return false;
    }
    const bool moving = mDrewLastFrame || mForceRedraw || mFrameRequested ||
                        mApp.tweens().count() > 0 || mShot.has_value();
    mFrameRequested = false;
    if (moving) {
        mNextWait = start + period - mApp.realTime();
    } else {
        mNextWait = mOptions.idleWait;
        if (const auto due = mApp.nextDeadline()) {
            // The app's time runs with the real clock between frames.
            mNextWait = std::min(mNextWait, *due - mApp.time() - (mApp.realTime() - start));
        }
    }
    return true;
}

void GameWindow::waitForEvent(double seconds) {
    // Rounding down wakes the loop slightly early rather than late. An event that arrives ends the
    // wait, so input is not held up by a long idle wait.
    const int ms = static_cast<int>(std::floor(seconds * 1000.0));
    if (ms > 0) {
        SDL_WaitEventTimeout(nullptr, ms);  // leaves the event in the queue
    }
}

void GameWindow::drawFrame() {
    const auto [pw, ph] = pixelSize();
    mBox = Letterbox::fit(pw, ph);
    const bool force = mForceRedraw || mShot.has_value();
    mForceRedraw = false;
    mDrewLastFrame = mRenderer->gather(mBox, force);
    if (!mDrewLastFrame) {
        returnFreedHeap();
        return;
    }
    mRenderer->draw();
    returnFreedHeap();
    if (mShot) {
        PendingShot shot = std::move(*mShot);
        mShot.reset();
        const std::string error = writeScreenshot(shot.path);
        if (shot.done) {
            shot.done(error);
        }
    }
    SDL_RenderPresent(mSdl->renderer);
    if (!mFirstFrameLogged) {
        mFirstFrameLogged = true;
        const double ms = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - mOptions.started)
                              .count();
        mApp.log("window: first frame of ", mApp.sceneName(), " drawn ",
                 static_cast<long>(std::lround(ms)), " ms after start");
        for (auto& then : std::exchange(mAfterFirstFrame, {})) {
            then();
        }
    }
}

void GameWindow::afterFirstFrame(std::function<void()> then) {
    if (!then) {
        return;
    }
    if (mFirstFrameLogged) {
        then();
        return;
    }
    mAfterFirstFrame.push_back(std::move(then));
}

// A scene's pictures and texts are painted in scratch surfaces that are freed once their
// textures are made; the allocator keeps those pages. Half a second after the latest
// picture or text was made (a burst at a scene's start is over), the freed pages are given
// back, once per burst.
void GameWindow::returnFreedHeap() {
    constexpr int SETTLED_FRAMES = 30;
    const RenderStats& stats = mRenderer->stats();
    const std::uint64_t made = stats.artRenders + stats.artFromCache + stats.textRenders;
    if (made != mPicturesMade) {
        mPicturesMade = made;
        mFramesSinceMade = 0;
        mHeapReturned = false;
        return;
    }
    if (mHeapReturned || ++mFramesSinceMade < SETTLED_FRAMES) {
        return;
    }
    mHeapReturned = true;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// --- Events ---------------------------------------------------------------------------

void GameWindow::pumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        handle(&event);
    }
    if (mFullscreenPending) {
        mFullscreenPending = false;
        enterFullscreen();
        mForceRedraw = true;
    }
}

// SDL gives mouse positions in window points, which on a high-density display are fewer than the
// pixels. In a window of 1280 x 720 points and 2560 x 1440 pixels, the point (640, 360) becomes
// the pixel (1280, 720), the middle, and so the canvas's origin.
Vec2 GameWindow::windowPointToCanvas(float x, float y) const {
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSize(mSdl->window, &ww, &wh);
    const auto [pw, ph] = pixelSize();
    const float sx = ww > 0 ? static_cast<float>(pw) / static_cast<float>(ww) : 1.0F;
    const float sy = wh > 0 ? static_cast<float>(ph) / static_cast<float>(wh) : 1.0F;
    // The box is worked out afresh rather than taken from mBox, since the window may have been
    // resized after the last draw.
    return Letterbox::fit(pw, ph).toCanvas({x * sx, y * sy});
}

void GameWindow::handle(const void* raw) {
    const auto& event = *static_cast<const SDL_Event*>(raw);
    Input& input = mApp.input();
    switch (event.type) {
        case SDL_QUIT:
            mApp.quit();
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
                const Vec2 at = windowPointToCanvas(static_cast<float>(event.button.x),
                                                    static_cast<float>(event.button.y));
                if (event.type == SDL_MOUSEBUTTONDOWN) {
                    input.pointerDown(at);
                } else {
                    input.pointerUp(at);
                }
            }
            break;
        case SDL_MOUSEMOTION:
            // Only a drag matters: the motion goes to the node that holds the press.
            if ((event.motion.state & SDL_BUTTON_LMASK) != 0 &&
                event.motion.which != SDL_TOUCH_MOUSEID) {
                input.pointerMove(windowPointToCanvas(static_cast<float>(event.motion.x),
                                                      static_cast<float>(event.motion.y)));
            }
            break;
        case SDL_FINGERMOTION:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP: {
            int ww = 0;
            int wh = 0;
            SDL_GetWindowSize(mSdl->window, &ww, &wh);
            const Vec2 at = windowPointToCanvas(event.tfinger.x * static_cast<float>(ww),
                                                event.tfinger.y * static_cast<float>(wh));
            if (event.type == SDL_FINGERDOWN) {
                input.pointerDown(at);
            } else if (event.type == SDL_FINGERMOTION) {
                input.pointerMove(at);
            } else {
                input.pointerUp(at);
            }
            break;
        }
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_F11) {
                if (event.key.repeat == 0) {
                    toggleFullscreen();
                }
            } else if (const auto key = gameKey(event.key.keysym.sym)) {
                if (event.key.repeat == 0 || repeats(*key)) {
                    input.keyDown(*key);
                }
            }
            break;
        case SDL_KEYUP:
            if (const auto key = gameKey(event.key.keysym.sym)) {
                input.keyUp(*key);
            }
            break;
        case SDL_TEXTINPUT:
            input.text(event.text.text);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                    mApp.setPaused(true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    mApp.setPaused(false);
                    mForceRedraw = true;
                    break;
                default:
                    mForceRedraw = true;  // resized, exposed, shown: draw afresh
                    break;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            mForceRedraw = true;  // the kept frame is gone with the render targets
            break;
        default:
            break;
    }
}

// The reverse of windowPointToCanvas: pixels are scaled back to window points. The lower bound of
// 1 avoids a division by zero when there is no pixel size.
Vec2 GameWindow::canvasToWindowPoint(Vec2 canvas) const {
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSize(mSdl->window, &ww, &wh);
    const auto [pw, ph] = pixelSize();
    const Vec2 pixel = Letterbox::fit(pw, ph).toPixels(canvas);
    return {pixel.x * static_cast<float>(ww) / static_cast<float>(std::max(pw, 1)),
            pixel.y * static_cast<float>(wh) / static_cast<float>(std::max(ph, 1))};
}

void GameWindow::pushPointerMove(Vec2 canvas) {
    const Vec2 at = canvasToWindowPoint(canvas);
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SDL_GetWindowID(mSdl->window);
    // The left button is marked as held because handle ignores motion without it.
    event.motion.state = SDL_BUTTON_LMASK;
    event.motion.x = static_cast<Sint32>(std::lround(at.x));
    event.motion.y = static_cast<Sint32>(std::lround(at.y));
    SDL_PushEvent(&event);
}

// The event is only queued; the app sees it when pumpEvents next runs, in order with the events
// already waiting.
void GameWindow::pushPointer(Vec2 canvas, bool down) {
    const Vec2 at = canvasToWindowPoint(canvas);
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SDL_GetWindowID(mSdl->window);
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = static_cast<Sint32>(std::lround(at.x));
    event.button.y = static_cast<Sint32>(std::lround(at.y));
    SDL_PushEvent(&event);
}

bool GameWindow::pushKey(std::string_view name) {
    // The copy gives SDL a null-terminated name, which a string_view does not promise. An unknown
    // name queues nothing and returns false.
    const SDL_Keycode code = SDL_GetKeyFromName(std::string(name).c_str());
    if (code == SDLK_UNKNOWN) {
        return false;
    }
    // Press and release are queued together, down first, so one call makes a whole keystroke.
    for (const Uint32 type : {Uint32{SDL_KEYDOWN}, Uint32{SDL_KEYUP}}) {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = SDL_GetWindowID(mSdl->window);
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = code;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(code);
        SDL_PushEvent(&event);
    }
    return true;
}

void GameWindow::pushText(std::string_view utf8) {
    // An event holds at most 31 bytes; split between characters.
    std::size_t from = 0;
    while (from < utf8.size()) {
        std::size_t to = std::min(utf8.size(), from + 31);
        // A byte of the form 10xxxxxx continues a character, so the cut moves back to the
        // character's first byte. If bytes 30 and 31 of a 40-byte text form one character, the cut
        // goes from 31 to 30, giving events of 30 and 10 bytes.
        while (to < utf8.size() && to > from &&
               (static_cast<unsigned char>(utf8[to]) & 0xC0U) == 0x80U) {
            --to;
        }
        // The event starts zeroed, so the byte after the copied text ends it as a C string.
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = SDL_GetWindowID(mSdl->window);
        std::memcpy(event.text.text, utf8.data() + from, to - from);
        SDL_PushEvent(&event);
        from = to;
    }
}

// --- Screenshots ----------------------------------------------------------------------

void GameWindow::screenshot(std::string path, std::function<void(const std::string&)> done) {
    // The request waits for the next drawFrame, which writes the file and passes `done` the error,
    // empty on success. A second request before then replaces the first, whose `done` is not
    // called.
    mShot = PendingShot{std::move(path), std::move(done)};
}

std::string GameWindow::writeScreenshot(const std::string& path) {
    if (!mSdl->imageUp) {
        return "no PNG writer";
    }
    const auto [w, h] = pixelSize();
    // The surface has the same pixel format as the read below, so the rows can be copied straight
    // into it; its pitch is passed along because rows may be longer than their pixels.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        return SDL_GetError();
    }
    std::string error;
    // IMG_GetError is SDL_GetError, so the two branches read alike.
    if (SDL_RenderReadPixels(mSdl->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels,
                             surface->pitch) != 0) {  // NOLINT(bugprone-branch-clone)
        error = SDL_GetError();
    } else if (IMG_SavePNG(surface, path.c_str()) != 0) {
        error = IMG_GetError();
    }
    // Both the failing and the successful path come through here, so the surface is freed once
    // either way.
    SDL_FreeSurface(surface);
    return error;
}

}  // namespace kaz
