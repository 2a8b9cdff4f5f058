// Fullscreen as the screen shows it: kaz starts with --fullscreen in a window smaller than a
// virtual display, and F11 takes it out of fullscreen and back in. Each time the real X
// window (as the X server has it) and the frame the game draws (its screenshot) have the
// same size: the screen's in fullscreen, the window's own out of it. Without a window
// manager nobody else resizes the window; with one (openbox, when installed) the manager
// does its part.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/E2eSupport.h"

// Xlib last: its macros (Bool, None, Status) would rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Bool
#undef None
#undef Status

namespace {

namespace fs = std::filesystem;
using kaz::test::readFile;
using kaz::test::Shot;

struct Geometry {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The place and size on the screen of the window named `name`, looked for through the
// whole tree (a window manager puts it inside a frame of its own).
class XView {
public:
    explicit XView(const std::string& display) : mDisplay(XOpenDisplay(display.c_str())) {}
    XView(const XView&) = delete;
    XView& operator=(const XView&) = delete;
    ~XView() {
        if (mDisplay != nullptr) {
            XCloseDisplay(mDisplay);
        }
    }
    [[nodiscard]] bool ok() const { return mDisplay != nullptr; }

    std::optional<Geometry> window(const std::string& name) {
        const Window root = DefaultRootWindow(mDisplay);
        const std::optional<Window> found = find(root, name);
        if (!found) {
            return std::nullopt;
        }
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(mDisplay, *found, &attributes) == 0) {
            return std::nullopt;
        }
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(mDisplay, *found, root, 0, 0, &x, &y, &child);
        return Geometry{x, y, attributes.width, attributes.height};
    }

private:
    std::optional<Window> find(Window under, const std::string& name) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(mDisplay, under, &root, &parent, &children, &count) == 0) {
            return std::nullopt;
        }
        std::optional<Window> found;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* title = nullptr;
            if (XFetchName(mDisplay, children[i], &title) != 0 && title != nullptr) {
                if (name == title) {
                    found = children[i];
                }
                XFree(title);
            }
            if (!found) {
                found = find(children[i], name);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }

    Display* mDisplay;
};

constexpr int kScreenW = 1600;
constexpr int kScreenH = 900;
constexpr int kWindowW = 960;
constexpr int kWindowH = 540;

class Fullscreen : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
        }
        if (GetParam() && std::system("command -v openbox >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "no window manager (openbox) to try it under";
        }
        mDir = fs::temp_directory_path() /
               ("kaz-fullscreen-" + std::to_string(getpid()) + (GetParam() ? "-wm" : ""));
        fs::remove_all(mDir);
        fs::create_directories(mDir / "data");
        mDisplay = std::make_unique<kaz::test::VirtualDisplay>(
            mDir / "xvfb.log", std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24");
        ASSERT_TRUE(mDisplay->ok()) << readFile(mDir / "xvfb.log");
        if (GetParam()) {
            mManager = std::make_unique<kaz::test::Child>(
                std::vector<std::string>{"/usr/bin/openbox"},
                std::vector<std::string>{"DISPLAY=" + mDisplay->name()}, mDir / "openbox.log");
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    void TearDown() override {
        mManager.reset();
        mDisplay.reset();
        if (!HasFailure() && !mDir.empty()) {
            fs::remove_all(mDir);
        }
    }

    fs::path mDir;
    std::unique_ptr<kaz::test::VirtualDisplay> mDisplay;
    std::unique_ptr<kaz::test::Child> mManager;
};

TEST_P(Fullscreen, TheWindowAndItsFramesTakeTheScreensSizeAndF11GivesTheWindowsBack) {
    const std::vector<std::string> shots{"start.png", "left.png", "again.png"};
    std::string script = "until ProfileDoneBtn\nwait 1.5\n";
    for (std::size_t i = 0; i < shots.size(); ++i) {
        if (i > 0) {
            script += "key F11\nwait 1.5\n";
        }
        // The test reads the window's geometry while the game waits after each shot.
        script += "shot " + (mDir / shots[i]).string() + "\nwait 2\n";
    }
    script += "quit\n";
    std::ofstream(mDir / "script.txt") << script;
    const fs::path log = mDir / "kaz.log";
    kaz::test::Child game(
        {KAZ_BINARY, "--data-dir", (mDir / "data").string(), "--port", "0", "--script",
         (mDir / "script.txt").string(), "--size",
         std::to_string(kWindowW) + "x" + std::to_string(kWindowH), "--fullscreen"},
        {"DISPLAY=" + mDisplay->name(), "SDL_AUDIODRIVER=dummy",
         "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"},
        log);
    ASSERT_TRUE(game.started());
    XView x(mDisplay->name());
    ASSERT_TRUE(x.ok());

    std::vector<Geometry> seen;
    for (const std::string& shot : shots) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const std::string line = "script: shot " + (mDir / shot).string();
        while (readFile(log).find(line) == std::string::npos &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(readFile(log).find(line), std::string::npos) << readFile(log);
        const std::optional<Geometry> window = x.window("kaz");
        ASSERT_TRUE(window.has_value());
        seen.push_back(*window);
    }
    ASSERT_EQ(game.wait(30.0).value_or(-1), 0) << readFile(log);

    for (std::size_t i = 0; i < shots.size(); ++i) {
        SCOPED_TRACE(shots[i]);
        const bool full = i != 1;
        const Geometry& window = seen[i];
        // The window: the whole screen, or its own size again.
        EXPECT_EQ(window.w, full ? kScreenW : kWindowW);
        EXPECT_EQ(window.h, full ? kScreenH : kWindowH);
        if (full) {
            EXPECT_EQ(window.x, 0);
            EXPECT_EQ(window.y, 0);
        }
        // The frame drawn into it: of the window's size, not of some other.
        const Shot frame(mDir / shots[i]);
        ASSERT_TRUE(frame.ok());
        EXPECT_EQ(frame.width(), window.w);
        EXPECT_EQ(frame.height(), window.h);
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, Fullscreen, ::testing::Bool(), [](const auto& manager) {
    return manager.param ? "UnderAWindowManager" : "WithoutAWindowManager";
});

}  // namespace
