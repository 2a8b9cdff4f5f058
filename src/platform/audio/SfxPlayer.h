// What a component needs to play a sound effect by its index in the game's sound list,
// without knowing the sound manager that implements it.
#pragma once

#include <cstdint>

namespace kaz {

class SfxPlayer {
public:
    SfxPlayer() = default;
    SfxPlayer(const SfxPlayer&) = delete;
    SfxPlayer& operator=(const SfxPlayer&) = delete;
    virtual ~SfxPlayer() = default;

    virtual void playSfx(std::int32_t clip) = 0;
};

}  // namespace kaz
