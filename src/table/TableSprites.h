// The picture and clip names of the table's art, in one place. The layouts put them on
// the nodes; the art that the window draws is registered under the same names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kaz {

struct TableSprites {
    static constexpr std::string_view BACKGROUND = "BG1";  // "BG1" to "BG3"
    static constexpr std::string_view COLOR_LAYER = "table/color_layer";
    static constexpr std::string_view DRAW_PILE = "card/back";
    static constexpr std::string_view DRAW_HINT = "table/take_from_deck";
    static constexpr std::string_view DIRECTION_CLOCKWISE = "table/direction_cw";
    static constexpr std::string_view DIRECTION_ANTICLOCKWISE = "table/direction_acw";
    static constexpr std::string_view DIRECTION_RING = "table/direction_ring";
    static constexpr std::string_view PROFILE_FRAME = "table/profile_frame";
    static constexpr std::string_view PROFILE_GLOW = "table/profile_glow";
    static constexpr std::string_view NAME_PLATE = "table/name_plate";
    static constexpr std::string_view TIMER_FILL = "table/timer_ring";
    static constexpr std::string_view PASS_BUTTON = "table/pass";
    static constexpr std::string_view SKIP_BADGE = "table/skip_badge";
    static constexpr std::string_view PLUS_TWO_BADGE = "table/plus_two_badge";
    static constexpr std::string_view PLUS_FOUR_BADGE = "table/plus_four_badge";
    static constexpr std::string_view CALL_BADGE = "table/kaz_call";
    static constexpr std::string_view CAUGHT_BADGE = "table/kaz_caught";
    static constexpr std::string_view CALL_BUTTON = "table/kaz_button";
    static constexpr std::string_view CALL_HINT = "table/kaz_hint";
    static constexpr std::string_view WILD_ANIM = "table/wild_anim";
    static constexpr std::string_view COLOR_CHANGE_ANIM = "table/color_change";
    static constexpr std::string_view MENU_BUTTON = "table/menu";
    static constexpr std::string_view CHAT_BUTTON = "table/chat";
    static constexpr std::string_view DIM = "table/dim";  // full-screen shade behind a dialog
    static constexpr std::string_view DIALOG = "table/dialog";
    static constexpr std::string_view BUTTON = "table/button";
    static constexpr std::string_view COLOR_BUTTON = "table/color_button";  // tinted per colour
    static constexpr std::string_view NOTIFICATION = "table/notification";
    static constexpr std::string_view AVATAR_PREFIX = "avatars/";  // + 1 to 12
    // The picture of the avatar with that number.
    [[nodiscard]] static std::string avatar(std::int32_t number) {
        return std::string(AVATAR_PREFIX).append(std::to_string(number));
    }

    // Pre-made clips.
    static constexpr std::string_view CLIP_WILD = "table/wild";
    static constexpr std::string_view CLIP_COLOR_CHANGE = "table/color_change";
    static constexpr std::string_view CLIP_CALL = "table/kaz_call";
};

}  // namespace kaz
