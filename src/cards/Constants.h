// The card vocabulary and the game-mode settings of one app. The enumerations name the
// card colours, actions and number ranks; their values travel between devices and index
// tables, so they are fixed. The settings carry the game mode from the title scene to the
// table and hold the suit tints. They are class-level state: one `Constants` per app,
// reached through `Constants::of(app)`, kept across scene loads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Math.h"

namespace kaz {

class App;

struct Constants {
    enum class CARD_COLORS : std::int32_t {
        COLOR_RED = 0,
        COLOR_GREEN = 1,
        COLOR_BLUE = 2,
        COLOR_YELLOW = 3,
        COLOR_BLACK = 4,  // the two wild cards; never a chosen colour
        COLOR_NONE = 5,   // no colour: clears the table's background tint
    };

    enum class ACTION_CARDS : std::int32_t {
        None = 0,
        PluseTwo = 1,
        PlusFour = 2,
        Reverse = 3,
        Skip = 4,
        Wild = 5,
    };

    enum class RANKS : std::int32_t {
        Zero = 0,
        One = 1,
        Two = 2,
        Three = 3,
        Four = 4,
        Five = 5,
        Six = 6,
        Seven = 7,
        Eight = 8,
        Nine = 9,
    };

    // A card's RANK goes on past the numbers: one rank per action.
    static constexpr std::int32_t RANK_SKIP = 10;
    static constexpr std::int32_t RANK_REVERSE = 11;
    static constexpr std::int32_t RANK_PLUS_TWO = 12;
    static constexpr std::int32_t RANK_PLUS_FOUR = 13;
    static constexpr std::int32_t RANK_WILD = 14;
    static constexpr std::int32_t NUM_OF_SUITS = 4;
    static constexpr std::int32_t RANKS_PER_SUIT = 13;
    static constexpr std::int32_t NUM_OF_CARDS = 54;

    Constants() = default;

    // The settings of this app.
    [[nodiscard]] static Constants& of(App& app);

    // Game mode, written by the title scene before it loads a table.
    std::int32_t NUM_OF_PLAYERS = 4;
    bool PLAY_LOCAL = true;
    bool PLAY_WITH_FRIENDS = false;
    bool CREATE_PVT_ROOM = false;
    bool JOIN_PVT_ROOM = false;
    std::string PRIVATE_ROOM_CODE;  // empty: none
    // What a game against the computer or a created private room plays: 0 a single round,
    // else a match to that many points (a joiner plays its room's choice). Kept from one
    // title visit to the next.
    std::int32_t MATCH_TARGET = 0;
    // The table takes up the local match kept in the store instead of starting one.
    bool RESUME_MATCH = false;
    // The seats' names until their players' own arrive; a name heard from another device
    // is kept here for that table's re-seating.
    std::array<std::string, 4> mNames{"Harry", "Kate", "Shirley", "William"};
    // The computer seats' own names, which nothing from the network changes.
    static constexpr std::array<std::string_view, 4> COMPUTER_NAMES{"Harry", "Kate", "Shirley",
                                                                    "William"};

    // Tints of the suits' cards and of the table background.
    Color COLOR_RED = Color::fromRgba8(244, 58, 58, 255);
    Color COLOR_GREEN = Color::fromRgba8(21, 169, 21, 255);
    Color COLOR_YELLOW = Color::fromRgba8(255, 198, 0, 255);
    Color COLOR_BLUE = Color::fromRgba8(59, 85, 244, 255);
    Color COLOR_NONE = Color::fromRgba8(59, 85, 244, 0);

    // The tint of a colour value: a suit's tint for 0 to 3, COLOR_NONE for anything else.
    [[nodiscard]] Color tintOf(std::int32_t color) const;
    [[nodiscard]] Color tintOf(CARD_COLORS color) const;

    // Checks of values that arrive from outside (messages, stored data).
    [[nodiscard]] static bool isWild(ACTION_CARDS action);
    [[nodiscard]] static bool isSuit(std::int32_t color);       // 0 to 3: a colour one may choose
    [[nodiscard]] static bool isCardColor(std::int32_t color);  // 0 to 4: a card's colour
    [[nodiscard]] static bool isValidRank(std::int32_t rank);   // 0 to 14
    [[nodiscard]] static bool isValidAction(std::int32_t action);  // 0 to 5
};

using CARD_COLORS = Constants::CARD_COLORS;
using ACTION_CARDS = Constants::ACTION_CARDS;
using RANKS = Constants::RANKS;

}  // namespace kaz
