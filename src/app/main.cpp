// kaz: the game in a window. Makes the app on a real clock, the stored preferences, the
// long-lived objects and the scenes, opens the window and the sound card, and runs frames
// until the player quits. `--script` plays a test's steps (see ScriptDriver.h).
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "ScriptDriver.h"
#include "data/PreferenceManager.h"
#include "frontend/SoundManager.h"
#include "frontend/TitleLayout.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/audio/sdl/SdlAudio.h"
#include "platform/render/GameWindow.h"
#include "platform/render/art/ArtBook.h"
#include "table/TableLayout.h"

namespace {

// The sounds folder of the source tree the program was built in (build/bin/kaz), else
// the one under the working folder.
std::filesystem::path soundsFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path beside =
            exe.parent_path().parent_path().parent_path() / "assets" / "sounds";
        if (std::filesystem::is_directory(beside, ec)) {
            return beside;
        }
    }
    return "assets/sounds";
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    CLI::App cli("kaz: the four-colour shedding card game.", "kaz");
    std::string dataDir;
    std::optional<std::uint64_t> seed;
    std::string script;
    std::string size = "1280x720";
    bool fullscreen = false;
    cli.add_option("--data-dir", dataDir,
                   "folder of the stored preferences (a fresh profile when empty)");
    cli.add_option("--seed", seed, "seed of the random generator (the same deals each run)");
    cli.add_option("--script", script, "play the steps of a test script")->check(CLI::ExistingFile);
    cli.add_option("--size", size, "window size in points, WIDTHxHEIGHT");
    cli.add_flag("--fullscreen", fullscreen, "start in fullscreen (F11 toggles)");
    cli.set_version_flag("--version", std::string("kaz ").append(KAZ_VERSION));
    CLI11_PARSE(cli, argc, argv);

    std::vector<kaz::ScriptDriver::Step> steps;
    if (!script.empty()) {
        std::ifstream in(script);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!kaz::ScriptDriver::parse(text.str(), steps, error)) {
            std::cerr << "kaz: " << script << ": " << error << '\n';
            return 2;
        }
    }
    kaz::WindowOptions windowOptions;
    windowOptions.started = started;
    windowOptions.fullscreen = fullscreen;
    if (std::sscanf(size.c_str(), "%dx%d", &windowOptions.width, &windowOptions.height) != 2 ||
        windowOptions.width < 320 || windowOptions.height < 180) {
        std::cerr << "kaz: --size wants WIDTHxHEIGHT, at least 320x180\n";
        return 2;
    }

    // The sounds are made on worker threads while the window opens.
    kaz::synth::Workshop clips;

    kaz::AppOptions appOptions;
    appOptions.version = KAZ_VERSION;
    appOptions.seed = seed;
    kaz::App app(std::make_unique<kaz::RealClock>(), appOptions);

    if (!dataDir.empty()) {
        kaz::PreferenceManager::useDataFolder(app, dataDir);
    }
    const kaz::ArtBook book;
    if (!book.fontLoaded()) {
        app.log("kaz: the art's typeface is missing; install fonts-dejavu-core");
    }
    std::string error;
    auto window = kaz::GameWindow::open(app, book, windowOptions, error);
    if (!window) {
        std::cerr << "kaz: " << error << '\n';
        return 1;
    }
    // The sound card before the sound manager: it makes its sources on the device installed.
    kaz::SdlAudioOptions audio;
    audio.soundsFolder = soundsFolder();
    audio.clips = &clips;
    kaz::installSdlAudio(app, audio);
    app.persistentRoot().createChild("PreferenceManager").addComponent<kaz::PreferenceManager>();
    kaz::SoundManager::addTo(app.persistentRoot());

    kaz::registerTableScenes(app);
    kaz::registerFrontendScenes(app);
    app.loadSceneNow("TitleScene");

    std::unique_ptr<kaz::ScriptDriver> driver;
    if (!steps.empty()) {
        driver = std::make_unique<kaz::ScriptDriver>(app, *window, std::move(steps));
    }
    window->run();
    const bool failed = driver && driver->failed();
    driver.reset();
    window.reset();
    return failed ? 3 : 0;
}
