// The pair of on/off buttons for music and effects. A tap plays the tap effect (heard only
// while effects are still on), stores the inverted choice at once and updates the
// pictures: "Sound" / "Sound_Off" for music, "Sfx" / "Sfx_Off" for effects. A change of
// the music choice is announced through the class-level event `onToggleBg(app)` with the
// new choice; the title scene and the table follow it to start or stop the music.
//
// Build the buttons with `SoundToggle::build(parent)`; the toggle finds the sound manager
// ("SoundMgr") and shows the stored choices when its screen starts.
#pragma once

#include "platform/Component.h"
#include "platform/Event.h"

namespace kaz {

class App;
class Image;
class SoundManager;

class SoundToggle : public Component {
public:
    static constexpr const char* SPRITE_SOUND_ON = "Sound";
    static constexpr const char* SPRITE_SOUND_OFF = "Sound_Off";
    static constexpr const char* SPRITE_SFX_ON = "Sfx";
    static constexpr const char* SPRITE_SFX_OFF = "Sfx_Off";

    explicit SoundToggle(Node& node);

    // Raised after the music choice changed, with the new choice; one event per app.
    [[nodiscard]] static Event<bool>& onToggleBg(App& app);

    // A node "SoundToggle" under `parent` carrying the toggle, with two tappable buttons
    // "BgToggle" and "SfxToggle" side by side (each 64 x 64, 80 apart) bound to toggleBG
    // and toggleSfx.
    static SoundToggle& build(Node& parent);

    void toggleSfx();
    void toggleBG();
    // Shows the stored choices on the two pictures.
    void updateSoundState();

    Image* mBgToggle = nullptr;
    Image* mSfxToggle = nullptr;
    SoundManager* mSoundMgr = nullptr;

protected:
    void start() override;
};

}  // namespace kaz
