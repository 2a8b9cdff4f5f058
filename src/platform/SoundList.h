// The game's sound list: each effect by name, in the order of its clips, and the music.
// The names say what the sound stands for at the table and on the title; the clip names
// are the clips' names on the audio device (and the files that may replace them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kaz {

enum class Sfx : std::int32_t {
    TAP = 0,            // a button, dialog or toggle tap; a chat line while the chat is closed
    CARD_MOVE = 1,      // a card dealt, drawn, played or opened
    COLOR_SET = 2,      // a colour set for a played wild card
    LOSE = 3,           // the player lost the round
    WIN = 4,            // the player won the round
    ALERT = 5,          // a colour chosen, a computer's wild card, the call button shown
    REVERSE = 6,        // a reverse card takes effect
    DRAW_TWO = 7,       // a draw-two card takes effect
    ONE_CARD_CALL = 8,  // a player makes the one-card call
    LEVEL_UP = 9,       // the player reached a new level
};

enum class Music : std::int32_t {
    TABLE = 0,  // the loop of the title and the table
};

inline constexpr std::int32_t NUM_OF_SFX = 10;
inline constexpr std::int32_t NUM_OF_MUSIC = 1;

// The clip of each effect and of each music, by the enumerations' values.
inline constexpr std::array<const char*, NUM_OF_SFX> SFX_CLIP_NAMES{
    "sfx/tap",   "sfx/card",    "sfx/color_set", "sfx/lose", "sfx/win",
    "sfx/alert", "sfx/reverse", "sfx/draw_two",  "sfx/call", "sfx/level_up"};
inline constexpr std::array<const char*, NUM_OF_MUSIC> MUSIC_CLIP_NAMES{"music/table"};

[[nodiscard]] constexpr const char* clipName(Sfx sfx) {
    return SFX_CLIP_NAMES[static_cast<std::size_t>(sfx)];
}
[[nodiscard]] constexpr const char* clipName(Music music) {
    return MUSIC_CLIP_NAMES[static_cast<std::size_t>(music)];
}

}  // namespace kaz
