// A title scene on the manual clock with preferences in memory, stand-in table scenes
// that only record that they loaded, and a network switch. Helpers drive it as a person
// would: taps on named nodes, typed text, the back key.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cards/Constants.h"
#include "data/PreferenceManager.h"
#include "frontend/ProfileSelector.h"
#include "frontend/SoundManager.h"
#include "frontend/TitleLayout.h"
#include "frontend/TitleScene.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/audio/Audio.h"
#include "platform/social/LoginService.h"
#include "services/FBManager.h"
#include "services/Reachability.h"

namespace kaz {

struct TitleFixture : ::testing::Test {
    using PM = PreferenceManager;
    using L = TitleLayout;

    void SetUp() override {
        app = App::headless(7);
        app->logger().setSink([this](std::string_view line) { logLines.emplace_back(line); });
        PM::useMemoryStore(*app);
        app->global<LoginSettings>().secretStore = "memory";  // never the desktop's keyring
        device = AudioService::of(*app).silent();
        Reachability::of(*app).setProbe([this] { return online; });
        registerFrontendScenes(*app, tableSceneFor);
        for (const char* scene : {"GameScene", "GameScene_2P"}) {
            app->scenes().add(scene, [](Node& root) { root.createChild("Table"); });
        }
    }

    // The table scenes' names as the game gives them to the title.
    static std::string tableSceneFor(std::int32_t seats) {
        return seats == 2 ? "GameScene_2P" : "GameScene";
    }

    // A player who set a profile in an earlier run.
    void returningPlayer() {
        PM::SetupGamePreferenceOnFirstLaunch(*app);
        PM::setIsProfileSet(*app, true);
        PM::setIsFirstLaunch(*app, false);
        PM::setProfileID(*app, 6);
        PM::setPlayerName(*app, "Ann");
    }

    void startTitle() {
        ASSERT_TRUE(app->loadSceneNow("TitleScene"));
        app->runFrame();
        title = app->findObject(L::CONTROLLER)->getComponent<TitleScene>();
        ASSERT_NE(title, nullptr);
    }

    Node& node(std::string_view name) {
        Node* found = app->findObject(name);
        EXPECT_NE(found, nullptr) << name;
        return found != nullptr ? *found : app->sceneRoot();
    }

    // Taps the node and lets the animations that follow settle.
    void tap(std::string_view name, double settle = 0.5) {
        ASSERT_TRUE(app->input().tap(node(name))) << name << " cannot be tapped";
        app->runFrame();
        app->advance(settle);
    }
    bool canTap(std::string_view name) { return Input::visiblePoint(node(name)).has_value(); }

    void type(const std::string& text) {
        app->input().text(text);
        app->advance(1.0 / 60.0);
    }
    void back() {
        app->input().keyDown(Key::Back);
        app->input().keyUp(Key::Back);
        app->advance(1.0 / 60.0);
    }

    [[nodiscard]] bool shows(std::string_view name) { return node(name).activeInHierarchy(); }
    // A dialog shows when it is visible with its inner panel at full size.
    [[nodiscard]] bool dialogOpen(std::string_view name) {
        Node& dialog = node(name);
        return dialog.activeInHierarchy() &&
               dialog.find(L::DIALOG_PANEL)->scale() == Vec2{1.0F, 1.0F};
    }
    [[nodiscard]] bool logged(std::string_view line) const {
        for (const std::string& logLine : logLines) {
            if (logLine == line) {
                return true;
            }
        }
        return false;
    }
    [[nodiscard]] Constants& flags() const { return Constants::of(*app); }
    [[nodiscard]] std::string sprite(std::string_view name) {
        return node(name).getComponent<Image>()->sprite();
    }
    [[nodiscard]] std::string text(std::string_view name) {
        return node(name).getComponent<Text>()->text();
    }

    // Before the app: its log and its network probe reach these until it is gone.
    std::vector<std::string> logLines;
    bool online = true;
    std::unique_ptr<App> app;
    SilentAudioDevice* device = nullptr;
    TitleScene* title = nullptr;
};

}  // namespace kaz
