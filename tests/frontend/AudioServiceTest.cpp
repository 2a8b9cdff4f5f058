// The app's sound service with a device that arrives after the game made its sources (the
// sound card opens after the window's first frame).
#include <gtest/gtest.h>

#include <memory>

#include "platform/App.h"
#include "platform/audio/Audio.h"

namespace kaz {
namespace {

class AudioServiceTest : public ::testing::Test {
protected:
    // A second silent device stands in for the sound card: its journal shows what reaches it.
    SilentAudioDevice& installLater() {
        auto later = std::make_unique<SilentAudioDevice>([this] { return app->time(); }, 2.0);
        SilentAudioDevice& device = *later;
        service().install(std::move(later));
        return device;
    }
    AudioService& service() { return AudioService::of(*app); }

    std::unique_ptr<App> app = App::headless(1);
};

TEST_F(AudioServiceTest, SourcesMadeBeforeADeviceMoveToIt) {
    AudioDevice& device = service().device();
    const AudioClip* tap = device.clip("sfx/tap");
    const AudioClip* music = device.clip("music/table");
    ASSERT_NE(tap, nullptr);
    ASSERT_NE(music, nullptr);
    std::unique_ptr<AudioSource> effects = device.createSource("sfx");
    std::unique_ptr<AudioSource> background = device.createSource("music");
    effects->setClip(tap);
    effects->play();  // before the sound card: not heard
    background->setClip(music);
    background->setLoop(true);
    background->setVolume(0.3F);
    background->play();
    device.setMasterVolume(0.0F);  // muted before the card came

    SilentAudioDevice& card = installLater();
    EXPECT_EQ(service().silent(), &card);
    ASSERT_EQ(card.starts().size(), 1U) << "only the music starts again on the new device";
    EXPECT_EQ(card.starts()[0].source, "music");
    EXPECT_EQ(card.starts()[0].clip, "music/table");
    EXPECT_TRUE(card.starts()[0].loop);
    EXPECT_FLOAT_EQ(card.starts()[0].volume, 0.3F);
    EXPECT_TRUE(background->isPlaying());
    EXPECT_FALSE(effects->isPlaying());
    EXPECT_FLOAT_EQ(card.masterVolume(), 0.0F) << "the mute is kept";
    EXPECT_FLOAT_EQ(device.masterVolume(), 0.0F);

    // The clips handed out before still play, now on the card, at its length.
    effects->play();
    ASSERT_EQ(card.starts().size(), 2U);
    EXPECT_EQ(card.starts()[1].clip, "sfx/tap");
    EXPECT_EQ(effects->clip(), tap);
    EXPECT_DOUBLE_EQ(tap->length, 2.0);
    // A stopped music stays stopped on the next device.
    background->stop();
    SilentAudioDevice& another = installLater();
    EXPECT_TRUE(another.starts().empty());
    EXPECT_FALSE(background->isPlaying());
}

TEST_F(AudioServiceTest, ASourceGoneBeforeTheDeviceIsLeftOut) {
    {
        std::unique_ptr<AudioSource> gone = service().device().createSource("sfx");
        gone->setClip(service().device().clip("music/table"));
        gone->setLoop(true);
        gone->play();
    }
    SilentAudioDevice& card = installLater();
    EXPECT_TRUE(card.starts().empty());
}

}  // namespace
}  // namespace kaz
