// The desktop's share sheet: while the window is open a shared text lands on the clipboard
// (read back through SDL, on a virtual display), and with the window gone nothing can be
// shared.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/App.h"
#include "platform/os/ShareSheet.h"
#include "platform/render/GameWindow.h"
#include "platform/render/art/ArtBook.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

namespace kaz {
namespace {

// Xvfb on a display it picks itself, for the life of the object; DISPLAY names it meanwhile.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
                              "640x360x24",    "-nolisten",  "tcp",      nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned =
            posix_spawn(&mPid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            mPid = -1;
            close(fds[0]);
            return;
        }
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (const char* old = std::getenv("DISPLAY")) {
            mOldDisplay = old;
        }
        if (!number.empty()) {
            setenv("DISPLAY", (":" + number).c_str(), 1);
            mOk = true;
        }
    }
    ~VirtualDisplay() {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
        if (mOldDisplay.empty()) {
            unsetenv("DISPLAY");
        } else {
            setenv("DISPLAY", mOldDisplay.c_str(), 1);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    [[nodiscard]] bool ok() const { return mOk; }

private:
    pid_t mPid = -1;
    bool mOk = false;
    std::string mOldDisplay;
};

// The display's libraries (D-Bus, the GL driver) keep allocations to the end of the
// process; what they allocate while the window lives is not this code's to free.
class ForeignAllocations {
public:
    ForeignAllocations() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
    }
    ~ForeignAllocations() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    ForeignAllocations(const ForeignAllocations&) = delete;
    ForeignAllocations& operator=(const ForeignAllocations&) = delete;
};

std::string clipboard() {
    char* text = SDL_GetClipboardText();
    std::string copy = text != nullptr ? text : "";
    SDL_free(text);
    return copy;
}

TEST(ShareSheet, TheWindowCopiesTheTextToTheClipboard) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    }
    const VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    auto app = App::headless(1);
    const ArtBook book;
    ShareRequest request;
    request.subject = "kaz";
    request.chooserTitle = "Share";
    request.text = "Join my table: room code 07433 - Zoë";
    EXPECT_EQ(app->global<ShareSheet>().share(request), ShareOutcome::Unavailable);
    {
        const ForeignAllocations displayLibraries;
        WindowOptions options;
        options.width = 640;
        options.height = 360;
        options.vsync = false;
        std::string error;
        auto window = GameWindow::open(*app, book, options, error);
        ASSERT_NE(window, nullptr) << error;
        EXPECT_EQ(app->global<ShareSheet>().share(request), ShareOutcome::Copied);
        EXPECT_EQ(clipboard(), request.text);
        request.text = "a second code: 11224";
        EXPECT_EQ(app->global<ShareSheet>().share(request), ShareOutcome::Copied);
        EXPECT_EQ(clipboard(), request.text);
    }
    EXPECT_EQ(app->global<ShareSheet>().share(request), ShareOutcome::Unavailable);
}

}  // namespace
}  // namespace kaz
