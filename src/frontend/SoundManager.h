// Plays the app's sound effects and background music. One manager lives per app, on the
// long-lived object "SoundMgr": the first one made keeps its node across scene loads,
// and a copy that a later scene brings destroys itself together with its node. Effects go
// by index (0 tap, 1 card move, 2 colour set, 3 lose, 4 win, 5 alert, 6 reverse, 7 draw
// two, 8 one-card call) through three effect sources, so up to three sound together;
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
    static constexpr std::int32_t NUM_OF_SFX = 9;
    static constexpr float BG_VOLUME = 0.3F;

    // The clip names of the effects by index and of the music; scene data.
    static constexpr std::array<const char*, NUM_OF_SFX> SFX_CLIP_NAMES{
        "sfx/tap",   "sfx/card",    "sfx/color_set", "sfx/lose", "sfx/win",
        "sfx/alert", "sfx/reverse", "sfx/draw_two",  "sfx/call"};
    static constexpr std::array<const char*, 1> BG_CLIP_NAMES{"music/table"};

    explicit SoundManager(Node& node);
    ~SoundManager() override;

    // Makes an object "SoundMgr" with a manager under `parent` and returns the app's live
    // manager: the new one, or the one there was already (the copy then removes itself).
    static SoundManager& addTo(Node& parent);
    // The single live manager of the app; null when there is none.
    [[nodiscard]] static SoundManager* instance(App& app);

    // Effects by index into mSFX, each on its own source; dropped while effects are off.
    void playSfx(std::int32_t clip) override;
    void playSfxEx(std::int32_t clip);
    void playSfxEx2(std::int32_t clip);
    // Starts background clip `whichSound`, looping (at volume 0 while music is off).
    void playBG(std::int32_t whichSound);
    void stopBGSound();
    // What a screen does when the music choice changes: background clip 0 from the start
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

    std::vector<const AudioClip*> mSFX;      // by effect index
    std::vector<const AudioClip*> mBGClips;  // index 0 is the music in use
    std::unique_ptr<AudioSource> mAudioSrc;
    std::unique_ptr<AudioSource> mAudioSrcSplSfx;
    std::unique_ptr<AudioSource> mAudioSrcSpl2Sfx;
    std::unique_ptr<AudioSource> mBgAudioSrc;

protected:
    void awake() override;
    void onDestroy() override;

private:
    void playOn(AudioSource* source, std::int32_t clip);

    bool mIsDuplicate = false;
};

}  // namespace kaz
