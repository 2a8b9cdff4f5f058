#include "platform/audio/Audio.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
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

// --- The service's device -------------------------------------------------------------

namespace {
class FrontSource;
}  // namespace

struct AudioService::Front {
    std::unique_ptr<AudioDevice> installed;
    // The clips handed out, by name, each at one address whatever device is installed.
    std::map<std::string, AudioClip, std::less<>> clips;
    std::vector<FrontSource*> sources;
    float masterVolume = 1.0F;

    // The installed device's clip for one handed out; null when it has none of that name.
    const AudioClip* installedClip(const AudioClip* clip) const {
        return clip != nullptr ? installed->clip(clip->name) : nullptr;
    }
};

namespace {

class FrontSource final : public AudioSource {
public:
    FrontSource(std::shared_ptr<AudioService::Front> front, std::string name)
        : mFront(std::move(front)),
          mName(std::move(name)),
          mInner(mFront->installed->createSource(mName)) {
        mFront->sources.push_back(this);
    }
    ~FrontSource() override { std::erase(mFront->sources, this); }
    FrontSource(const FrontSource&) = delete;
    FrontSource& operator=(const FrontSource&) = delete;

    const std::string& name() const override { return mName; }
    void setClip(const AudioClip* clip) override {
        mClip = clip;
        mInner->setClip(mFront->installedClip(clip));
    }
    const AudioClip* clip() const override { return mClip; }
    void play() override { mInner->play(); }
    void stop() override { mInner->stop(); }
    bool isPlaying() const override { return mInner->isPlaying(); }
    void setLoop(bool loop) override { mInner->setLoop(loop); }
    bool loop() const override { return mInner->loop(); }
    void setVolume(float volume) override { mInner->setVolume(volume); }
    float volume() const override { return mInner->volume(); }

    // Moves to the newly installed device.
    void rebind() {
        const bool music = mInner->loop() && mInner->isPlaying();
        std::unique_ptr<AudioSource> next = mFront->installed->createSource(mName);
        next->setLoop(mInner->loop());
        next->setVolume(mInner->volume());
        next->setClip(mFront->installedClip(mClip));
        mInner->stop();
        mInner = std::move(next);
        if (music) {
            mInner->play();
        }
    }

private:
    std::shared_ptr<AudioService::Front> mFront;
    std::string mName;
    std::unique_ptr<AudioSource> mInner;
    const AudioClip* mClip = nullptr;
};

class FrontDevice final : public AudioDevice {
public:
    explicit FrontDevice(std::shared_ptr<AudioService::Front> front) : mFront(std::move(front)) {}

    const AudioClip* clip(std::string_view name) override {
        const AudioClip* own = mFront->installed->clip(name);
        if (own == nullptr) {
            return nullptr;
        }
        auto found = mFront->clips.find(name);
        if (found == mFront->clips.end()) {
            std::string key(name);
            found = mFront->clips.emplace(key, AudioClip{key, own->length}).first;
        }
        return &found->second;
    }
    std::unique_ptr<AudioSource> createSource(std::string name) override {
        return std::make_unique<FrontSource>(mFront, std::move(name));
    }
    void setMasterVolume(float volume) override {
        mFront->masterVolume = clampVolume(volume);
        mFront->installed->setMasterVolume(mFront->masterVolume);
    }
    [[nodiscard]] float masterVolume() const override { return mFront->masterVolume; }

private:
    std::shared_ptr<AudioService::Front> mFront;
};

}  // namespace

AudioService::AudioService(App& app) : mFront(std::make_shared<Front>()) {
    mFront->installed = std::make_unique<SilentAudioDevice>([&app] { return app.time(); });
    mFace = std::make_unique<FrontDevice>(mFront);
}

AudioService::~AudioService() = default;

AudioService& AudioService::of(App& app) {
    return app.global<AudioService>();
}

AudioDevice& AudioService::device() {
    return *mFace;
}

SilentAudioDevice* AudioService::silent() const {
    return dynamic_cast<SilentAudioDevice*>(mFront->installed.get());
}

void AudioService::install(std::unique_ptr<AudioDevice> device) {
    if (!device) {
        return;
    }
    // The old device goes once every source has left it.
    std::unique_ptr<AudioDevice> old = std::exchange(mFront->installed, std::move(device));
    mFront->installed->setMasterVolume(mFront->masterVolume);
    for (auto& [name, clip] : mFront->clips) {
        if (const AudioClip* own = mFront->installed->clip(name)) {
            clip.length = own->length;
        }
    }
    for (FrontSource* source : mFront->sources) {
        source->rebind();
    }
}

}  // namespace kaz
