/*
 * Keeps one slot per app for the live manager and plays clips by enum index through sources that
 * the manager owns. The awake method claims the slot and then loads clips and sources, and
 * onDestroy frees it. The stored effects choice is read at every effect request, the music choice
 * only when music starts.
 */
#include "frontend/SoundManager.h"

#include "data/PreferenceManager.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/audio/Audio.h"

namespace kaz {

namespace {

// The app's single live manager (the class-level `myInstance`).
struct SoundManagerInstance {
    SoundManager* myInstance = nullptr;
};

SoundManager*& myInstance(App& app) {
    return app.global<SoundManagerInstance>().myInstance;
}

}  // namespace

SoundManager::SoundManager(Node& node) : Component(node) {}

SoundManager::~SoundManager() = default;

SoundManager& SoundManager::addTo(Node& parent) {
    Node& node = parent.createChild(OBJECT_NAME);
    SoundManager& added = node.addComponent<SoundManager>();
    // Read from the slot, since the component just added may be a copy.
    SoundManager* live = instance(parent.app());
    return live != nullptr ? *live : added;
}

SoundManager* SoundManager::instance(App& app) {
    return myInstance(app);
}

void SoundManager::awake() {
    if (!keepAsSingleInstance(myInstance(app()))) {
        // A copy stops here without clips or sources, and the null checks in the play and stop
        // methods turn its calls into no-ops.
        mIsDuplicate = true;
        return;
    }

    AudioDevice& device = AudioService::of(app()).device();
    // A clip's position in the list is its effect number, so the loading order must match Sfx.
    for (const char* name : SFX_CLIP_NAMES) {
        mSFX.push_back(device.clip(name));
    }
    for (const char* name : BG_CLIP_NAMES) {
        mBGClips.push_back(device.clip(name));
    }
    mAudioSrc = device.createSource("sfx");
    mAudioSrcSplSfx = device.createSource("sfx_special");
    mAudioSrcSpl2Sfx = device.createSource("sfx_special_2");
    mBgAudioSrc = device.createSource("music");
}

void SoundManager::onDestroy() {
    SoundManager*& single = myInstance(app());
    // A copy can be destroyed while the live manager goes on, so only the slot's own holder may
    // clear it.
    if (single == this) {
        single = nullptr;
    }
}

namespace {

// The clip at `index` of `clips`; null for an index outside them.
const AudioClip* clipAt(const std::vector<const AudioClip*>& clips, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= clips.size()) {
        return nullptr;
    }
    return clips[static_cast<std::size_t>(index)];
}

}  // namespace

void SoundManager::playOn(AudioSource* source, Sfx clip) {
    if (source == nullptr || !PreferenceManager::isSFXEnabled(app())) {
        return;
    }
    const AudioClip* effect = clipAt(mSFX, static_cast<std::int32_t>(clip));
    if (effect == nullptr) {
        return;  // no such effect
    }
    source->setClip(effect);
    source->play();
}

void SoundManager::playSfx(Sfx clip) {
    playOn(mAudioSrc.get(), clip);
}

void SoundManager::playSfxEx(Sfx clip) {
    playOn(mAudioSrcSplSfx.get(), clip);
}

void SoundManager::playSfxEx2(Sfx clip) {
    playOn(mAudioSrcSpl2Sfx.get(), clip);
}

void SoundManager::playBG(Music whichSound) {
    const AudioClip* music = clipAt(mBGClips, static_cast<std::int32_t>(whichSound));
    if (!mBgAudioSrc || music == nullptr) {
        return;
    }
    // Music that is off still runs, at volume 0; the volume follows a later change of the choice
    // only when playBG runs again.
    mBgAudioSrc->setVolume(PreferenceManager::isBgSoundEnabled(app()) ? BG_VOLUME : 0.0F);
    mBgAudioSrc->setClip(music);
    mBgAudioSrc->setLoop(true);
    mBgAudioSrc->play();
}

void SoundManager::stopBGSound() {
    if (mBgAudioSrc) {
        mBgAudioSrc->stop();
    }
}

void SoundManager::followMusicChoice(bool musicOn) {
    // The new choice must be stored before this call, because playBG takes its volume from the
    // store and would otherwise start the music at 0.
    if (musicOn) {
        playBG(Music::TABLE);
    } else {
        stopBGSound();
    }
}

void SoundManager::stopSfx() {
    if (mAudioSrc) {
        mAudioSrc->stop();
    }
}

void SoundManager::stop() {
    if (mAudioSrc) {
        mAudioSrc->stop();
    }
}

void SoundManager::mute() {
    AudioService::of(app()).device().setMasterVolume(0.0F);
}

void SoundManager::unMute() {
    // Goes to full volume, whatever it was before mute.
    AudioService::of(app()).device().setMasterVolume(1.0F);
}

}  // namespace kaz
