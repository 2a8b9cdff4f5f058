/*
 * Checks the silent audio device, which makes no sound but tracks what each source plays and keeps
 * a journal of starts, on a clock set by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/audio/Audio.h"

namespace kaz {
namespace {

struct SilentAudio : ::testing::Test {
    double now = 0.0;
    // The device reads the clock through the callback, so assigning `now` moves time. Clips last
    // 2.0 here: one started at 0 still plays at 1.9 and has ended at 2.1.
    SilentAudioDevice device{[this] { return now; }, 2.0};
};

TEST_F(SilentAudio, ASourcePlaysOneClipUntilItsEndOrTheNextClip) {
    auto source = device.createSource("fx");
    source->play();  // no clip yet: nothing
    EXPECT_FALSE(source->isPlaying());
    EXPECT_TRUE(device.starts().empty());

    source->setClip(device.clip("a"));
    source->setVolume(1.5F);
    source->play();
    // The requested 1.5 is held down to 1.0.
    EXPECT_EQ(source->volume(), 1.0F);
    now = 1.9;
    EXPECT_TRUE(source->isPlaying());
    now = 2.1;
    EXPECT_FALSE(source->isPlaying());

    source->play();                     // again from the start
    source->setClip(device.clip("b"));  // another clip stops the one playing
    EXPECT_FALSE(source->isPlaying());
    ASSERT_EQ(device.starts().size(), 2U);
    EXPECT_EQ(device.starts()[1].at, 2.1);
    EXPECT_EQ(device.clip("a"), device.clip("a"));  // one record per name
}

TEST_F(SilentAudio, TheJournalKeepsTheLatestStarts) {
    auto source = device.createSource("fx");
    source->setClip(device.clip("a"));
    const std::size_t total = SilentAudioDevice::kJournalLimit + 10;
    for (std::size_t i = 0; i < total; ++i) {
        now = static_cast<double>(i);
        source->play();
    }
    // Ten starts too many overflow the journal. It may shrink below its limit, but the newest
    // entry has to survive.
    EXPECT_LE(device.starts().size(), SilentAudioDevice::kJournalLimit);
    EXPECT_EQ(device.starts().back().at, static_cast<double>(total - 1));
}

TEST_F(SilentAudio, SourcesOutliveTheirDevice) {
    auto owned = std::make_unique<SilentAudioDevice>([] { return 0.0; });
    auto source = owned->createSource("fx");
    source->setClip(owned->clip("a"));
    owned.reset();
    source->play();  // the clip and the journal are shared with the source
    EXPECT_TRUE(source->isPlaying());
}

}  // namespace
}  // namespace kaz
