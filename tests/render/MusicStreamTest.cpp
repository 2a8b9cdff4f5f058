// The music played from its file: read a few kilobytes at a time, looping, and the sound
// card's music held that way rather than decoded whole.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/SoundList.h"
#include "platform/audio/sdl/MusicStream.h"
#include "platform/audio/sdl/SdlAudio.h"
#include "platform/audio/sdl/SoundSynth.h"

namespace kaz {
namespace {

class MusicStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        mFolder = std::filesystem::temp_directory_path() /
                  ("kaz-music-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::filesystem::path file = mFolder / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    std::filesystem::path mFolder;
};

// Samples that each say where they are in the piece.
std::vector<float> numbered(std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<float>(static_cast<int>(i % 60000) - 30000) / 32767.0F;
    }
    return samples;
}

std::int16_t sampleOf(const std::vector<std::uint8_t>& wav, std::size_t i) {
    std::int16_t value = 0;
    std::memcpy(&value, wav.data() + 44 + 2 * i, 2);
    return value;
}

TEST_F(MusicStreamTest, LoopsItsFileWhileHoldingOnlyAFewKilobytes) {
    const std::size_t count = 700'000;  // 1.4 MB of samples
    const std::vector<std::uint8_t> wav = synth::toWav(numbered(count), 44100);
    std::string error;
    auto stream = MusicStream::open(write("long.wav", wav), error);
    ASSERT_NE(stream, nullptr) << error;
    EXPECT_EQ(stream->rate(), 44100);
    EXPECT_EQ(stream->channels(), 1);
    EXPECT_NEAR(stream->length(), static_cast<double>(count) / 44100.0, 1e-9);

    // Pieces of odd sizes, so that reads straddle the stream's chunks and the loop's seam.
    std::vector<std::int16_t> piece(1021);
    std::size_t at = 0;
    while (at < 3 * count + 5000) {
        ASSERT_EQ(stream->read(piece, true), piece.size());
        for (std::size_t i = 0; i < piece.size(); ++i) {
            ASSERT_EQ(piece[i], sampleOf(wav, (at + i) % count)) << "sample " << at + i;
        }
        at += piece.size();
        ASSERT_LE(stream->heldBytes(), 8U * 1024U);
    }
    EXPECT_FALSE(stream->ended());
}

TEST_F(MusicStreamTest, APieceThatDoesNotLoopEndsAndStartsAgainOnRewind) {
    const std::vector<std::uint8_t> wav = synth::toWav(numbered(10'000), 22050);
    std::string error;
    auto stream = MusicStream::open(write("short.wav", wav), error);
    ASSERT_NE(stream, nullptr) << error;
    std::vector<std::int16_t> piece(6000);
    EXPECT_EQ(stream->read(piece, false), 6000U);
    EXPECT_EQ(stream->read(piece, false), 4000U);
    EXPECT_EQ(piece[3999], sampleOf(wav, 9999));
    EXPECT_TRUE(stream->ended());
    EXPECT_EQ(stream->read(piece, false), 0U);
    stream->rewind();
    EXPECT_EQ(stream->read(piece, false), 6000U);
    EXPECT_EQ(piece[0], sampleOf(wav, 0));
}

TEST_F(MusicStreamTest, RefusesWhatIsNoCompleteSixteenBitFile) {
    const std::vector<std::uint8_t> good = synth::toWav(numbered(1000), 44100);
    std::vector<std::uint8_t> eightBit = good;
    eightBit[34] = 8;
    std::vector<std::uint8_t> compressed = good;
    compressed[20] = 3;  // floating point
    const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 10);
    const std::vector<std::uint8_t> noData(good.begin(), good.begin() + 36);
    const std::vector<std::uint8_t> text{'h', 'e', 'l', 'l', 'o'};
    const std::pair<const char*, const std::vector<std::uint8_t>*> cases[] = {
        {"eight-bit", &eightBit}, {"float", &compressed}, {"truncated", &truncated},
        {"no-data", &noData},     {"text", &text},
    };
    for (const auto& [name, bytes] : cases) {
        std::string error;
        EXPECT_EQ(MusicStream::open(write(name, *bytes), error), nullptr) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    std::string error;
    EXPECT_EQ(MusicStream::open(mFolder / "missing.wav", error), nullptr);
    EXPECT_NE(MusicStream::open(write("good.wav", good), error), nullptr) << error;
}

// The sound card without a card: SDL's dummy output, which still pulls the samples.
class SoundCardTest : public MusicStreamTest {
protected:
    void SetUp() override {
        MusicStreamTest::SetUp();
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    std::unique_ptr<SdlAudioDevice> open(const std::filesystem::path& cache,
                                         const synth::Workshop::Skip& skip = {}) {
        synth::Workshop clips(synth::SAMPLE_RATE, skip);
        SdlAudioOptions options;
        options.soundsFolder = mFolder / "no-sounds";
        options.clips = &clips;
        options.cacheFolder = cache;
        options.cacheKey = "1.2.3";
        std::string error;
        auto device = SdlAudioDevice::open(options, error);
        EXPECT_NE(device, nullptr) << error;
        return device;
    }
};

TEST_F(SoundCardTest, TheMusicPlaysFromTheCacheAndIsNeverHeldWhole) {
    const char* music = clipName(Music::TABLE);
    const std::filesystem::path cache = mFolder / "cache";
    const std::filesystem::path file = musicCacheFile(cache, music, "1.2.3", synth::SAMPLE_RATE);
    // An earlier version's copy, which this one's replaces.
    const std::filesystem::path older = musicCacheFile(cache, music, "1.2.2", synth::SAMPLE_RATE);
    std::filesystem::create_directories(cache);
    write(std::filesystem::relative(older, mFolder).string(), {'R', 'I', 'F', 'F'});
    for (const bool second : {false, true}) {
        // The second start makes no music: the first one's copy is played.
        auto device =
            open(cache, [second, music](std::string_view name) { return second && name == music; });
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(std::filesystem::is_regular_file(file)) << second;
        EXPECT_FALSE(std::filesystem::exists(older)) << second;
        const AudioClip* clip = device->clip(music);
        ASSERT_NE(clip, nullptr) << second;
        EXPECT_GT(clip->length, 10.0) << second;
        EXPECT_EQ(device->musicBytesHeld(), 0U) << second;

        auto source = device->createSource("music");
        source->setClip(clip);
        source->setLoop(true);
        source->setVolume(0.3F);
        source->play();
        EXPECT_TRUE(source->isPlaying());
        EXPECT_GT(device->musicBytesHeld(), 0U);
        EXPECT_LE(device->musicBytesHeld(), MusicStream::kChunkBytes);
        SDL_Delay(100);  // the mixer reads on as it plays
        EXPECT_TRUE(source->isPlaying());
        device->setMasterVolume(0.0F);  // muted, the music goes on silently
        EXPECT_TRUE(source->isPlaying());
        source->stop();
        EXPECT_FALSE(source->isPlaying());
        EXPECT_EQ(device->musicBytesHeld(), 0U);
    }
}

// What the card played, through SDL's disk output: the music is heard at its volume, and
// muted (the global volume at 0) it goes on without a sound.
TEST_F(SoundCardTest, TheStreamedMusicIsHeardAndMutedWithTheGlobalVolume) {
    const std::filesystem::path played = mFolder / "played.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    struct Case {
        float master;
        bool heard;
    };
    for (const Case c : {Case{1.0F, true}, Case{0.0F, false}}) {
        {
            auto device = open(mFolder / "cache");
            ASSERT_NE(device, nullptr);
            device->setMasterVolume(c.master);
            auto source = device->createSource("music");
            source->setClip(device->clip(clipName(Music::TABLE)));
            source->setLoop(true);
            source->setVolume(0.5F);
            source->play();
            SDL_Delay(300);
            EXPECT_TRUE(source->isPlaying());
        }
        std::ifstream in(played, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 4096U) << c.master;
        int peak = 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            std::int16_t value = 0;
            std::memcpy(&value, bytes.data() + i, 2);
            peak = std::max(peak, std::abs(static_cast<int>(value)));
        }
        if (c.heard) {
            EXPECT_GT(peak, 1000) << c.master;
        } else {
            EXPECT_EQ(peak, 0) << c.master;
        }
    }
    ::unsetenv("SDL_DISKAUDIOFILE");
}

TEST_F(SoundCardTest, WithoutACacheTheMusicIsHeldInMemoryAsBefore) {
    auto device = open({});
    ASSERT_NE(device, nullptr);
    const AudioClip* clip = device->clip(clipName(Music::TABLE));
    ASSERT_NE(clip, nullptr);
    EXPECT_GT(device->musicBytesHeld(), static_cast<std::size_t>(clip->length * 44100));
    auto source = device->createSource("music");
    source->setClip(clip);
    source->setLoop(true);
    source->play();
    EXPECT_TRUE(source->isPlaying());
}

}  // namespace
}  // namespace kaz
