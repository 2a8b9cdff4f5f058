/*
 * Imitates audio output by bookkeeping on a clock, and holds the device an app uses. The device
 * and its sources share one state object with the clip records, the global volume and the journal
 * of starts. play() stamps the time and adds a journal entry; isPlaying() works out from the clock
 * whether the clip has run out, so nothing needs updating as time passes.
 */
#include "platform/audio/Audio.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/App.h"

namespace kaz {

namespace {

float clampVolume(float volume) {
    return std::clamp(volume, 0.0F, 1.0F);
}

}  // namespace

struct SilentAudioDevice::Shared {
    Now now;
    double defaultLength;
    float masterVolume = 1.0F;
    // std::map keeps each clip at one address for the sources that point to it.
    std::map<std::string, AudioClip, std::less<>> clips;
    std::vector<Start> starts;

    // Makes the clip with the default length on first use, so a lookup by name never comes back
    // empty. The map's transparent comparison lets the search run without building a string.
    AudioClip& record(std::string_view name) {
        auto found = clips.find(name);
        if (found == clips.end()) {
            std::string key(name);
            found = clips.emplace(key, AudioClip{key, defaultLength}).first;
        }
        return found->second;
    }
};

namespace {

class SilentSource final : public AudioSource {
public:
    SilentSource(std::shared_ptr<SilentAudioDevice::Shared> shared, std::string name)
        : mShared(std::move(shared)), mName(std::move(name)) {}

    const std::string& name() const override { return mName; }
    void setClip(const AudioClip* clip) override {
        // Each name has one clip address, so setting the same clip again leaves it playing; a
        // different one, or null, stops it.
        if (clip != mClip) {
            stop();
        }
        mClip = clip;
    }
    const AudioClip* clip() const override { return mClip; }
    void play() override;
    void stop() override { mPlaying = false; }
    bool isPlaying() const override;
    void setLoop(bool loop) override { mLoop = loop; }
    bool loop() const override { return mLoop; }
    void setVolume(float volume) override { mVolume = clampVolume(volume); }
    float volume() const override { return mVolume; }

private:
    std::shared_ptr<SilentAudioDevice::Shared> mShared;
    std::string mName;
    const AudioClip* mClip = nullptr;
    bool mPlaying = false;
    bool mLoop = false;
    float mVolume = 1.0F;
    double mStartedAt = 0.0;
};

}  // namespace

void SilentSource::play() {
    if (mClip == nullptr) {
        return;
    }
    mPlaying = true;
    mStartedAt = mShared->now();
    std::vector<SilentAudioDevice::Start>& starts = mShared->starts;
    // At 4096 entries the first 2048 go, and the new start makes 2049, still in the order they
    // were played.
    if (starts.size() >= SilentAudioDevice::kJournalLimit) {
        // A long headless run keeps only its latest starts.
        starts.erase(starts.begin(),
                     starts.begin() + static_cast<std::ptrdiff_t>(starts.size() / 2));
    }
    starts.push_back({mName, mClip->name, mLoop, mVolume, mStartedAt});
}

bool SilentSource::isPlaying() const {
    if (!mPlaying || mClip == nullptr) {
        return false;
    }
    // A 1 second clip started at 10.0 still plays at 10.9 and has ended at 11.0, though mPlaying
    // stays true.
    return mLoop || mShared->now() - mStartedAt < mClip->length;
}

SilentAudioDevice::SilentAudioDevice(Now now, double defaultClipLength)
    : mShared(std::make_shared<Shared>()) {
    mShared->now = std::move(now);
    mShared->defaultLength = defaultClipLength;
}

SilentAudioDevice::~SilentAudioDevice() = default;

const AudioClip* SilentAudioDevice::clip(std::string_view name) {
    return &mShared->record(name);
}

std::unique_ptr<AudioSource> SilentAudioDevice::createSource(std::string name) {
    return std::make_unique<SilentSource>(mShared, std::move(name));
}

void SilentAudioDevice::setMasterVolume(float volume) {
    mShared->masterVolume = clampVolume(volume);
}

float SilentAudioDevice::masterVolume() const {
    return mShared->masterVolume;
}

void SilentAudioDevice::setClipLength(std::string_view name, double seconds) {
    // Changes the record in place, so a source already playing this clip goes by the new length at
    // once.
    mShared->record(name).length = seconds;
}

const std::vector<SilentAudioDevice::Start>& SilentAudioDevice::starts() const {
    return mShared->starts;
}

void SilentAudioDevice::clearStarts() {
    mShared->starts.clear();
}

// The clock holds a reference to the app, which must outlive its use by the device and its
// sources.
AudioService::AudioService(App& app)
    : mDevice(std::make_unique<SilentAudioDevice>([&app] { return app.time(); })) {}

AudioService& AudioService::of(App& app) {
    return app.global<AudioService>();
}

SilentAudioDevice* AudioService::silent() const {
    return dynamic_cast<SilentAudioDevice*>(mDevice.get());
}

// A null device is ignored and the current one stays.
void AudioService::install(std::unique_ptr<AudioDevice> device) {
    if (device) {
        mDevice = std::move(device);
    }
}

}  // namespace kaz
