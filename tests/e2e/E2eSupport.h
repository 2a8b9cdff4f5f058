// What the tests that start kaz as a program share: a virtual display (Xvfb) of its own, a
// process started with extra environment and its output in a file, the log's key=value
// lines, and a screenshot read back into pixels.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kaz::test {

namespace fs = std::filesystem;

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

// A PNG read back into plain pixels.
class Shot {
public:
    explicit Shot(const fs::path& file) {
        SDL_Surface* loaded = IMG_Load(file.c_str());
        if (loaded == nullptr) {
            return;
        }
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        if (rgba == nullptr) {
            return;
        }
        mWidth = rgba->w;
        mHeight = rgba->h;
        mPixels.resize(static_cast<std::size_t>(mWidth * mHeight) * 4U);
        for (int y = 0; y < mHeight; ++y) {
            std::memcpy(&mPixels[static_cast<std::size_t>(y * mWidth) * 4U],
                        static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch,
                        static_cast<std::size_t>(mWidth) * 4U);
        }
        SDL_FreeSurface(rgba);
    }
    [[nodiscard]] bool ok() const { return mWidth > 0; }
    [[nodiscard]] int width() const { return mWidth; }
    [[nodiscard]] int height() const { return mHeight; }
    // The mean colour of the (2r+1) square around a pixel.
    [[nodiscard]] Rgb at(int x, int y, int r = 2) const {
        long sum[3] = {0, 0, 0};
        int n = 0;
        for (int dy = -r; dy <= r; ++dy) {
            for (int dx = -r; dx <= r; ++dx) {
                const int px = std::clamp(x + dx, 0, mWidth - 1);
                const int py = std::clamp(y + dy, 0, mHeight - 1);
                const auto* p = &mPixels[static_cast<std::size_t>(py * mWidth + px) * 4U];
                sum[0] += p[0];
                sum[1] += p[1];
                sum[2] += p[2];
                ++n;
            }
        }
        return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n),
                static_cast<int>(sum[2] / n)};
    }

private:
    int mWidth = 0;
    int mHeight = 0;
    std::vector<Uint8> mPixels;
};

// A process started with extra environment, ended (if still running) when it goes.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
          const fs::path& output) {
        std::vector<std::string> env;
        // The extra entries take the place of inherited ones of the same name.
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            const std::string key = entry.substr(0, entry.find('=') + 1);
            const bool replaced =
                std::any_of(extraEnv.begin(), extraEnv.end(),
                            [&](const std::string& x) { return x.starts_with(key); });
            if (!replaced) {
                env.push_back(entry);
            }
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> argv;
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            mPid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (mPid > 0 && !mDone) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }
    [[nodiscard]] bool started() const { return mPid > 0; }
    // The exit status, or none when it is still running after `seconds`.
    std::optional<int> wait(double seconds) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(mPid, &status, WNOHANG) == mPid) {
                mDone = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }

private:
    pid_t mPid = -1;
    bool mDone = false;
};

inline std::string readFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The key=value words of the first log line that starts with `prefix`.
inline std::map<std::string, std::string> fields(const std::string& log,
                                                 const std::string& prefix) {
    std::map<std::string, std::string> out;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0) {
            continue;
        }
        std::istringstream words(line.substr(prefix.size()));
        for (std::string word; words >> word;) {
            if (const auto eq = word.find('='); eq != std::string::npos) {
                out[word.substr(0, eq)] = word.substr(eq + 1);
            }
        }
        break;
    }
    return out;
}

// Xvfb on a free display of its own choosing (it writes the number to a pipe), ended
// when the object goes.
class VirtualDisplay {
public:
    // `screen` as Xvfb takes it: WIDTHxHEIGHTxDEPTH.
    explicit VirtualDisplay(const fs::path& log, const std::string& screen = "1280x720x24") {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        mServer = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]),
                                     "-screen", "0", screen, "-nolisten", "tcp"},
            std::vector<std::string>{}, log);
        close(fds[1]);
        std::string number;
        char c = 0;
        while (mServer->started() && read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) {
            mName = ":" + number;
        }
    }
    [[nodiscard]] bool ok() const { return !mName.empty(); }
    // For DISPLAY, ":N".
    [[nodiscard]] const std::string& name() const { return mName; }

private:
    std::unique_ptr<Child> mServer;
    std::string mName;
};

#ifdef KAZ_BINARY
// Plays `script` (written to DIR/script.txt) in kaz on `display`, its data in DIR/data, with
// `args` added to the command line: the built-in server on any free port, never the fixed one
// other games may hold, and no sound. The log (DIR/kaz.log), once kaz has ended well within
// `seconds`; a failure to start, to end or to end well is a test failure.
inline std::string playScript(const fs::path& dir, const std::string& display,
                              const std::string& script, const std::vector<std::string>& args,
                              double seconds) {
    std::ofstream(dir / "script.txt") << script;
    const fs::path log = dir / "kaz.log";
    std::vector<std::string> command{
        KAZ_BINARY, "--data-dir", (dir / "data").string(),      "--port",
        "0",        "--script",   (dir / "script.txt").string()};
    command.insert(command.end(), args.begin(), args.end());
    Child game(command,
               {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy",
                // The display's GL driver keeps allocations to the end of the process.
                "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"},
               log);
    EXPECT_TRUE(game.started());
    const auto status = game.wait(seconds);
    EXPECT_TRUE(status.has_value()) << "kaz did not end";
    EXPECT_EQ(status.value_or(-1), 0) << readFile(log);
    return readFile(log);
}
#endif

}  // namespace kaz::test
