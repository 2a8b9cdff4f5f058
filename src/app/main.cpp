// kaz: the game in a window. Makes the app on a real clock, the stored preferences, the
// server online play goes through (the built-in one runs inside the game unless another
// answers), the long-lived objects and the scenes, opens the window and the sound card, and
// runs frames until the player quits. `--script` plays a test's steps (see ScriptDriver.h).
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "AdFlags.h"
#include "EmbeddedServer.h"
#include "GameStart.h"
#include "ScriptDriver.h"
#include "ServerChoice.h"
#include "SettingsFlags.h"
#include "ads/AdSettings.h"
#include "data/PreferenceManager.h"
#include "frontend/TitleScene.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/audio/sdl/SdlAudio.h"
#include "platform/mp/NetClient.h"
#include "platform/render/ArtCache.h"
#include "platform/render/Canvas.h"
#include "platform/render/GameWindow.h"
#include "platform/render/art/ArtBook.h"
#include "platform/store/KeyValueStore.h"
#include "services/ServiceSettings.h"

namespace {

// The sounds folder of the source tree the program was built in (build/bin/kaz), else the
// installed one (PREFIX/bin/kaz: PREFIX/share/kaz/sounds), else the one under the working
// folder.
std::filesystem::path soundsFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        std::filesystem::path beside =
            exe.parent_path().parent_path().parent_path() / "assets" / "sounds";
        if (std::filesystem::is_directory(beside, ec)) {
            return beside;
        }
        std::filesystem::path installed =
            exe.parent_path().parent_path() / "share" / "kaz" / "sounds";
        if (std::filesystem::is_directory(installed, ec)) {
            return installed;
        }
    }
    return "assets/sounds";
}

// Finds or starts the server the choice names, installs the multiplayer client for it and
// says in the title's words which one it is. Online play with no server to reach falls
// back as it does with no connection; the log says why.
void installServer(kaz::App& app, const kaz::ServerChoice& choice, kaz::LocalServer& local,
                   const std::string& webRoot) {
    kaz::NetClientSettings settings;
    kaz::MultiplayerService& service = app.global<kaz::MultiplayerService>();
    if (!choice.builtIn) {
        settings.url = choice.remote.url();
        app.log("server: ", settings.url);
        kaz::installNetClient(app, settings);
        service.description = std::string("Server: ").append(choice.remote.hostPort());
        service.pageUrl = choice.remote.pageUrl();
        return;
    }
    // The embedded server's lines come from its own thread.
    auto lock = std::make_shared<std::mutex>();
    local = kaz::useLocalServer(
        choice.listenHost, choice.port,
        [lock](std::string_view line) {
            const std::lock_guard guard(*lock);
            std::cerr << "kaz-server: " << line << '\n';
        },
        webRoot);
    kaz::ServerAddress address;
    address.host = std::string(kaz::ServerChoice::LOOPBACK);
    address.port = local.port;
    settings.url = address.url();
    service.pageUrl = address.pageUrl();
    const std::string here = std::string("this computer (").append(address.hostPort()).append(")");
    switch (local.source) {
        case kaz::LocalServer::Source::Started:
            app.log("server: started on ", choice.listenHost, ":", local.port);
            if (choice.listenHost == kaz::ServerChoice::ALL_INTERFACES) {
                // Friends on the network open the link at this machine's address.
                if (const auto network = kaz::networkAddress()) {
                    kaz::ServerAddress open = address;
                    open.host = *network;
                    service.pageUrl = open.pageUrl();
                }
            }
            service.description = choice.listenHost == kaz::ServerChoice::ALL_INTERFACES
                                      ? std::string("Server: built in, open to the network (port ")
                                            .append(std::to_string(local.port))
                                            .append(")")
                                      : std::string("Server: ").append(here);
            break;
        case kaz::LocalServer::Source::Found:
            app.log("server: using the one that answers on ", address.hostPort());
            if (choice.listenHost == kaz::ServerChoice::ALL_INTERFACES) {
                app.log("server: --host opens only a server this game starts; the one on port ",
                        local.port, " keeps its own settings");
            }
            service.description = std::string("Server: ").append(here);
            break;
        case kaz::LocalServer::Source::Failed:
            app.log("server: cannot start one on ", choice.listenHost, ":", choice.port, " (",
                    local.error, ") and none answers there; online play will not connect");
            service.description = std::string("Server: ").append(here).append(", not running");
            break;
    }
    kaz::installNetClient(app, settings);
}

int run(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    CLI::App cli("kaz: the four-colour shedding card game.", "kaz");
    std::string dataDir;
    std::optional<std::uint64_t> seed;
    std::string script;
    std::string size =
        std::to_string(kaz::Canvas::WIDTH).append("x").append(std::to_string(kaz::Canvas::HEIGHT));
    bool fullscreen = false;
    std::string server;
    bool host = false;
    int port = kaz::ServerChoice::DEFAULT_PORT;
    cli.add_option("--data-dir", dataDir,
                   "folder of the stored preferences (a fresh profile when empty)");
    cli.add_option("--seed", seed, "seed of the random generator (the same deals each run)");
    cli.add_option("--script", script, "play the steps of a test script")->check(CLI::ExistingFile);
    cli.add_option("--size", size, "window size in points, WIDTHxHEIGHT");
    cli.add_flag("--fullscreen", fullscreen, "start in fullscreen (F11 toggles)");
    CLI::Option* serverOption = cli.add_option(
        "--server", server,
        "the server for online play, ws://HOST:PORT/ or wss://HOST:PORT/, kept for the next "
        "starts; \"default\" (or empty) goes back to the one built in");
    std::string join;
    cli.add_option("--join", join,
                   "open the private room of this code, or of a join link "
                   "(http://HOST:PORT/#join=CODE)");
    cli.add_flag("--host", host,
                 "open the built-in server to the network (0.0.0.0), for friends to join with "
                 "--server ws://THIS-MACHINE:PORT/");
    CLI::Option* portOption =
        cli.add_option("--port", port, "the built-in server's port (0: any free port)")
            ->check(CLI::Range(0, 65535));
    std::string webRoot;
    cli.add_option("--web-root", webRoot,
                   "the browser build's folder that the built-in server serves (default: the "
                   "build's web-dist beside this program, else the installed one)");
    // The settings: the data folder's settings.toml, then these flags.
    kaz::Settings settings;
    kaz::declareServiceSettings(settings);
    settings.declare<kaz::AdSettings>();
    const kaz::SettingsFlags settingFlags(cli, settings);
    bool sampleSettings = false;
    cli.add_flag("--settings-sample", sampleSettings,
                 "print a settings file with every setting at its default, and stop");
    kaz::AdFlags adFlags;
    kaz::addAdFlags(cli, adFlags);
    cli.set_version_flag("--version", std::string("kaz ").append(KAZ_VERSION));
    CLI11_PARSE(cli, argc, argv);
    if (sampleSettings) {
        std::cout << settings.sampleFile();
        return 0;
    }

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
    // Made before the app so that it stops after it, when this game's clients have left.
    kaz::LocalServer local;
    kaz::App app(std::make_unique<kaz::RealClock>(), appOptions);

    if (!dataDir.empty()) {
        kaz::PreferenceManager::useDataFolder(app, dataDir);
    }
    const std::filesystem::path folder =
        !dataDir.empty() ? std::filesystem::path(dataDir)
                         : kaz::userDataFolder().value_or(std::filesystem::path());
    {
        std::string error;
        if (!settingFlags.apply(app, folder.empty() ? folder : folder / kaz::Settings::FILE_NAME,
                                error)) {
            std::cerr << "kaz: " << error << '\n';
            return 2;
        }
    }
    // The preferences' first-launch set-up before anything reads or writes one.
    app.persistentRoot().createChild("PreferenceManager").addComponent<kaz::PreferenceManager>();
    kaz::applyAdFlags(app, adFlags);

    kaz::ServerFlags serverFlags;
    if (serverOption->count() > 0) {
        serverFlags.server = server;
    }
    serverFlags.host = host;
    if (portOption->count() > 0) {
        serverFlags.port = static_cast<std::uint16_t>(port);
    }
    const kaz::ServerChoice choice =
        kaz::chooseServer(serverFlags, kaz::PreferenceManager::serverUrl(app));
    if (!choice.error.empty()) {
        std::cerr << "kaz: " << choice.error << '\n';
        return 2;
    }
    if (choice.store) {
        kaz::PreferenceManager::setServerUrl(app, *choice.store);
    }
    installServer(app, choice, local, webRoot);
    if (!join.empty()) {
        const std::string code = kaz::TitleScene::joinCodeOf(join);
        if (code.empty()) {
            std::cerr << "kaz: --join wants a room code or a join link, not " << join << '\n';
            return 2;
        }
        app.global<kaz::JoinLink>().code = code;
    }

    const kaz::ArtBook book;
    if (!book.fontLoaded()) {
        app.log("kaz: the art's typeface is missing; install fonts-dejavu-core");
    }
    // The pictures earlier runs painted, beside the preferences.
    const kaz::ArtCache artCache(folder.empty() ? folder : folder / "art-cache", KAZ_VERSION,
                                 kaz::ArtCache::fileFingerprint(kaz::art::DEFAULT_FONT));
    windowOptions.artCache = &artCache;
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
    kaz::startScenes(app);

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

}  // namespace

// What the program throws ends it with its message, not with an abort.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "kaz: " << error.what() << '\n';
        return 1;
    }
}
