// The remote calls of a table, declared once: each message's wire name, its arguments with
// their kinds and ranges, its target and who may send it. Sending reads a row for the name
// and the target; every received call is checked against its row (`checkCall`) before the
// session sees it, and a call that does not fit is dropped with one log line.
//
// Names are wire names and never change; new messages go at the end of the list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/mp/MultiplayerClient.h"

namespace kaz {

// NOLINTBEGIN(readability-identifier-naming): the rows bear the messages' wire names
enum class Msg : std::uint8_t {
    onWaitTimeOver,
    onLeaveRoom,
    setCardIndices,
    dealACK,
    setNextPlayerTurn,
    onCardDroppedByOtherPlayer,
    onAddNewCardToPlayer,
    onNewCardTakenACK,
    onColorChangedByPlayer,
    onAckTurnOver,
    onAskMasterToSetTurn,
    onCatchToPlayer,
    onKAZShownToPlayer,
    onKazHiddenByPlayer,
    onKAZannouncedByPlayer,
    onReloadDeck,
    onGameResultRecvd,
    onProfileInfoUpdate,
    onReceivedChatMessge,
    onPlayAgainReqToMaster,
    onPlayAgain,
    cardCreatedAck,
    onSetPlayDirection,
    onSeatLeftRound,
    onSeatTimeOut,
};
// NOLINTEND(readability-identifier-naming)
inline constexpr std::size_t MESSAGE_COUNT = static_cast<std::size_t>(Msg::onSeatTimeOut) + 1;

// What one argument must be.
enum class Arg : std::uint8_t {
    Actor,       // int: a player seated at the receiver's table
    Member,      // member reference: a member of the room
    CardColor,   // int: a card's colour, 0 to 4 (4: the wild cards)
    ChosenColor, // int: a colour chosen after a wild card, 0 to 3
    Rank,        // int: 0 to 14
    Action,      // int: an ACTION_CARDS value, 0 to 5
    Score,       // int: a card's score, 0 to 50
    Direction,   // int: 0 or 1
    Avatar,      // int: an avatar number, 1 to 12, or -1 with a picture link
    CardOrder,   // int array: a permutation of 0..53
    ActorOrder,  // int array: distinct seated players, at least one
    Name,        // string: a player's name, at most MAX_NAME_BYTES
    ChatLine,    // string: a chat line, at most MAX_CHAT_BYTES
    Link,        // string: empty, or an http(s) link of at most MAX_LINK_BYTES
    MoveCount,   // int: moves of one turn, 0 to MAX_TURN_MOVES
};

// Who may send a message, by the sender the server stamped on it.
enum class From : std::uint8_t {
    Anyone,         // any member of the room
    Master,         // the master client
    Named,          // the player the first argument names
    NamedOrMaster,  // that player, or the master client acting for the seat
    TurnOrMaster,   // the player whose turn it is, or the master client
};

struct MessageRow {
    Msg id;
    std::string_view name;
    std::array<Arg, 5> args;
    std::uint8_t argc;
    CallTarget target;
    From from;
};

inline constexpr std::size_t MAX_NAME_BYTES = 48;
inline constexpr std::size_t MAX_CHAT_BYTES = 200;
inline constexpr std::size_t MAX_LINK_BYTES = 2048;
inline constexpr std::int32_t AVATAR_COUNT = 12;
inline constexpr std::int32_t MAX_TURN_MOVES = 16;

// The row of a message.
[[nodiscard]] const MessageRow& messageRow(Msg id);
// The row of a wire name; none for a name no row bears.
[[nodiscard]] const MessageRow* findMessage(std::string_view name);

// What the receiver knows when it checks a call.
class CallContext {
public:
    CallContext() = default;
    CallContext(const CallContext&) = delete;
    CallContext& operator=(const CallContext&) = delete;
    virtual ~CallContext() = default;

    [[nodiscard]] virtual bool isSeated(std::int32_t actor) const = 0;
    [[nodiscard]] virtual bool isRoomMember(std::int32_t actor) const = 0;
    [[nodiscard]] virtual std::int32_t masterActor() const = 0;
    // The actor whose turn it is; 0 when no turn is running.
    [[nodiscard]] virtual std::int32_t turnActor() const = 0;
};

// Checks a received call against its row and the sender rule. None when it fits, else
// the reason it is dropped.
[[nodiscard]] std::optional<std::string> checkCall(const RemoteCall& call,
                                                   const CallContext& context);
// The same for a call whose row has been found already.
[[nodiscard]] std::optional<std::string> checkCall(const MessageRow& row, const RemoteCall& call,
                                                   const CallContext& context);

// Checks the arguments of a call this device is about to send (the same rules without
// the table's view); false for a call that does not fit its row.
[[nodiscard]] bool argsFit(const MessageRow& row, const std::vector<CallValue>& args);

}  // namespace kaz
