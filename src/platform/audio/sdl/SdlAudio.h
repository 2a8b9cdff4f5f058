// The sound card through SDL2_mixer: an `AudioDevice` whose clips are the game's own
// synthesized sounds (a file in the sounds folder named like the clip, "sfx/tap.wav" or
// ".ogg", takes a clip's place) and whose sources each play on a mixer channel of their
// own, so the game's three effect sources and its music source sound together. The music
// is not held decoded: it plays from its file a few kilobytes at a time on the mixer's
// music stream (the one made here from a copy written once to the cache folder).
// `installSdlAudio` puts one on the app's `AudioService`; where no sound card can be
// opened (a server, a test display without sound) the app keeps its silent device and
// the reason is logged in one line.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio/Audio.h"
#include "platform/audio/sdl/SoundSynth.h"

namespace kaz {

class App;

struct SdlAudioOptions {
    std::filesystem::path soundsFolder = "assets/sounds";
    int rate = 44100;
    int bufferFrames = 1024;
    // Clips already in the making (see synth::Workshop); none: the device makes its own.
    synth::Workshop* clips = nullptr;
    // Where the music made here is kept as a file to play from, under a name with
    // `cacheKey` (the game's version) in it; empty: the music is held decoded in memory.
    std::filesystem::path cacheFolder;
    std::string cacheKey;
};

// The cache's file of the music clip `name` made at `rate`; empty without a folder.
[[nodiscard]] std::filesystem::path musicCacheFile(const std::filesystem::path& folder,
                                                   std::string_view name, std::string_view version,
                                                   int rate);

class SdlAudioDevice final : public AudioDevice {
public:
    // Null, with the reason in `error`, when no audio output can be opened.
    static std::unique_ptr<SdlAudioDevice> open(const SdlAudioOptions& options, std::string& error,
                                                App* logTo = nullptr);
    ~SdlAudioDevice() override;

    const AudioClip* clip(std::string_view name) override;
    std::unique_ptr<AudioSource> createSource(std::string name) override;
    void setMasterVolume(float volume) override;
    [[nodiscard]] float masterVolume() const override;

    // How many clips came from files rather than synthesis.
    [[nodiscard]] int clipsFromFiles() const;
    // The music's decoded samples held in memory, in bytes: all of it when it is held
    // whole, else what its stream holds while it plays.
    [[nodiscard]] std::size_t musicBytesHeld() const;

    struct State;  // shared with the sources, which may outlive the device

private:
    explicit SdlAudioDevice(std::shared_ptr<State> state);
    std::shared_ptr<State> mState;
};

// Installs the sound card on the app, or logs why the app stays silent. True when sound
// is real.
bool installSdlAudio(App& app, const SdlAudioOptions& options = {});

}  // namespace kaz
