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
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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
#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/Node.h"
#include "platform/audio/sdl/SdlAudio.h"
#include "platform/mp/NetClient.h"
#include "platform/os/Memory.h"
#include "platform/render/ArtCache.h"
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

// The server the game plays online through: a remote one is known at once; the built-in
// one is looked for (or started) on a worker thread while the window opens, and installed
// before the scenes start.
struct ServerSetUp {
    kaz::ServerChoice choice;
    std::future<kaz::LocalServer> local;  // the built-in server's, while it is looked for
};

// Installs the multiplayer client for a remote server at once, or starts looking for (or
// starting) the built-in one, which `finishServer` installs.
void installServer(kaz::App& app, const kaz::ServerChoice& choice, ServerSetUp& setUp,
                   const std::string& webRoot) {
    setUp.choice = choice;
    if (!choice.builtIn) {
        kaz::NetClientSettings settings;
        kaz::MultiplayerService& service = app.global<kaz::MultiplayerService>();
        settings.url = choice.remote.url();
        app.log("server: ", settings.url);
        kaz::installNetClient(app, settings);
        service.description = std::string("Server: ").append(choice.remote.hostPort());
        service.pageUrl = choice.remote.pageUrl();
        return;
    }
    // The embedded server's lines come from its own thread.
    auto lock = std::make_shared<std::mutex>();
    setUp.local = std::async(std::launch::async,
                             [host = choice.listenHost, port = choice.port, lock, webRoot] {
                                 return kaz::useLocalServer(
                                     host, port,
                                     [lock](std::string_view line) {
                                         const std::lock_guard guard(*lock);
                                         std::cerr << "kaz-server: " << line << '\n';
                                     },
                                     webRoot);
                             });
}

// Waits for the built-in server looked for by `installServer` (nothing to do for a remote
// one), installs the multiplayer client for it and says in the title's words which one it
// is. Online play with no server to reach falls back as it does with no connection; the
// log says why.
void finishServer(kaz::App& app, ServerSetUp& setUp, kaz::LocalServer& local) {
    if (!setUp.local.valid()) {
        return;
    }
    local = setUp.local.get();
    const kaz::ServerChoice& choice = setUp.choice;
    kaz::NetClientSettings settings;
    kaz::MultiplayerService& service = app.global<kaz::MultiplayerService>();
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

// What the command line says, before the app is made.
struct Flags {
    std::string dataDir;
    std::optional<std::uint64_t> seed;
    std::string script;
    std::string size =
        std::to_string(kaz::Canvas::WIDTH).append("x").append(std::to_string(kaz::Canvas::HEIGHT));
    bool fullscreen = false;
    std::string server;
    CLI::Option* serverOption = nullptr;
    bool host = false;
    int port = kaz::ServerChoice::DEFAULT_PORT;
    CLI::Option* portOption = nullptr;
    std::string join;
    std::string webRoot;
    std::optional<kaz::SettingsFlags> settings;  // one flag per settings row
    bool sampleSettings = false;
    kaz::AdFlags ads;
};

// Every flag of the program, in the order --help lists them; `settings` must outlive `flags`.
void declareFlags(CLI::App& cli, kaz::Settings& settings, Flags& flags) {
    cli.add_option("--data-dir", flags.dataDir,
                   "folder of the stored preferences (a fresh profile when empty)");
    cli.add_option("--seed", flags.seed, "seed of the random generator (the same deals each run)");
    cli.add_option("--script", flags.script, "play the steps of a test script")
        ->check(CLI::ExistingFile);
    cli.add_option("--size", flags.size, "window size in points, WIDTHxHEIGHT");
    cli.add_flag("--fullscreen", flags.fullscreen, "start in fullscreen (F11 toggles)");
    flags.serverOption = cli.add_option(
        "--server", flags.server,
        "the server for online play, ws://HOST:PORT/ or wss://HOST:PORT/, kept for the next "
        "starts; \"default\" (or empty) goes back to the one built in");
    cli.add_option("--join", flags.join,
                   "open the private room of this code, or of a join link "
                   "(http://HOST:PORT/#join=CODE)");
    cli.add_flag("--host", flags.host,
                 "open the built-in server to the network (0.0.0.0), for friends to join with "
                 "--server ws://THIS-MACHINE:PORT/");
    flags.portOption = cli.add_option("--port", flags.port,
                                      "the built-in server's port, 0 to 65535 (0: any free port)")
                           ->type_name("PORT")
                           ->check(CLI::Range(0, 65535).description(""));
    cli.add_option("--web-root", flags.webRoot,
                   "the browser build's folder that the built-in server serves (default: the "
                   "build's web-dist beside this program, else the installed one)");
    // The settings: the data folder's settings.toml, then these flags.
    kaz::declareServiceSettings(settings);
    settings.declare<kaz::AdSettings>();
    flags.settings.emplace(cli, settings);
    cli.add_flag("--settings-sample", flags.sampleSettings,
                 "print a settings file with every setting at its default, and stop");
    kaz::addAdFlags(cli, flags.ads);
    cli.set_version_flag("--version", std::string("kaz ").append(KAZ_VERSION));
}

// The steps of the script file; false, with the reason printed, for a script that is wrong.
bool readScript(const std::string& path, std::vector<kaz::ScriptDriver::Step>& steps) {
    if (path.empty()) {
        return true;
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!kaz::ScriptDriver::parse(text.str(), steps, error)) {
        std::cerr << "kaz: " << path << ": " << error << '\n';
        return false;
    }
    return true;
}

// The window's size and mode from the flags; false, with the reason printed, for a bad size.
bool readWindowOptions(const Flags& flags, kaz::WindowOptions& options) {
    options.fullscreen = flags.fullscreen;
    if (std::sscanf(flags.size.c_str(), "%dx%d", &options.width, &options.height) != 2 ||
        options.width < 320 || options.height < 180) {
        std::cerr << "kaz: --size wants WIDTHxHEIGHT, at least 320x180\n";
        return false;
    }
    return true;
}

// The folder of the preferences, the settings file and the art cache: --data-dir, else the
// user's data folder (empty when there is none).
std::filesystem::path dataFolder(const Flags& flags) {
    return !flags.dataDir.empty() ? std::filesystem::path(flags.dataDir)
                                  : kaz::userDataFolder().value_or(std::filesystem::path());
}

// Where the music made at start is kept as a file to play from, beside the preferences.
std::filesystem::path soundCacheFolder(const std::filesystem::path& data) {
    return data.empty() ? data : data / "sound-cache";
}

// The data folder, its settings file and the flags' settings, the preferences and the ads'
// flags into the app; false, with the reason printed, for a bad setting flag.
bool applySettings(kaz::App& app, const Flags& flags) {
    if (!flags.dataDir.empty()) {
        kaz::PreferenceManager::useDataFolder(app, flags.dataDir);
    }
    const std::filesystem::path folder = dataFolder(flags);
    std::string error;
    if (!flags.settings->apply(app, folder.empty() ? folder : folder / kaz::Settings::FILE_NAME,
                               error)) {
        std::cerr << "kaz: " << error << '\n';
        return false;
    }
    // The preferences' first-launch set-up before anything reads or writes one.
    app.persistentRoot().createChild("PreferenceManager").addComponent<kaz::PreferenceManager>();
    kaz::applyAdFlags(app, flags.ads);
    return true;
}

// The server online play goes through (kept in the preferences when the flags name a new
// one) and the room to join; false, with the reason printed, for a bad server or join flag.
bool setUpOnlinePlay(kaz::App& app, const Flags& flags, ServerSetUp& server) {
    kaz::ServerFlags serverFlags;
    if (flags.serverOption->count() > 0) {
        serverFlags.server = flags.server;
    }
    serverFlags.host = flags.host;
    if (flags.portOption->count() > 0) {
        serverFlags.port = static_cast<std::uint16_t>(flags.port);
    }
    const kaz::ServerChoice choice =
        kaz::chooseServer(serverFlags, kaz::PreferenceManager::serverUrl(app));
    if (!choice.error.empty()) {
        std::cerr << "kaz: " << choice.error << '\n';
        return false;
    }
    if (choice.store) {
        kaz::PreferenceManager::setServerUrl(app, *choice.store);
    }
    installServer(app, choice, server, flags.webRoot);
    if (!flags.join.empty()) {
        const std::string code = kaz::TitleScene::joinCodeOf(flags.join);
        if (code.empty()) {
            std::cerr << "kaz: --join wants a room code or a join link, not " << flags.join << '\n';
            return false;
        }
        app.global<kaz::JoinLink>().code = code;
    }
    return true;
}

// Opens the window and the sound card, installs the client of the server being set up,
// starts the scenes and runs frames (under the script's steps, if any) until the player
// quits: the program's exit status.
int playInWindow(kaz::App& app, const std::filesystem::path& folder,
                 kaz::WindowOptions windowOptions, kaz::synth::Workshop& clips,
                 std::vector<kaz::ScriptDriver::Step> steps, ServerSetUp& server,
                 kaz::LocalServer& local) {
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
    // The sound card opens once the first frame shows: the sound manager's sources move to
    // it then, the music with them. From then on large blocks go back to the system when
    // freed (before, the start's pictures are quicker made in the heap's warm pages).
    kaz::SdlAudioOptions audio;
    audio.soundsFolder = soundsFolder();
    audio.clips = &clips;
    audio.cacheFolder = soundCacheFolder(folder);
    audio.cacheKey = KAZ_VERSION;
    window->afterFirstFrame([&app, audio] {
        kaz::keepLargeBlocksApart();
        kaz::installSdlAudio(app, audio);
    });
    finishServer(app, server, local);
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

int run(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    CLI::App cli("kaz: the four-colour shedding card game.", "kaz");
    kaz::Settings settings;
    Flags flags;
    declareFlags(cli, settings, flags);
    CLI11_PARSE(cli, argc, argv);
    if (flags.sampleSettings) {
        std::cout << settings.sampleFile();
        return 0;
    }
    std::vector<kaz::ScriptDriver::Step> steps;
    kaz::WindowOptions windowOptions;
    windowOptions.started = started;
    if (!readScript(flags.script, steps) || !readWindowOptions(flags, windowOptions)) {
        return 2;
    }

    // The sounds are made on worker threads while the window opens; the music only when
    // no earlier start left its copy in the cache.
    const std::filesystem::path soundCache = soundCacheFolder(dataFolder(flags));
    kaz::synth::Workshop clips(kaz::synth::SAMPLE_RATE, [&soundCache](std::string_view name) {
        std::error_code ec;
        const std::filesystem::path file =
            kaz::musicCacheFile(soundCache, name, KAZ_VERSION, kaz::synth::SAMPLE_RATE);
        return !file.empty() && std::filesystem::is_regular_file(file, ec);
    });

    kaz::AppOptions appOptions;
    appOptions.version = KAZ_VERSION;
    appOptions.seed = flags.seed;
    // Made before the app so that it stops after it, when this game's clients have left.
    kaz::LocalServer local;
    ServerSetUp server;  // holds the built-in server while it starts
    kaz::App app(std::make_unique<kaz::RealClock>(), appOptions);
    if (!applySettings(app, flags) || !setUpOnlinePlay(app, flags, server)) {
        return 2;
    }
    return playInWindow(app, dataFolder(flags), windowOptions, clips, std::move(steps), server,
                        local);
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
