#include "session/Messages.h"

#include <algorithm>
#include <variant>
#include <vector>

namespace kaz {

namespace {

// A row of the list: its argument kinds and their count.
constexpr MessageRow makeRow(Msg id, std::string_view name, CallTarget target, From from,
                             std::initializer_list<Arg> args) {
    MessageRow row{id, name, {}, static_cast<std::uint8_t>(args.size()), target, from};
    std::size_t i = 0;
    for (Arg arg : args) {
        row.args[i++] = arg;
    }
    return row;
}

using enum Arg;

// One row per message, in the order of their numbers.
constexpr std::array<MessageRow, MESSAGE_COUNT> ROWS{{
#define KAZ_MESSAGE_ROW(name, number, target, from, ...) \
    makeRow(Msg::name, #name, CallTarget::target, From::from, {__VA_ARGS__}),
    KAZ_MESSAGES(KAZ_MESSAGE_ROW)
#undef KAZ_MESSAGE_ROW
}};

constexpr bool rowsInOrder() {
    for (std::size_t i = 0; i < ROWS.size(); ++i) {
        if (ROWS[i].number() != i) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInOrder(), "the messages are listed in the order of their numbers, from 0");

bool inRange(std::int32_t value, std::int32_t low, std::int32_t high) {
    return value >= low && value <= high;
}

bool isLink(const std::string& text) {
    if (text.empty()) {
        return true;
    }
    if (text.size() > MAX_LINK_BYTES) {
        return false;
    }
    const bool scheme = text.rfind("https://", 0) == 0 || text.rfind("http://", 0) == 0;
    return scheme && std::none_of(text.begin(), text.end(), [](char c) {
               return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
           });
}

// Printable text of at most `limit` bytes: no control characters (a line break included).
bool isLine(const std::string& text, std::size_t limit) {
    return text.size() <= limit && std::none_of(text.begin(), text.end(), [](char c) {
               return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
           });
}

bool isCardOrder(const std::vector<std::int32_t>& order) {
    if (order.size() != 54) {
        return false;
    }
    std::array<bool, 54> seen{};
    for (std::int32_t index : order) {
        if (!inRange(index, 0, 53) || seen[static_cast<std::size_t>(index)]) {
            return false;
        }
        seen[static_cast<std::size_t>(index)] = true;
    }
    return true;
}

// Why the value does not fit the rule; empty when it fits. Without a context the checks
// that need the table's view (seated players, members) pass.
std::string misfit(Arg rule, const CallValue& value, const CallContext* context) {
    const auto* number = std::get_if<std::int32_t>(&value);
    const auto* text = std::get_if<std::string>(&value);
    const auto* list = std::get_if<std::vector<std::int32_t>>(&value);
    const auto* member = std::get_if<std::shared_ptr<RoomMember>>(&value);
    switch (rule) {
        case Arg::Actor:
            if (number == nullptr) {
                return "not a number";
            }
            return context == nullptr || context->isSeated(*number) ? "" : "no such player";
        case Arg::Member:
            if (member == nullptr || *member == nullptr) {
                return "not a member";
            }
            return context == nullptr || context->isRoomMember((*member)->actorNumber)
                       ? ""
                       : "no such member";
        case Arg::CardColor:
            return number != nullptr && inRange(*number, 0, 4) ? "" : "colour out of range";
        case Arg::ChosenColor:
            return number != nullptr && inRange(*number, 0, 3) ? "" : "colour out of range";
        case Arg::Rank:
            return number != nullptr && inRange(*number, 0, 14) ? "" : "rank out of range";
        case Arg::Action:
            return number != nullptr && inRange(*number, 0, 5) ? "" : "action out of range";
        case Arg::Score:
            return number != nullptr && inRange(*number, 0, 50) ? "" : "score out of range";
        case Arg::Direction:
            return number != nullptr && inRange(*number, 0, 1) ? "" : "direction out of range";
        case Arg::Avatar:
            return number != nullptr && (*number == -1 || inRange(*number, 1, AVATAR_COUNT))
                       ? ""
                       : "avatar out of range";
        case Arg::CardOrder:
            return list != nullptr && isCardOrder(*list) ? "" : "not an order of the 54 cards";
        case Arg::ActorOrder: {
            if (list == nullptr || list->empty() || list->size() > 4) {
                return "not a list of players";
            }
            std::vector<std::int32_t> sorted = *list;
            std::sort(sorted.begin(), sorted.end());
            if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
                return "a player listed twice";
            }
            if (context != nullptr &&
                !std::all_of(list->begin(), list->end(),
                             [&](std::int32_t actor) { return context->isSeated(actor); })) {
                return "no such player";
            }
            return "";
        }
        case Arg::Name:
            return text != nullptr && isLine(*text, MAX_NAME_BYTES) ? "" : "not a name";
        case Arg::ChatLine:
            return text != nullptr && isLine(*text, MAX_CHAT_BYTES) ? "" : "not a chat line";
        case Arg::Link:
            return text != nullptr && isLink(*text) ? "" : "not a picture link";
        case Arg::MoveCount:
            return number != nullptr && inRange(*number, 0, MAX_TURN_MOVES) ? ""
                                                                            : "count out of range";
    }
    return "unknown rule";
}

std::string checkArgs(const MessageRow& row, const std::vector<CallValue>& args,
                      const CallContext* context) {
    if (args.size() != row.argc) {
        return "expects " + std::to_string(row.argc) + " arguments, got " +
               std::to_string(args.size());
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string why = misfit(row.args[i], args[i], context);
        if (!why.empty()) {
            return "argument " + std::to_string(i + 1) + ": " + why;
        }
    }
    return "";
}

// The actor the sender rule reads: the first argument, or the chat's last.
std::int32_t namedActor(const MessageRow& row, const std::vector<CallValue>& args) {
    const CallValue& value = row.id == Msg::onReceivedChatMessge ? args.back() : args.front();
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
        return *number;
    }
    if (const auto* member = std::get_if<std::shared_ptr<RoomMember>>(&value)) {
        return *member != nullptr ? (*member)->actorNumber : 0;
    }
    return 0;
}

}  // namespace

const MessageRow& messageRow(Msg id) {
    return ROWS[static_cast<std::size_t>(id)];
}

const MessageRow* findMessage(std::string_view name) {
    for (const MessageRow& row : ROWS) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

std::vector<std::string> messageNames() {
    std::vector<std::string> names;
    names.reserve(ROWS.size());
    for (const MessageRow& row : ROWS) {
        names.emplace_back(row.name);
    }
    return names;
}

bool argsFit(const MessageRow& row, const std::vector<CallValue>& args) {
    return checkArgs(row, args, nullptr).empty();
}

std::optional<std::string> checkCall(const RemoteCall& call, const CallContext& context) {
    const MessageRow* row = findMessage(call.method);
    if (row == nullptr) {
        return std::string("unknown message");
    }
    return checkCall(*row, call, context);
}

std::optional<std::string> checkCall(const MessageRow& row, const RemoteCall& call,
                                     const CallContext& context) {
    if (std::string why = checkArgs(row, call.args, &context); !why.empty()) {
        return why;
    }
    const std::int32_t sender = call.sender;
    const bool fromMaster = sender != 0 && sender == context.masterActor();
    switch (row.from) {
        case From::Anyone:
            return context.isRoomMember(sender) ? std::nullopt
                                                : std::optional<std::string>("sender not in room");
        case From::Master:
            return fromMaster ? std::nullopt : std::optional<std::string>("sender not master");
        case From::Named:
            return namedActor(row, call.args) == sender
                       ? std::nullopt
                       : std::optional<std::string>("sender is not the player named");
        case From::NamedOrMaster:
            return namedActor(row, call.args) == sender || fromMaster
                       ? std::nullopt
                       : std::optional<std::string>("sender is not the player named");
        case From::TurnOrMaster:
            return (sender != 0 && sender == context.turnActor()) || fromMaster
                       ? std::nullopt
                       : std::optional<std::string>("sender does not hold the turn");
    }
    return std::nullopt;
}

}  // namespace kaz
