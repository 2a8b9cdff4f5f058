// What a component needs to play a sound effect of the game's sound list by its name,
// without knowing the sound manager that implements it.
#pragma once

#include "platform/SoundList.h"

namespace kaz {

class SfxPlayer {
public:
    SfxPlayer() = default;
    SfxPlayer(const SfxPlayer&) = delete;
    SfxPlayer& operator=(const SfxPlayer&) = delete;
    virtual ~SfxPlayer() = default;

    virtual void playSfx(Sfx clip) = 0;
};

}  // namespace kaz
