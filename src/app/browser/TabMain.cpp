// kaz in a browser tab: the same game as the desktop's, on the browser's platform. The tab
// plays through the server that served its page, keeps its preferences in the browser's
// storage, reads the operator's settings from the page's folder (settings.toml, when the
// server has one), and lets the browser pace its frames. A join link ("#join=CODE") opens
// the private room it names once the player has a profile.
//
// For the browser tests the page also hears of every turn's table (its digest) and of the
// scene shown (and of the first frame drawn), in `Module.kazEvents`, and may ask where things
// are and what the window has drawn (`kaz_query`), so that a test taps the page where a
// person would, with the browser's own mouse or touch.
#include <emscripten/emscripten.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../GameStart.h"
#include "../TableProbe.h"
#include "ads/AdSettings.h"
#include "data/PreferenceManager.h"
#include "frontend/TitleScene.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Input.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/audio/sdl/SdlAudio.h"
#include "platform/browser/Page.h"
#include "platform/config/Settings.h"
#include "platform/mp/NetClient.h"
#include "platform/os/ShareSheet.h"
#include "platform/render/GameWindow.h"
#include "platform/render/art/ArtBook.h"
#include "services/ServiceSettings.h"
#include "session/PhotonManager.h"
#include "table/GameScene.h"
#include "table/TableDigest.h"
#include "table/TableLayout.h"

// clang-format off
EM_JS(int, kaz_tab_width, (), { return Math.max(320, window.innerWidth | 0); });
EM_JS(int, kaz_tab_height, (), { return Math.max(180, window.innerHeight | 0); });
// clang-format on

namespace {

// The operator's settings beside the page, put in the tab's files by the page before start.
constexpr const char* SETTINGS_FILE = "/settings/settings.toml";

// Everything the tab keeps for as long as the page is open.
struct Tab {
    std::unique_ptr<kaz::App> app;
    std::unique_ptr<kaz::synth::Workshop> clips;
    std::unique_ptr<kaz::ArtBook> book;
    std::unique_ptr<kaz::GameWindow> window;
    std::vector<kaz::Subscription> subscriptions;
    std::string lastScene;
    bool firstFrameTold = false;
};

void tellTurns(Tab& tab) {
    kaz::App& app = *tab.app;
    tab.subscriptions.push_back(
        kaz::PhotonManager::onTurnBegan(app).subscribe([&app](std::int32_t) {
            if (kaz::Node* node = app.findObject(kaz::TableLayout::TABLE)) {
                if (const auto* table = node->getComponent<kaz::GameScene>()) {
                    kaz::page::note("turn", kaz::digestOf(table->round).text());
                }
            }
        }));
}

std::unique_ptr<Tab>& theTab() {
    // The tab's state outlives main: the browser runs its frames after main has returned.
    static std::unique_ptr<Tab> tab;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
    return tab;
}

using Json = nlohmann::json;

// Where a node shows on the page, in the page's pixels, with what else the query says.
Json placeOf(Tab& tab, const kaz::Node* node, std::string_view what = {}) {
    const auto point = node != nullptr ? kaz::Input::visiblePoint(*node) : std::nullopt;
    if (!point) {
        return nullptr;
    }
    const kaz::Vec2 at = tab.window->canvasToWindowPoint(*point);
    return {{"x", at.x}, {"y", at.y}, {"what", what}};
}

Json answer(Tab& tab, std::string_view query) {
    kaz::App& app = *tab.app;
    const std::size_t space = query.find(' ');
    const std::string_view verb = query.substr(0, space);
    const std::string_view arg = space == std::string_view::npos ? "" : query.substr(space + 1);
    if (verb == "where") {
        return placeOf(tab, kaz::probe::shown(app, arg));
    }
    if (verb == "move") {
        const auto move = kaz::probe::nextMove(app);
        return move ? placeOf(tab, move->node, move->what) : nullptr;
    }
    if (verb == "text") {
        const kaz::Text* text = kaz::probe::shownTextStarting(app, arg);
        return text != nullptr ? Json(text->text()) : nullptr;
    }
    if (verb == "digest") {
        kaz::Node* node = app.findObject(kaz::TableLayout::TABLE);
        const auto* table = node != nullptr ? node->getComponent<kaz::GameScene>() : nullptr;
        return table != nullptr ? Json(kaz::digestOf(table->round).text()) : nullptr;
    }
    if (verb == "scene") {
        return app.sceneName();
    }
    if (verb == "stats") {
        const kaz::RenderStats& stats = tab.window->stats();
        return {{"framesDrawn", stats.framesDrawn},
                {"framesSkipped", stats.framesSkipped},
                {"quads", stats.lastQuads}};
    }
    return nullptr;
}

int start(std::unique_ptr<Tab>& held) {
    const auto started = std::chrono::steady_clock::now();
    held = std::make_unique<Tab>();
    Tab& tab = *held;

    kaz::Settings settings;
    kaz::declareServiceSettings(settings);
    settings.declare<kaz::AdSettings>();

    // The sounds are made while the rest starts (at once here: the tab has no threads).
    tab.clips = std::make_unique<kaz::synth::Workshop>();
    kaz::AppOptions appOptions;
    appOptions.version = KAZ_VERSION;
    tab.app = std::make_unique<kaz::App>(std::make_unique<kaz::RealClock>(), appOptions);
    kaz::App& app = *tab.app;

    std::vector<std::string> problems;
    settings.readFile(app, SETTINGS_FILE, problems);
    for (const std::string& problem : problems) {
        app.log("settings: ", problem, "; that line is left out");
    }
    app.persistentRoot().createChild("PreferenceManager").addComponent<kaz::PreferenceManager>();

    // The tab always plays through the server that served it.
    kaz::NetClientSettings net;
    net.url = kaz::page::serverUrl();
    kaz::installNetClient(app, net);
    kaz::MultiplayerService& service = app.global<kaz::MultiplayerService>();
    service.description = std::string("Server: ").append(kaz::page::origin());
    service.pageUrl = kaz::page::origin() + "/";
    app.log("server: ", net.url);

    tab.book = std::make_unique<kaz::ArtBook>();
    if (!tab.book->fontLoaded()) {
        app.log("kaz: the art's typeface is missing from the page's files");
    }
    kaz::WindowOptions windowOptions;
    windowOptions.started = started;
    // The page sizes the canvas to its window; the window follows the canvas.
    windowOptions.width = kaz_tab_width();
    windowOptions.height = kaz_tab_height();
    std::string error;
    tab.window = kaz::GameWindow::open(app, *tab.book, windowOptions, error);
    if (!tab.window) {
        app.log("kaz: ", error);
        return 1;
    }
    // The page's share is its clipboard.
    app.global<kaz::ShareSheet>().handler = [](const kaz::ShareRequest& request) {
        return kaz::page::copyToClipboard(request.text) ? kaz::ShareOutcome::Copied
                                                        : kaz::ShareOutcome::Failed;
    };

    kaz::SdlAudioOptions audio;
    audio.soundsFolder = "/sounds";
    audio.clips = tab.clips.get();
    kaz::installSdlAudio(app, audio);

    if (const std::string code = kaz::page::joinCode(); !code.empty()) {
        app.global<kaz::JoinLink>().code = code;
    }
    // A phone shows its keyboard for the page's field; what is typed there reaches the game
    // through the window's own queue, as typing on the canvas does.
    tab.subscriptions.push_back(app.input().onTextEditing.subscribe(&kaz::page::editText));
    kaz::page::onTyping([&tab](const std::string& text) { tab.window->pushText(text); },
                        [&tab](const std::string& key) { tab.window->pushKey(key); });
    kaz::startScenes(app);
    tellTurns(tab);

    kaz::page::runFrames([&tab] {
        const bool going = tab.window->step();
        if (!tab.firstFrameTold && tab.window->stats().framesDrawn > 0) {
            tab.firstFrameTold = true;
            kaz::page::note("frame", tab.app->sceneName());
        }
        if (tab.app->sceneName() != tab.lastScene) {
            tab.lastScene = tab.app->sceneName();
            kaz::page::note("scene", tab.lastScene);
        }
        return going;
    });
    return 0;
}

}  // namespace

// The page's question to the game (see `answer`), answered as JSON.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kaz_query(const char* query) {
    static std::string said;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
    // Texts that are not UTF-8 are mended, not refused: the page only reads them.
    said = theTab() && theTab()->window
               ? answer(*theTab(), query).dump(-1, ' ', false, Json::error_handler_t::replace)
               : std::string("null");
    return said.c_str();
}

int main() {
    return start(theTab());
}
