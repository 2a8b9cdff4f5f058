// The sound card through SDL2_mixer: an `AudioDevice` whose clips are the game's own
// synthesized sounds (a file in the sounds folder named like the clip, "sfx/tap.wav" or
// ".ogg", takes a clip's place) and whose sources each play on a mixer channel of their
// own, so the game's three effect sources and its music source sound together.
// `installSdlAudio` puts one on the app's `AudioService`; where no sound card can be
// opened (a server, a test display without sound) the app keeps its silent device and
// the reason is logged in one line.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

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
};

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

    struct State;  // shared with the sources, which may outlive the device

private:
    explicit SdlAudioDevice(std::shared_ptr<State> state);
    std::shared_ptr<State> mState;
};

// Installs the sound card on the app, or logs why the app stays silent. True when sound
// is real.
bool installSdlAudio(App& app, const SdlAudioOptions& options = {});

}  // namespace kaz
