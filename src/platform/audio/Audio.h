// Audio output: clips found by name, sources that each play one clip at a time (starting
// a clip on a source stops what it was playing), looping, a volume per source and a global
// volume over all output (muting sets it to 0). `AudioService::of(app)` holds the app's
// output device; until a real backend is installed it is a `SilentAudioDevice`.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kaz {

class App;

// A sound the device can play, by name; length in seconds.
struct AudioClip {
    std::string name;
    double length = 0.0;
};

class AudioSource {
public:
    virtual ~AudioSource() = default;

    [[nodiscard]] virtual const std::string& name() const = 0;
    // The clip the next play() starts; null: none (play() then does nothing).
    virtual void setClip(const AudioClip* clip) = 0;
    [[nodiscard]] virtual const AudioClip* clip() const = 0;
    virtual void play() = 0;  // from the start, stopping what was playing
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isPlaying() const = 0;
    virtual void setLoop(bool loop) = 0;
    [[nodiscard]] virtual bool loop() const = 0;
    virtual void setVolume(float volume) = 0;  // clamped to 0..1
    [[nodiscard]] virtual float volume() const = 0;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    // The clip of that name, or null when the device has none.
    [[nodiscard]] virtual const AudioClip* clip(std::string_view name) = 0;
    [[nodiscard]] virtual std::unique_ptr<AudioSource> createSource(std::string name) = 0;
    // The global output volume, 0..1 (clamped).
    virtual void setMasterVolume(float volume) = 0;
    [[nodiscard]] virtual float masterVolume() const = 0;
};

// Stands for the sound card where there is none (headless runs, tests, tools): it plays
// nothing, but keeps what a real device would: which clip each source plays, since when,
// looping and volume, the global volume, and a journal of the starts that tests read (the
// latest ones: past kJournalLimit the older half goes).
// A clip that does not loop stops playing after its length on the device's clock.
class SilentAudioDevice : public AudioDevice {
public:
    struct Start {
        std::string source;
        std::string clip;
        bool loop = false;
        float volume = 1.0F;
        double at = 0.0;
    };
    using Now = std::function<double()>;
    static constexpr std::size_t kJournalLimit = 4096;

    // Every clip name is known and lasts `defaultClipLength` seconds unless set otherwise.
    explicit SilentAudioDevice(Now now, double defaultClipLength = 1.0);
    ~SilentAudioDevice() override;

    const AudioClip* clip(std::string_view name) override;
    std::unique_ptr<AudioSource> createSource(std::string name) override;
    void setMasterVolume(float volume) override;
    [[nodiscard]] float masterVolume() const override;

    void setClipLength(std::string_view name, double seconds);
    [[nodiscard]] const std::vector<Start>& starts() const;
    void clearStarts();

    struct Shared;  // the device's state, shared with its sources (which may outlive it)

private:
    std::shared_ptr<Shared> mShared;
};

// The app's audio device. The game asks `device()` for its clips and sources; they play
// on whichever device is installed and move to a device installed later (the sound card
// opens after the window's first frame): each source takes its clip, loop and volume
// along, and the global volume is kept. A looping clip that is playing (the music) starts
// again on the new device; a clip that plays once, started before it, is not heard.
class AudioService {
public:
    explicit AudioService(App& app);
    ~AudioService();
    AudioService(const AudioService&) = delete;
    AudioService& operator=(const AudioService&) = delete;

    [[nodiscard]] static AudioService& of(App& app);
    [[nodiscard]] AudioDevice& device();
    // The installed device when it is the silent one, else null.
    [[nodiscard]] SilentAudioDevice* silent() const;
    // Replaces the device; the sources made so far move to it.
    void install(std::unique_ptr<AudioDevice> device);

    struct Front;  // the device the game sees, shared with its sources

private:
    std::shared_ptr<Front> mFront;
    std::unique_ptr<AudioDevice> mFace;
};

}  // namespace kaz
