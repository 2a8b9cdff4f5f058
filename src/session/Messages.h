// The remote calls of a table, declared once in KAZ_MESSAGES: each message's name, its
// fixed number on the wire, its target, who may send it and its arguments' kinds. From that
// one list come the enumeration `Msg`, the row table that sending and the checks read, the
// session's handler declarations and its dispatch: adding a message is one row and one
// handler. Every received call is checked against its row (`checkCall`) before the session
// sees it, and a call that does not fit is dropped with one log line.
//
// A message's number is its place in the list and never changes once given (the peers of
// one game version share the list): a new message goes at the end with the next number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/Constants.h"
#include "platform/mp/MultiplayerClient.h"

// X(name, number, target, sender rule, argument kinds...)
// clang-format off
#define KAZ_MESSAGES(X)                                                                            \
    X(onWaitTimeOver,             0,  All,            Master)                                      \
    X(onLeaveRoom,                1,  Member,         Master)                                      \
    X(setCardIndices,             2,  All,            Master,        CardOrder)                    \
    X(dealACK,                    3,  MasterClient,   Named,         Member)                       \
    X(setNextPlayerTurn,          4,  All,            Master,        Actor)                        \
    X(onCardDroppedByOtherPlayer, 5,  Others,         NamedOrMaster, Actor, CardColor, Rank,       \
                                                                     Action, Score)                \
    X(onAddNewCardToPlayer,       6,  Others,         NamedOrMaster, Actor)                        \
    /* A device acknowledges a draw for its own player, to the master (which alone counts). */    \
    X(onNewCardTakenACK,          7,  MasterClient,   Named,         Actor)                        \
    X(onColorChangedByPlayer,     8,  Others,         TurnOrMaster,  ChosenColor)                  \
    /* A device has shown the turn's card: to the master, which alone counts. */                  \
    X(onAckTurnOver,              9,  MasterClient,   Anyone,        Actor, Action)                \
    X(onAskMasterToSetTurn,       10, All,            Anyone,        Action)                       \
    X(onCatchToPlayer,            11, All,            Master,        Actor)                        \
    X(onKAZShownToPlayer,         12, All,            Named,         Actor)                        \
    X(onKazHiddenByPlayer,        13, All,            Named,         Actor)                        \
    X(onKAZannouncedByPlayer,     14, Others,         Named,         Actor)                        \
    X(onReloadDeck,               15, All,            Master)                                      \
    X(onGameResultRecvd,          16, Others,         Master,        ActorOrder)                   \
    X(onProfileInfoUpdate,        17, OthersBuffered, Named,         Actor, Avatar, Name, Link)    \
    /* The name and line first, the sender's actor last: the rule reads the last argument. */     \
    X(onReceivedChatMessge,       18, Others,         Named,         Name, ChatLine, Actor)        \
    X(onPlayAgainReqToMaster,     19, MasterClient,   Anyone)                                      \
    X(onPlayAgain,                20, All,            Master)                                      \
    X(cardCreatedAck,             21, MasterClient,   Anyone)                                      \
    X(onSetPlayDirection,         22, All,            Master,        Direction)                    \
    X(onSeatLeftRound,            23, All,            Master,        Actor)                        \
    /* The master plays a seat's time-out, having seen that many of the seat's own moves. */      \
    X(onSeatTimeOut,              24, All,            Master,        Actor, MoveCount)
// clang-format on

namespace kaz {

// NOLINTBEGIN(readability-identifier-naming): the rows bear the messages' own names
enum class Msg : std::uint8_t {
#define KAZ_MESSAGE_ID(name, number, ...) name = (number),
    KAZ_MESSAGES(KAZ_MESSAGE_ID)
#undef KAZ_MESSAGE_ID
};
// NOLINTEND(readability-identifier-naming)

#define KAZ_MESSAGE_NAME(name, ...) #name,
inline constexpr std::size_t MESSAGE_COUNT =
    std::initializer_list<std::string_view>{KAZ_MESSAGES(KAZ_MESSAGE_NAME)}.size();
#undef KAZ_MESSAGE_NAME

// What one argument must be.
enum class Arg : std::uint8_t {
    Actor,        // int: a player seated at the receiver's table
    Member,       // member reference: a member of the room
    CardColor,    // int: a card's colour, 0 to 4 (4: the wild cards)
    ChosenColor,  // int: a colour chosen after a wild card, 0 to 3
    Rank,         // int: 0 to 14
    Action,       // int: an ACTION_CARDS value, 0 to 5
    Score,        // int: a card's score, 0 to 50
    Direction,    // int: 0 or 1
    Avatar,       // int: an avatar number, 1 to 12, or -1 with a picture link
    CardOrder,    // int array: a permutation of 0..53
    ActorOrder,   // int array: distinct seated players, at least one
    Name,         // string: a player's name, at most MAX_NAME_BYTES
    ChatLine,     // string: a chat line, at most MAX_CHAT_BYTES
    Link,         // string: empty, or an http(s) link of at most MAX_LINK_BYTES
    MoveCount,    // int: moves of one turn, 0 to MAX_TURN_MOVES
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

    // Its number on the wire.
    [[nodiscard]] constexpr std::uint32_t number() const { return static_cast<std::uint32_t>(id); }
};

// What a handler takes for an argument of each kind.
template <Arg K>
struct ArgTypeOf {
    using type = std::int32_t;  // the integer kinds, and a member by its actor number
};
template <>
struct ArgTypeOf<Arg::Action> {
    using type = ACTION_CARDS;
};
template <>
struct ArgTypeOf<Arg::CardOrder> {
    using type = const std::vector<std::int32_t>&;
};
template <>
struct ArgTypeOf<Arg::ActorOrder> {
    using type = const std::vector<std::int32_t>&;
};
template <>
struct ArgTypeOf<Arg::Name> {
    using type = const std::string&;
};
template <>
struct ArgTypeOf<Arg::ChatLine> {
    using type = const std::string&;
};
template <>
struct ArgTypeOf<Arg::Link> {
    using type = const std::string&;
};
template <Arg K>
using ArgType = typename ArgTypeOf<K>::type;

// A message's handler: its arguments by their kinds, then the actor number the service
// stamped on the call as its sender (0 for a step a device runs on itself).
template <Arg... Kinds>
using MessageHandler = void(ArgType<Kinds>..., std::int32_t sender);

// The handler type of every message by its name: `handlers::onAckTurnOver`.
namespace handlers {
using enum Arg;
// NOLINTBEGIN(readability-identifier-naming): the messages' own names
#define KAZ_MESSAGE_HANDLER_TYPE(name, number, target, from, ...) \
    using name = MessageHandler<__VA_ARGS__>;
KAZ_MESSAGES(KAZ_MESSAGE_HANDLER_TYPE)
#undef KAZ_MESSAGE_HANDLER_TYPE
// NOLINTEND(readability-identifier-naming)
}  // namespace handlers

inline constexpr std::size_t MAX_NAME_BYTES = 48;
inline constexpr std::size_t MAX_CHAT_BYTES = 200;
inline constexpr std::size_t MAX_LINK_BYTES = 2048;
inline constexpr std::int32_t AVATAR_COUNT = 12;
inline constexpr std::int32_t MAX_TURN_MOVES = 16;

// The row of a message.
[[nodiscard]] const MessageRow& messageRow(Msg id);
// The row of a message's name; none for a name no row bears.
[[nodiscard]] const MessageRow* findMessage(std::string_view name);
// Every message's name, in the order of their numbers (what a client numbers them by).
[[nodiscard]] std::vector<std::string> messageNames();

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
