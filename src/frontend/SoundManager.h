// Plays the app's sound effects and background music. One manager lives per app, on the
// long-lived object "SoundMgr": the first one made keeps its node across scene loads,
// and a copy that a later scene brings destroys itself together with its node. Effects go
// by their names in the sound list (`Sfx`, platform/SoundList.h) through three
// effect sources, so up to three sound together;
// each request checks the stored effects choice at that moment and is dropped when effects
// are off. Music plays on its own source, looping, at volume 0.3, or 0 while music is off.
//
// Build one with `SoundManager::addTo(parent)`; find it by `SoundManager::instance(app)`
// or through the object "SoundMgr".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/audio/SfxPlayer.h"

namespace kaz {

class App;
class AudioSource;
struct AudioClip;

class SoundManager : public Component, public SfxPlayer {
public:
    static constexpr const char* OBJECT_NAME = "SoundMgr";
    static constexpr std::int32_t NUM_OF_SFX = kaz::NUM_OF_SFX;
    static constexpr float BG_VOLUME = 0.3F;

    // The clip names of the effects and of the music, in the sound list's order.
    static constexpr auto SFX_CLIP_NAMES = kaz::SFX_CLIP_NAMES;
    static constexpr auto BG_CLIP_NAMES = MUSIC_CLIP_NAMES;

    explicit SoundManager(Node& node);
    ~SoundManager() override;

    // Makes an object "SoundMgr" with a manager under `parent` and returns the app's live
    // manager: the new one, or the one there was already (the copy then removes itself).
    static SoundManager& addTo(Node& parent);
    // The single live manager of the app; null when there is none.
    [[nodiscard]] static SoundManager* instance(App& app);

    // Effects by name, each channel on its own source; dropped while effects are off.
    void playSfx(Sfx clip) override;
    void playSfxEx(Sfx clip);
    void playSfxEx2(Sfx clip);
    // Starts the music `whichSound`, looping (at volume 0 while music is off).
    void playBG(Music whichSound);
    void stopBGSound();
    // What a screen does when the music choice changes: the table music from the start
    // when it is on, silence when it is off.
    void followMusicChoice(bool musicOn);
    // Stop the playSfx source.
    void stopSfx();
    void stop();
    // The volume of all sound output to 0 / to 1.
    void mute();
    void unMute();

    // Whether this is a copy that removes itself.
    [[nodiscard]] bool isDuplicate() const { return mIsDuplicate; }

    std::vector<const AudioClip*> mSFX;      // by effect, in the order of Sfx
    std::vector<const AudioClip*> mBGClips;  // by music, in the order of Music
    std::unique_ptr<AudioSource> mAudioSrc;
    std::unique_ptr<AudioSource> mAudioSrcSplSfx;
    std::unique_ptr<AudioSource> mAudioSrcSpl2Sfx;
    std::unique_ptr<AudioSource> mBgAudioSrc;

protected:
    void awake() override;
    void onDestroy() override;

private:
    void playOn(AudioSource* source, Sfx clip);

    bool mIsDuplicate = false;
};

}  // namespace kaz
