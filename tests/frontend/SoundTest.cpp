#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/PreferenceManager.h"
#include "frontend/SoundManager.h"
#include "frontend/SoundToggle.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/audio/Audio.h"

namespace kaz {
namespace {

using PM = PreferenceManager;

struct Sound : ::testing::Test {
    void SetUp() override {
        app = App::headless(1);
        app->logger().setSink(nullptr);
        // The store is switched to memory before anything below can read or write a preference.
        PM::useMemoryStore(*app);
        app->sceneRoot().createChild("Prefs").addComponent<PM>();
        device = AudioService::of(*app).silent();
        ASSERT_NE(device, nullptr);
        manager = &SoundManager::addTo(app->sceneRoot());
    }

    // The starts of the journal as "source:clip".
    std::vector<std::string> starts() const {
        std::vector<std::string> out;
        for (const auto& start : device->starts()) {
            out.push_back(start.source + ":" + start.clip);
        }
        return out;
    }

    // The pointers below are borrowed from what this app holds and are valid only while it lives.
    std::unique_ptr<App> app;
    SilentAudioDevice* device = nullptr;
    SoundManager* manager = nullptr;
};

// Pairs a play method with the name of the source it must use, so one loop can put all three
// channels through the same checks.
struct Channel {
    void (*play)(SoundManager&, Sfx);
    const char* source;
};

const Channel kChannels[] = {
    {[](SoundManager& m, Sfx clip) { m.playSfx(clip); }, "sfx"},
    {[](SoundManager& m, Sfx clip) { m.playSfxEx(clip); }, "sfx_special"},
    {[](SoundManager& m, Sfx clip) { m.playSfxEx2(clip); }, "sfx_special_2"},
};

TEST_F(Sound, EachEffectChannelPlaysTheIndexedClipOnItsOwnSource) {
    for (const Channel& channel : kChannels) {
        for (std::int32_t clip = 0; clip < SoundManager::NUM_OF_SFX; ++clip) {
            // Clearing before each request lets the comparison demand exactly one start: the tap
            // effect on the first channel must leave just "sfx:sfx/tap".
            device->clearStarts();
            channel.play(*manager, static_cast<Sfx>(clip));
            EXPECT_EQ(starts(), std::vector<std::string>{std::string(channel.source) + ":" +
                                                         SoundManager::SFX_CLIP_NAMES[clip]});
        }
    }
    // Three effects sound together, one per source.
    EXPECT_TRUE(manager->mAudioSrc->isPlaying());
    EXPECT_TRUE(manager->mAudioSrcSplSfx->isPlaying());
    EXPECT_TRUE(manager->mAudioSrcSpl2Sfx->isPlaying());
}

TEST_F(Sound, WithEffectsOffEveryRequestIsDropped) {
    PM::setIsSFXEnabled(*app, false);
    for (const Channel& channel : kChannels) {
        for (std::int32_t clip = 0; clip < SoundManager::NUM_OF_SFX; ++clip) {
            channel.play(*manager, static_cast<Sfx>(clip));
        }
    }
    EXPECT_TRUE(device->starts().empty());
    EXPECT_FALSE(manager->mAudioSrc->isPlaying());
    // The choice is read at each request: back on, the next request plays.
    PM::setIsSFXEnabled(*app, true);
    manager->playSfxEx(Sfx::DRAW_TWO);
    EXPECT_EQ(starts(), std::vector<std::string>{"sfx_special:sfx/draw_two"});
}

TEST_F(Sound, ANewClipOnASourceReplacesTheOneItPlayed) {
    manager->playSfx(Sfx::CARD_MOVE);
    manager->playSfx(Sfx::TAP);
    ASSERT_NE(manager->mAudioSrc->clip(), nullptr);
    EXPECT_EQ(manager->mAudioSrc->clip()->name, clipName(Sfx::TAP));
    manager->stopSfx();
    EXPECT_FALSE(manager->mAudioSrc->isPlaying());
}

TEST_F(Sound, AnEffectEndsAfterItsLengthOnTheClock) {
    // The length is set before the start. With 0.5 seconds, the effect still plays at 0.4 and is
    // over at 0.6.
    device->setClipLength(clipName(Sfx::WIN), 0.5);
    manager->playSfxEx(Sfx::WIN);
    app->advance(0.4);
    EXPECT_TRUE(manager->mAudioSrcSplSfx->isPlaying());
    app->advance(0.2);
    EXPECT_FALSE(manager->mAudioSrcSplSfx->isPlaying());
}

TEST_F(Sound, IndicesOutsideTheListsPlayNothing) {
    // -1 and NUM_OF_SFX are the nearest values outside the list at either end. For music, index 1
    // is already outside.
    manager->playSfx(static_cast<Sfx>(-1));
    manager->playSfx(static_cast<Sfx>(SoundManager::NUM_OF_SFX));
    manager->playBG(static_cast<Music>(1));
    manager->playBG(static_cast<Music>(-1));
    EXPECT_TRUE(device->starts().empty());
}

TEST_F(Sound, MusicLoopsAtItsVolumeAndStartsSilentWhileMusicIsOff) {
    struct Case {
        bool musicOn;
        float volume;
    };
    // Music that is off must still start, at volume 0, and keep looping. A dropped request would
    // leave the journal empty and fail the size check.
    for (const Case c : {Case{true, SoundManager::BG_VOLUME}, Case{false, 0.0F}}) {
        device->clearStarts();
        PM::setIsBgSoundEnabled(*app, c.musicOn);
        manager->playBG(Music::TABLE);
        ASSERT_EQ(device->starts().size(), 1U);
        const auto& start = device->starts().front();
        EXPECT_EQ(start.source, "music");
        EXPECT_EQ(start.clip, clipName(Music::TABLE));
        EXPECT_TRUE(start.loop);
        EXPECT_EQ(start.volume, c.volume);
        app->advance(5.0);  // longer than the clip: it loops
        EXPECT_TRUE(manager->mBgAudioSrc->isPlaying());
    }
    manager->stopBGSound();
    EXPECT_FALSE(manager->mBgAudioSrc->isPlaying());
}

TEST_F(Sound, MuteSetsTheGlobalVolume) {
    manager->mute();
    EXPECT_EQ(device->masterVolume(), 0.0F);
    manager->unMute();
    EXPECT_EQ(device->masterVolume(), 1.0F);
}

TEST_F(Sound, TheFirstManagerLivesOnAndACopyRemovesItself) {
    app->runFrame();
    EXPECT_EQ(SoundManager::instance(*app), manager);
    EXPECT_EQ(&manager->node(), app->findObject(SoundManager::OBJECT_NAME));
    // The fixture added the manager under the scene root, but it has to end up under the
    // persistent root to outlast a scene load.
    EXPECT_EQ(manager->node().parent(), &app->persistentRoot());

    // A scene that carries a manager, loaded twice.
    app->scenes().add("WithSound", [](Node& root) { SoundManager::addTo(root); });
    PM::setIsBgSoundEnabled(*app, true);
    manager->playBG(Music::TABLE);
    for (int load = 0; load < 2; ++load) {
        ASSERT_TRUE(app->loadSceneNow("WithSound"));
        // The count below is taken a frame after the load, which gives the surplus manager time to
        // go.
        app->runFrame();
        EXPECT_EQ(SoundManager::instance(*app), manager);
        std::size_t managers = 0;
        // Both roots are searched, since the survivor stands under the persistent one and a
        // leftover copy could stand under the scene. Only direct children are looked at.
        for (Node* root : {&app->persistentRoot(), &app->sceneRoot()}) {
            for (const auto& child : root->children()) {
                managers += child->getComponent<SoundManager>() != nullptr ? 1 : 0;
            }
        }
        EXPECT_EQ(managers, 1U);
        EXPECT_TRUE(manager->mBgAudioSrc->isPlaying());  // the music goes on across loads
    }

    // A copy made directly answers with the live manager and removes itself.
    SoundManager& again = SoundManager::addTo(app->sceneRoot());
    // Callers may keep the returned reference, because it names the surviving manager and not the
    // copy.
    EXPECT_EQ(&again, manager);
}

// Adds the toggle buttons to the sound fixture and records the raised music choices in order. The
// base setup runs first because the buttons need its app and look for its manager.
struct Toggles : Sound {
    void SetUp() override {
        Sound::SetUp();
        toggle = &SoundToggle::build(app->sceneRoot());
        subscription =
            SoundToggle::onToggleBg(*app).subscribe([this](bool on) { raised.push_back(on); });
        app->runFrame();  // the screen starts: the toggle finds the manager
        device->clearStarts();
    }

    // A failed ASSERT in here ends only this helper, and the test carries on with its own checks.
    void tap(const char* name) {
        Node* button = toggle->node().find(name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(app->input().tap(*button));
        app->runFrame();
    }

    SoundToggle* toggle = nullptr;
    Subscription subscription;
    std::vector<bool> raised;
};

TEST_F(Toggles, FindTheManagerAndShowTheStoredChoices) {
    EXPECT_EQ(toggle->mSoundMgr, manager);
    EXPECT_EQ(toggle->mBgToggle->sprite(), "Sound");
    EXPECT_EQ(toggle->mSfxToggle->sprite(), "Sfx");
}

TEST_F(Toggles, EffectsOffPlaysTheTapAndBackOnPlaysNone) {
    tap("SfxToggle");
    EXPECT_FALSE(PM::isSFXEnabled(*app));  // stored at once
    EXPECT_EQ(toggle->mSfxToggle->sprite(), "Sfx_Off");
    // The setting before the tap decides its sound: effects were on, so this one is heard. On the
    // way back they are off, so the journal stays at one entry.
    EXPECT_EQ(starts(), std::vector<std::string>{"sfx:sfx/tap"});

    tap("SfxToggle");
    EXPECT_TRUE(PM::isSFXEnabled(*app));
    EXPECT_EQ(toggle->mSfxToggle->sprite(), "Sfx");
    EXPECT_EQ(starts().size(), 1U);
    // The subscription is for the music choice only, so the effects button must not reach it.
    EXPECT_TRUE(raised.empty());
}

TEST_F(Toggles, MusicToggleStoresShowsAndRaisesTheNewChoice) {
    tap("BgToggle");
    EXPECT_FALSE(PM::isBgSoundEnabled(*app));
    EXPECT_EQ(toggle->mBgToggle->sprite(), "Sound_Off");
    EXPECT_EQ(raised, std::vector<bool>{false});
    EXPECT_EQ(starts(), std::vector<std::string>{"sfx:sfx/tap"});

    // With effects off the next tap is silent, which shows that storing and raising the music
    // choice do not depend on the sound.
    PM::setIsSFXEnabled(*app, false);
    tap("BgToggle");
    EXPECT_TRUE(PM::isBgSoundEnabled(*app));
    EXPECT_EQ(toggle->mBgToggle->sprite(), "Sound");
    EXPECT_EQ(raised, (std::vector<bool>{false, true}));
    EXPECT_EQ(starts().size(), 1U);  // effects were off
}

TEST(TogglesWithoutManager, StillStoreTheChoice) {
    auto app = App::headless(1);
    PM::useMemoryStore(*app);
    // Built without the sound fixture, which would add a manager. Both choices start as on, so one
    // toggle each must store false, and the missing manager must be tolerated.
    SoundToggle& toggle = SoundToggle::build(app->sceneRoot());
    app->runFrame();
    EXPECT_EQ(toggle.mSoundMgr, nullptr);
    toggle.toggleSfx();
    toggle.toggleBG();
    EXPECT_FALSE(PM::isSFXEnabled(*app));
    EXPECT_FALSE(PM::isBgSoundEnabled(*app));
    EXPECT_TRUE(AudioService::of(*app).silent()->starts().empty());
}

}  // namespace
}  // namespace kaz
