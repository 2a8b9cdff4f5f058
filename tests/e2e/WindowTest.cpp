// The game in its window, end to end: kaz starts on a virtual display (Xvfb) with an
// empty data folder, a script plays the first launch's profile screen, the title and a
// local game as a person would (taps through the window's own event queue), and the
// screenshots it takes are checked for what a person would see.
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/render/art/ArtBook.h"

extern char** environ;

namespace {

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

int brightness(Rgb c) {
    return c.r + c.g + c.b;
}
int distance(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// The suit (0 red, 1 green, 2 blue, 3 yellow) whose tint has the nearest hue, judged on
// colours scaled to the same brightness, since the card's field shades its tint.
int suitOf(Rgb c) {
    const Rgb tints[4] = {{244, 58, 58}, {21, 169, 21}, {59, 85, 244}, {255, 198, 0}};
    const auto norm = [](Rgb x) {
        const double m = std::max({x.r, x.g, x.b, 1});
        return std::array<double, 3>{x.r / m, x.g / m, x.b / m};
    };
    int best = -1;
    double bestDistance = 1e9;
    for (int i = 0; i < 4; ++i) {
        const auto a = norm(c);
        const auto b = norm(tints[i]);
        const double d = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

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

std::string readFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The key=value words of the first log line that starts with `prefix`.
std::map<std::string, std::string> fields(const std::string& log, const std::string& prefix) {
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

Rgb parseColour(const std::string& text) {
    Rgb c;
    std::sscanf(text.c_str(), "%d,%d,%d", &c.r, &c.g, &c.b);
    return c;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
        }
        mDir = fs::temp_directory_path() / ("kaz-window-" + std::to_string(getpid()));
        fs::remove_all(mDir);
        fs::create_directories(mDir / "data");
        startDisplay();
    }
    void TearDown() override {
        mDisplay.reset();
        if (!HasFailure() && !mDir.empty()) {
            fs::remove_all(mDir);
        }
    }

    // Xvfb picks a free display itself and writes its number to a pipe.
    void startDisplay() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const fs::path log = mDir / "xvfb.log";
        mDisplay = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]),
                                     "-screen", "0", "1280x720x24", "-nolisten", "tcp"},
            std::vector<std::string>{}, log);
        close(fds[1]);
        ASSERT_TRUE(mDisplay->started());
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << readFile(log);
        mDisplayName = ":" + number;
    }

    // Runs kaz with the script; its log.
    std::string play(const std::string& script) {
        const fs::path file = mDir / "script.txt";
        std::ofstream(file) << script;
        const fs::path log = mDir / "kaz.log";
        // The built-in server on any free port, never the fixed one other games may hold.
        Child game({KAZ_BINARY, "--data-dir", (mDir / "data").string(), "--seed", "3", "--port",
                    "0", "--script", file.string()},
                   {"DISPLAY=" + mDisplayName, "SDL_AUDIODRIVER=dummy",
                    // The display's GL driver keeps allocations to the end of the process.
                    "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"},
                   log);
        EXPECT_TRUE(game.started());
        const auto status = game.wait(120.0);
        EXPECT_TRUE(status.has_value()) << "kaz did not end";
        EXPECT_EQ(status.value_or(-1), 0) << readFile(log);
        return readFile(log);
    }

    fs::path shot(const std::string& name) const { return mDir / name; }

    fs::path mDir;
    std::unique_ptr<Child> mDisplay;
    std::string mDisplayName;
};

TEST_F(WindowTest, FirstLaunchTitleLocalGameCardAndQuitDialog) {
    const std::string script = std::string() +
                               "until ProfileDoneBtn\n"
                               "wait 0.6\n"
                               "shot " +
                               shot("profile.png").string() +
                               "\n"
                               // The strip of avatars scrolls under a drag.
                               "drag AvatarStrip -420 0\n"
                               "wait 1.2\n"
                               "tap Avatar9\n"
                               "wait 0.3\n"
                               "report ProfilePreview\n"
                               "tap ProfileDoneBtn\n"
                               "until PlayBtn\n"
                               "wait 0.6\n"
                               "tap PlayBtn\n"  // the first play asks for an avatar
                               "until AvatarChoice5\n"
                               "wait 0.6\n"
                               "tap AvatarChoice5\n"
                               "until PlayLocalBtn\n"
                               "wait 0.6\n"
                               "tap PlayLocalBtn\n"
                               "until-scene GameScene\n"
                               "tap-lit 40\n"
                               "wait 1.5\n"
                               "shot " +
                               shot("played.png").string() +
                               "\n"
                               "report-open-card\n"
                               "report ColorLayer\n"
                               "key Escape\n"
                               "wait 1.0\n"
                               "shot " +
                               shot("quit.png").string() +
                               "\n"
                               "report QuitDlg\n"
                               "quit\n";
    const std::string log = play(script);
    ASSERT_NE(log.find("script: done"), std::string::npos) << log;

    // The avatar reached by dragging the strip became the profile's picture.
    const auto preview = fields(log, "script: report ProfilePreview ");
    ASSERT_FALSE(preview.empty()) << log;
    EXPECT_EQ(preview.at("sprite"), "avatars/9");

    // The table's felt, as the art draws it, under its colour layer.
    // The table logs the felt it chose on a line of its own.
    std::string felt;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line == "BG1" || line == "BG2" || line == "BG3") {
            felt = line;
        }
    }
    ASSERT_FALSE(felt.empty()) << log;
    const kaz::ArtBook book;
    const kaz::DrawnSprite background = book.draw(felt, 1.0F);
    ASSERT_TRUE(background.ok()) << background.error;

    const auto layer = fields(log, "script: report ColorLayer ");
    const auto open = fields(log, "script: open-card ");
    ASSERT_FALSE(layer.empty()) << log;
    ASSERT_FALSE(open.empty()) << log;
    const Rgb tint = parseColour(layer.at("color"));
    int alpha = 255;
    std::sscanf(layer.at("color").c_str(), "%*d,%*d,%*d,%d", &alpha);

    const Shot played(shot("played.png"));
    ASSERT_TRUE(played.ok());
    ASSERT_EQ(played.width(), 1280);

    // Empty felt between the seats shows the layer's picture, tinted by the layer, over the
    // felt.
    const kaz::DrawnSprite layerPicture =
        book.drawForNode("table/color_layer", {1280.0F, 720.0F}, 1.0F);
    ASSERT_TRUE(layerPicture.ok()) << layerPicture.error;
    for (const auto& [x, y] : {std::pair{300, 560}, std::pair{960, 200}, std::pair{1000, 620}}) {
        const kaz::Rgba8 base = background.bitmap.at(x, y);
        const kaz::Rgba8 over = layerPicture.bitmap.at(x, y);
        const int a = over.a * alpha / 255;
        const auto mix = [a](int under, int picture, int tinted) {
            return (picture * tinted / 255 * a + under * (255 - a)) / 255;
        };
        const Rgb expected{mix(base.r, over.r, tint.r), mix(base.g, over.g, tint.g),
                           mix(base.b, over.b, tint.b)};
        EXPECT_LE(distance(played.at(x, y), expected), 36)
            << "felt at " << x << "," << y << " is " << played.at(x, y).r << ","
            << played.at(x, y).g << "," << played.at(x, y).b << ", expected " << expected.r << ","
            << expected.g << "," << expected.b;
    }

    // The card just played lies on the discard pile: its rim off-white, its field of its
    // colour.
    const int suit = std::stoi(open.at("color"));
    ASSERT_GE(suit, 0);
    ASSERT_LE(suit, 3) << "the script plays a coloured card when it has one";
    const Rgb rim = played.at(std::stoi(open.at("bx")), std::stoi(open.at("by")), 0);
    EXPECT_GT(std::min({rim.r, rim.g, rim.b}), 180)
        << "rim " << rim.r << "," << rim.g << "," << rim.b;
    const Rgb field = played.at(std::stoi(open.at("fx")), std::stoi(open.at("fy")));
    EXPECT_EQ(suitOf(field), suit) << "field " << field.r << "," << field.g << "," << field.b;

    // The back key's quit dialog: its navy panel in the middle, the table dimmed around it.
    const auto dialog = fields(log, "script: report QuitDlg ");
    ASSERT_FALSE(dialog.empty()) << log;
    EXPECT_EQ(dialog.at("active"), "1");
    const Shot quit(shot("quit.png"));
    ASSERT_TRUE(quit.ok());
    const Rgb panel = quit.at(640, 350);
    EXPECT_GT(panel.b, panel.r + 20) << "panel " << panel.r << "," << panel.g << "," << panel.b;
    for (const auto& [x, y] : {std::pair{300, 560}, std::pair{960, 200}}) {
        EXPECT_LT(brightness(quit.at(x, y)) * 10, brightness(played.at(x, y)) * 8)
            << "the table around the dialog is not dimmed at " << x << "," << y;
    }
}

}  // namespace
