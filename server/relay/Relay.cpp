#include "relay/Relay.h"

#include <algorithm>
#include <utility>

#include "WireProperties.h"
#include "WireVersion.h"
#include "kaz/kaz.pb.h"
#include "relay/ResumeToken.h"

namespace kaz::server {

namespace {

using google::protobuf::Map;

using wire_properties::fromWire;
using wire_properties::toWire;

// The encoded bytes are immutable and shared, so one frame can go to a whole room and stay in its
// buffer without being copied.
Frame encode(const wire::ServerMessage& message) {
    return std::make_shared<const std::string>(message.SerializeAsString());
}

// Used both for the member list a joiner gets and for the arrival the others get, so the two agree
// on what a member looks like.
void describe(const Connection& member, wire::Member& out) {
    out.set_actor(member.actor);
    out.set_nickname(member.nickname);
    toWire(member.properties, *out.mutable_properties());
}

// What one property takes on the wire at most: its key, its value and their framing.
constexpr std::size_t kPropertyFraming = 16;
// A member's record in a joining message, besides its nickname and properties.
constexpr std::size_t kMemberFraming = 24;

// An upper estimate, not the exact wire size: key "hp" with an integer counts 16 + 2 + 10 = 28
// bytes. All property caps compare against this figure, so the totals kept in rooms and members
// must come from it too.
std::size_t propertyBytes(const std::string& key, const PropertyValue& value) {
    std::size_t bytes = kPropertyFraming + key.size();
    if (const auto* text = std::get_if<std::string>(&value)) {
        bytes += text->size();
    } else if (std::holds_alternative<std::int32_t>(value)) {
        // Protobuf sign-extends a negative int32 to 64 bits, which takes ten bytes of seven bits
        // each.
        bytes += 10;  // a negative number's varint
    } else {
        bytes += 1;
    }
    return bytes;
}

std::size_t propertyBytes(const PropertyMap& properties) {
    std::size_t bytes = 0;
    for (const auto& [key, value] : properties) {
        bytes += propertyBytes(key, value);
    }
    return bytes;
}

// The call as relayed: built from the fields this server knows, so that nothing a client
// adds (a field a later server might set) passes through. The target is the server's
// business and stays behind.
void rebuild(wire::Call& in, std::int32_t sender, bool deliveryNumbers, wire::Call& out) {
    if (in.method_case() == wire::Call::kNumber) {
        out.set_number(in.number());
    } else {
        out.set_name(std::move(*in.mutable_name()));
    }
    out.mutable_numbers()->Swap(in.mutable_numbers());
    out.mutable_args()->Reserve(in.args_size());
    for (wire::Value& arg : *in.mutable_args()) {
        wire::Value& copy = *out.add_args();
        switch (arg.kind_case()) {
            case wire::Value::kIntValue:
                copy.set_int_value(arg.int_value());
                break;
            case wire::Value::kStringValue:
                copy.set_string_value(std::move(*arg.mutable_string_value()));
                break;
            case wire::Value::kIntArray:
                copy.mutable_int_array()->mutable_values()->Swap(
                    arg.mutable_int_array()->mutable_values());
                break;
            case wire::Value::kMember:
                copy.set_member(arg.member());
                break;
            case wire::Value::KIND_NOT_SET:
                break;
        }
    }
    // Most calls name their sender first: the receiver reads an absent sender from there.
    if (out.numbers_size() == 0 || out.numbers(0) != sender) {
        out.set_sender(sender);
    }
    if (deliveryNumbers) {
        out.set_sender_seq(in.sender_seq());  // the server's own stamp of it (see handle)
    }
}

// The one reply to every refused create, so that a taken name tells no more than a full
// server does.
constexpr std::string_view kCreateRefused = "the room could not be created";

}  // namespace

// The directory is held by reference and used again in the destructor, so it must outlive the
// relay.
Relay::Relay(Limits limits, RoomDirectory& directory, std::string serverVersion)
    : mLimits(limits),
      mAddresses(limits),
      mDirectory(directory),
      mServerVersion(std::move(serverVersion)) {}

Relay::~Relay() {
    // Expires the weak pointers held by pending directory callbacks, so an answer that comes from
    // here on does not touch a relay being destroyed.
    mAlive.reset();
    for (auto& [room, owned] : mRooms) {
        mDirectory.remove(*room);
    }
    // Rooms still waiting for an answer were handed to the directory as well, so it has to let go
    // of them before they are freed.
    for (auto& [room, owned] : mCreating) {
        mDirectory.remove(*room);
    }
}

void Relay::setLimits(const Limits& limits) {
    mLimits = limits;
    mAddresses.setLimits(limits);
    for (auto* connections : {&mConnections, &mAway}) {
        for (auto& [id, conn] : *connections) {
            conn.messages.reset(limits.callsPerSecond, 1.0);
            conn.failedJoins.reset(limits.failedJoinsPerMinute, 60.0);
        }
    }
}

ConnectionId Relay::open(Peer& peer, std::string_view address, double now) {
    mLastNow = std::max(mLastNow, now);
    const bool overLimit =
        mConnections.size() >= static_cast<std::size_t>(std::max(0, mLimits.maxConnections));
    const ConnectionId id = mNextId++;
    Connection& conn = mConnections.emplace(id, Connection(mLimits)).first->second;
    conn.id = id;
    conn.peer = &peer;
    conn.lastHeard = mLastNow;
    if (overLimit) {
        fail(id, "server_full", "the server has no room for more connections");
        return id;
    }
    if (!address.empty()) {
        conn.address = mAddresses.attach(address, now);
        if (conn.address == nullptr) {
            fail(id, "too_many_connections", "too many connections from this address");
        }
    }
    return id;
}

void Relay::receive(ConnectionId id, std::string_view frame, double now) {
    const auto found = mConnections.find(id);
    if (found == mConnections.end() || found->second.closing) {
        return;
    }
    Connection& conn = found->second;
    mLastNow = std::max(mLastNow, now);
    mWire.countIn(frame);
    heard(conn);
    if (frame.size() > clientMessageBytes(mLimits)) {
        fail(id, "message_too_big", "a message is larger than the server accepts");
        return;
    }
    wire::ClientMessage message;
    if (!message.ParseFromArray(frame.data(), static_cast<int>(frame.size()))) {
        fail(id, "malformed", "a message could not be decoded");
        return;
    }
    if (conn.background && message.kind_case() != wire::ClientMessage::kBackground) {
        conn.background = false;
        conn.peer->setSilenceLimit(mLimits.pingTimeout);
    }
    handle(conn, message, now);
}

void Relay::handle(Connection& conn, wire::ClientMessage& message, double now) {
    using wire::ClientMessage;
    if (message.kind_case() == ClientMessage::KIND_NOT_SET) {
        fail(conn.id, "unknown_message", "a message of an unknown kind");
        return;
    }
    if (message.kind_case() == ClientMessage::kHello) {
        hello(conn, message);
        return;
    }
    if (!conn.greeted) {
        fail(conn.id, "no_greeting", "the first message must be the version greeting");
        return;
    }
    heardFrom(conn);
    if (alreadyHandled(conn, message)) {
        return;  // sent again after a resume: handled once, and not counted again
    }
    // Every kind counts: calls, properties, matchmaking and what is sent outside a room.
    if (!conn.messages.tryTake(now)) {
        if (message.kind_case() == ClientMessage::kCall) {
            ++mCallsRefused;
        }
        fail(conn.id, "call_rate", "too many messages per second");
        return;
    }
    switch (message.kind_case()) {
        case ClientMessage::kJoinRandomRoom:
            joinRandom(conn, message);
            break;
        case ClientMessage::kCreateRoom:
            createRoom(conn, message, now);
            break;
        case ClientMessage::kJoinRoom:
            joinNamed(conn, message);
            break;
        case ClientMessage::kLeaveRoom:
            leaveRoom(conn);
            break;
        case ClientMessage::kSetRoomFlags:
            setRoomFlags(conn, message);
            break;
        case ClientMessage::kSetProperties:
            setProperties(conn, message);
            break;
        case ClientMessage::kCall:
            // What receivers read as the sender's number of the call is the server's.
            message.mutable_call()->set_sender_seq(message.seq());
            call(conn, *message.mutable_call());
            break;
        case ClientMessage::kSetNickname:
            setNickname(conn, message);
            break;
        case ClientMessage::kBackground:
            background(conn, message);
            break;
        case ClientMessage::kResume:
            resume(conn, message);
            break;
        case ClientMessage::kKeepAlive:
            keepAlive(conn);
            break;
        case ClientMessage::kHello:
        case ClientMessage::KIND_NOT_SET:
            break;
    }
}

void Relay::hello(Connection& conn, const wire::ClientMessage& message) {
    const wire::Hello& hello = message.hello();
    if (conn.greeted) {
        fail(conn.id, "greeted_twice", "the version greeting came twice");
        return;
    }
    if (!validName(hello.game_version()) || hello.nickname().size() > mLimits.maxNameBytes) {
        fail(conn.id, "bad_greeting", "the game version or nickname is empty or too long");
        return;
    }
    if (hello.wire_version() != wire::kWireVersion) {
        fail(conn.id, "wire_version",
             "this server speaks wire version " + std::to_string(wire::kWireVersion) +
                 ", the game another: update the game");
        return;
    }
    conn.greeted = true;
    conn.app = hello.game_version();
    conn.nickname = hello.nickname();
    conn.canResume = hello.can_resume();
    conn.deliveryNumbers = hello.delivery_numbers();
    wire::ServerMessage welcome;
    welcome.mutable_welcome()->set_server_version(mServerVersion);
    welcome.mutable_welcome()->set_max_message_bytes(
        static_cast<std::uint32_t>(clientMessageBytes(mLimits)));
    welcome.mutable_welcome()->set_max_server_message_bytes(
        static_cast<std::uint32_t>(mLimits.maxMessageBytes));
    if (conn.canResume) {
        welcome.mutable_welcome()->set_resume_window_ms(
            static_cast<std::uint32_t>(std::max(0.0, mLimits.resumeWindow) * 1000.0));
    }
    send(conn, welcome);
    wire::ServerMessage lobby;
    lobby.mutable_lobby_joined();
    send(conn, lobby);
}

void Relay::leaveRoom(Connection& conn) {
    if (conn.room == nullptr) {
        // Only a warning: the connection stays open.
        warn(conn, "not_in_room", "leave: not in a room");
    } else {
        leave(conn);
    }
}

// An empty nickname is accepted and one that is too long is fatal. Nothing is sent to the room
// here; the new name goes out when describe() next lists this member.
void Relay::setNickname(Connection& conn, const wire::ClientMessage& message) {
    if (message.set_nickname().nickname().size() > mLimits.maxNameBytes) {
        fail(conn.id, "bad_name", "the nickname is too long");
    } else {
        conn.nickname = message.set_nickname().nickname();
    }
}

// The app went to the background: the connection may stay silent for as long as it asked,
// within the server's bounds.
void Relay::background(Connection& conn, const wire::ClientMessage& message) {
    // With the defaults, 300000 ms asks for 300 seconds and gets 120, while 5000 ms asks for 5 and
    // is raised to the ping timeout of 10. The next message of another kind ends this in
    // receive().
    const double asked = message.background().keep_alive_ms() / 1000.0;
    conn.background = true;
    conn.peer->setSilenceLimit(
        std::max(mLimits.pingTimeout, std::min(asked, mLimits.maxBackgroundKeepAlive)));
}

// The length is in bytes, not characters, so a name in a non-Latin script reaches the limit with
// fewer letters.
bool Relay::validName(std::string_view name) const {
    return !name.empty() && name.size() <= mLimits.maxNameBytes;
}

namespace {

// Reads a wire property map; false when a key or a value is unfit.
bool readProperties(const Map<std::string, wire::PropertyValue>& in, const Limits& limits,
                    PropertyMap& out) {
    // The count is checked first, so an oversized map is refused without reading its entries.
    if (in.size() > static_cast<std::size_t>(limits.maxProperties)) {
        return false;
    }
    for (const auto& [key, value] : in) {
        auto parsed = fromWire(value);
        // The size cap covers key, value and framing together: with the default 512 and a key of 4
        // bytes, a string value may take 492. On false the output may be partly filled, so callers
        // must discard it.
        if (key.empty() || key.size() > limits.maxNameBytes || !parsed ||
            propertyBytes(key, *parsed) > limits.maxPropertyValueBytes) {
            return false;
        }
        out.insert_or_assign(key, std::move(*parsed));
    }
    return true;
}

}  // namespace

void Relay::joinRandom(Connection& conn, const wire::ClientMessage& message) {
    const wire::JoinRandomRoom& request = message.join_random_room();
    PropertyMap expected;
    if (!readProperties(request.expected_properties(), mLimits, expected)) {
        fail(conn.id, "bad_properties", "join random room: unfit expected properties");
        return;
    }
    if (mDraining && conn.room == nullptr) {
        refuseWhileDraining(conn, wire::REQUEST_JOIN_RANDOM_ROOM);
        return;
    }
    if (conn.room != nullptr) {
        requestFailed(conn, wire::REQUEST_JOIN_RANDOM_ROOM, "already_in_room", "already in a room");
        return;
    }
    if (stillJoining(conn, wire::REQUEST_JOIN_RANDOM_ROOM)) {
        return;
    }
    conn.joining = true;
    conn.joinAsked = std::chrono::steady_clock::now();
    mDirectory.lookupRandom(
        conn.app, expected, request.expected_max_members(),
        [this, alive = std::weak_ptr<bool>(mAlive), id = conn.id](const RoomLookup& lookup) {
            if (!alive.expired()) {
                joinAnswered(id, wire::REQUEST_JOIN_RANDOM_ROOM, lookup);
            }
        });
}

bool Relay::stillJoining(Connection& conn, int request) {
    if (conn.joining) {
        requestFailed(conn, request, "join_pending", "another join is on its way");
    }
    return conn.joining;
}

void Relay::createRoom(Connection& conn, const wire::ClientMessage& message, double now) {
    const wire::CreateRoom& request = message.create_room();
    auto room = std::make_unique<Room>();
    if (!validName(request.name()) ||
        !readProperties(request.custom_properties(), mLimits, room->customProperties) ||
        request.lobby_properties_size() > mLimits.maxLobbyProperties) {
        fail(conn.id, "bad_room", "create room: unfit name or properties");
        return;
    }
    if (mDraining && conn.room == nullptr) {
        refuseWhileDraining(conn, wire::REQUEST_CREATE_ROOM);
        return;
    }
    // Every create counts against the address, made or not: a free name would otherwise
    // be an unlimited way to test names.
    if (conn.address != nullptr && !conn.address->creates.tryTake(now)) {
        namedRequestFailed(conn, wire::REQUEST_CREATE_ROOM, "create_rate", kCreateRefused, now);
        return;
    }
    if (stillJoining(conn, wire::REQUEST_CREATE_ROOM)) {
        return;
    }
    if (conn.room != nullptr ||
        (request.max_members() < 0 || request.max_members() > mLimits.maxMembersPerRoom) ||
        mRooms.size() + mCreating.size() >=
            static_cast<std::size_t>(std::max(0, mLimits.maxRooms))) {
        requestFailed(conn, wire::REQUEST_CREATE_ROOM,
                      conn.room != nullptr ? "already_in_room" : "room_limit", kCreateRefused);
        return;
    }
    room->app = conn.app;
    room->name = request.name();
    room->sequence = mNextRoomSequence++;
    room->maxMembers =
        request.max_members() == 0 ? mLimits.maxMembersPerRoom : request.max_members();
    room->open = request.is_open();
    room->visible = request.is_visible();
    room->cleanupOnLeave = request.cleanup_cache_on_leave();
    room->propertyBytes = propertyBytes(room->customProperties);
    if (room->propertyBytes > roomPropertyCap(*room)) {
        fail(conn.id, "bad_room", "create room: the properties are too large");
        return;
    }
    for (const std::string& key : request.lobby_properties()) {
        const auto value = room->customProperties.find(key);
        if (value != room->customProperties.end()) {
            room->lobbyProperties.insert_or_assign(key, value->second);
        }
    }
    Room& created = *room;
    mCreating.emplace(&created, std::move(room));
    conn.joining = true;
    conn.joinAsked = std::chrono::steady_clock::now();
    mDirectory.create(created, [this, alive = std::weak_ptr<bool>(mAlive), id = conn.id,
                                made = &created](RoomDirectory::Added added) {
        if (!alive.expired()) {
            createAnswered(id, made, added);
        }
    });
}

void Relay::createAnswered(ConnectionId id, Room* room, RoomDirectory::Added added) {
    const auto owned = mCreating.find(room);
    if (owned == mCreating.end()) {
        return;
    }
    std::unique_ptr<Room> made = std::move(owned->second);
    mCreating.erase(owned);
    const auto found = mConnections.find(id);
    if (found == mConnections.end() || found->second.closing) {
        // Its creator went while the directory answered: the room goes too.
        if (added == RoomDirectory::Added::Yes) {
            mDirectory.remove(*made);
        }
        return;
    }
    Connection& conn = found->second;
    conn.joining = false;
    switch (added) {
        case RoomDirectory::Added::Yes:
            mRooms.emplace(made.get(), std::move(made));
            enter(conn, *room);
            break;
        case RoomDirectory::Added::NameTaken:
            // A name in use tells a guesser that the room exists, so it counts as a failed join.
            namedRequestFailed(conn, wire::REQUEST_CREATE_ROOM, "name_taken", kCreateRefused,
                               mLastNow);
            break;
        case RoomDirectory::Added::Unavailable:
            requestFailed(conn, wire::REQUEST_CREATE_ROOM, "unavailable", kCreateRefused);
            break;
    }
}

void Relay::joinNamed(Connection& conn, const wire::ClientMessage& message) {
    const std::string& name = message.join_room().name();
    const std::string& claim = message.join_room().claim_token();
    if (!validName(name) || claim.size() > mLimits.maxNameBytes) {
        fail(conn.id, "bad_room", "join room: unfit name");
        return;
    }
    if (mDraining && conn.room == nullptr) {
        refuseWhileDraining(conn, wire::REQUEST_JOIN_ROOM);
        return;
    }
    if (conn.room != nullptr) {
        requestFailed(conn, wire::REQUEST_JOIN_ROOM, "already_in_room", "already in a room");
        return;
    }
    if (stillJoining(conn, wire::REQUEST_JOIN_ROOM)) {
        return;
    }
    conn.joining = true;
    conn.joinAsked = std::chrono::steady_clock::now();
    auto answered = [this, alive = std::weak_ptr<bool>(mAlive),
                     id = conn.id](const RoomLookup& lookup) {
        if (!alive.expired()) {
            joinAnswered(id, wire::REQUEST_JOIN_ROOM, lookup);
        }
    };
    if (claim.empty()) {
        mDirectory.lookupNamed(conn.app, name, std::move(answered));
    } else {
        mDirectory.lookupClaimed(conn.app, name, claim, std::move(answered));
    }
}

void Relay::joinAnswered(ConnectionId id, int request, const RoomLookup& lookup) {
    const auto found = mConnections.find(id);
    if (found == mConnections.end() || found->second.closing) {
        return;  // gone meanwhile: a seat the directory gave is not taken, and it knows
    }
    Connection& conn = found->second;
    conn.joining = false;
    switch (lookup.kind) {
        case RoomLookup::Kind::Here:
            if (lookup.room != nullptr && lookup.room->app == conn.app && !lookup.room->full()) {
                enter(conn, *lookup.room);
                return;
            }
            break;
        case RoomLookup::Kind::Elsewhere: {
            wire::ServerMessage redirect;
            wire::Redirect& to = *redirect.mutable_redirect();
            to.set_address(lookup.address);
            to.set_room(lookup.name);
            to.set_claim_token(lookup.claimToken);
            to.set_request(static_cast<wire::Request>(request));
            send(conn, redirect);
            return;
        }
        case RoomLookup::Kind::Unavailable:
            requestFailed(conn, request, "unavailable", "matchmaking is unavailable");
            return;
        case RoomLookup::Kind::NoMatch:
            break;
    }
    if (request == wire::REQUEST_JOIN_RANDOM_ROOM) {
        requestFailed(conn, request, "no_match", "no match found");
    } else {
        // One reply for missing, closed and full alike.
        namedRequestFailed(conn, request, "no_room", "no such open room with a free place",
                           mLastNow);
    }
}

void Relay::namedRequestFailed(Connection& conn, int request, std::string_view reason,
                               std::string_view cause, double now) {
    ++mNamedRefused;
    if (!conn.failedJoins.tryTake(now) ||
        (conn.address != nullptr && !conn.address->failedNamed.tryTake(now))) {
        fail(conn.id, "too_many_failed_joins", "too many failed joins of named rooms");
        return;
    }
    requestFailed(conn, request, reason, cause);
}

void Relay::setRoomFlags(Connection& conn, const wire::ClientMessage& message) {
    if (conn.room == nullptr) {
        warn(conn, "not_in_room", "room flags: not in a room");
        return;
    }
    // The master can change while the request is on its way, so losing that race costs a warning,
    // not the connection.
    if (conn.actor != conn.room->master) {
        warn(conn, "not_master", "room flags: only the master client changes them");
        return;
    }
    const wire::SetRoomFlags& flags = message.set_room_flags();
    // Only the flags present in the message change; an absent one keeps its value instead of being
    // read as false.
    if (flags.has_open()) {
        conn.room->open = flags.open();
    }
    if (flags.has_visible()) {
        conn.room->visible = flags.visible();
    }
    mDirectory.changed(*conn.room);
}

// Nothing is stored until every check has passed, so a refused update leaves the old set and both
// byte totals as they were.
void Relay::setProperties(Connection& conn, const wire::ClientMessage& message) {
    PropertyMap update;
    if (!readProperties(message.set_properties().properties(), mLimits, update)) {
        fail(conn.id, "bad_properties", "member properties: unfit or too many");
        return;
    }
    // The limits apply to the whole set after the update, not to the update alone: 40 stored keys
    // and 30 new ones would each pass a limit of 64, but together they do not.
    PropertyMap merged = conn.properties;
    for (auto& [key, value] : update) {
        merged.insert_or_assign(key, value);
    }
    const std::size_t bytes = propertyBytes(merged);
    if (merged.size() > static_cast<std::size_t>(mLimits.maxProperties) ||
        bytes > mLimits.maxMemberPropertiesBytes) {
        fail(conn.id, "bad_properties", "member properties: unfit or too many");
        return;
    }
    if (conn.room == nullptr) {
        warn(conn, "not_in_room", "member properties: not in a room");
        return;
    }
    Room& room = *conn.room;
    // The member's old share is taken out before the new one goes in: a room at 3000 bytes whose
    // member grows from 200 to 500 comes to 3300. This relies on the room's total including the
    // share of each member.
    const std::size_t roomBytes = room.propertyBytes - conn.propertyBytes + bytes;
    if (roomBytes > roomPropertyCap(room)) {
        // Others in the room may have used up the space, so this is a warning where the member's
        // own excess above was fatal.
        warn(conn, "room_properties_full", "member properties: the room has no space for them");
        return;
    }
    room.propertyBytes = roomBytes;
    conn.propertyBytes = bytes;
    conn.properties = std::move(merged);
    // Only what changed: every member merges it into the set it knows.
    wire::ServerMessage changed;
    changed.mutable_properties_changed()->set_actor(conn.actor);
    toWire(update, *changed.mutable_properties_changed()->mutable_properties());
    // Nobody is left out: the member who made the change receives it as well.
    sendToRoom(room, stamp(room, changed, 0, 0), nullptr);
}

// Reserves space for a full room's nicknames and records, then gives properties what is left, up
// to the setting. With the defaults, 16 * (64 + 24) + 128 + 64 = 1600 is reserved and 14784 would
// fit, so 8192 holds. With messages of 4096 bytes only 2496 would be allowed.
std::size_t Relay::roomPropertyCap(const Room& room) const {
    const std::size_t members = static_cast<std::size_t>(std::max(0, room.maxMembers));
    const std::size_t others =
        members * (mLimits.maxNameBytes + kMemberFraming) + 2 * mLimits.maxNameBytes + 64;
    // The comparison comes first because an unsigned subtraction below zero would wrap to a huge
    // cap.
    const std::size_t fits =
        mLimits.maxMessageBytes > others ? mLimits.maxMessageBytes - others : 0;
    return std::min(mLimits.maxRoomPropertiesBytes, fits);
}

bool Relay::callFits(Connection& conn, const wire::Call& call) {
    if (conn.room == nullptr) {
        refuseCall(conn, "not_in_room", "call: not in a room", false);
        return false;
    }
    const Room& room = *conn.room;
    if (call.sender() != 0 && call.sender() != conn.actor) {
        refuseCall(conn, "sender_mismatch", "a call claimed another sender", true);
        return false;
    }
    if (call.method_case() == wire::Call::METHOD_NOT_SET ||
        (call.method_case() == wire::Call::kName && !validName(call.name()))) {
        refuseCall(conn, "bad_call", "call: no method or an unfit method name", true);
        return false;
    }
    for (const wire::Value& arg : call.args()) {
        if (arg.kind_case() == wire::Value::KIND_NOT_SET ||
            (arg.kind_case() == wire::Value::kMember && !everInRoom(room, arg.member()))) {
            refuseCall(conn, "bad_call", "call: an argument of no kind or an unknown member", true);
            return false;
        }
    }
    return true;
}

// Three results: no value means refused and already answered, a null pointer means the whole room,
// and any other pointer is the single receiver, who may be the sender itself.
std::optional<Connection*> Relay::callReceiver(Connection& conn, const wire::Call& call) {
    const Room& room = *conn.room;
    switch (call.target()) {
        case wire::TARGET_ALL:
        case wire::TARGET_OTHERS:
        case wire::TARGET_OTHERS_BUFFERED:
            return nullptr;
        case wire::TARGET_MASTER_CLIENT:
        case wire::TARGET_MEMBER: {
            const std::int32_t actor =
                call.target() == wire::TARGET_MEMBER ? call.target_actor() : room.master;
            const auto found = std::find_if(room.members.begin(), room.members.end(),
                                            [actor](auto* m) { return m->actor == actor; });
            if (found != room.members.end()) {
                return *found;
            }
            if (everInRoom(room, actor)) {
                // The member has just left: the sender may not know yet.
                refuseCall(conn, "member_left", "call: that member has left the room", false);
            } else {
                refuseCall(conn, "bad_call", "call: no such member in the room", true);
            }
            return std::nullopt;
        }
        default:
            refuseCall(conn, "bad_call", "call: unknown target", true);
            return std::nullopt;
    }
}

void Relay::call(Connection& conn, wire::Call& call) {
    if (!callFits(conn, call)) {
        return;
    }
    const std::optional<Connection*> routed = callReceiver(conn, call);
    if (!routed) {
        return;
    }
    Connection* receiver = *routed;
    Room& room = *conn.room;
    const wire::Target target = call.target();
    wire::ServerMessage relayed;
    rebuild(call, conn.actor, room.deliveryNumbers, *relayed.mutable_call());
    // Its size before it is numbered: the one encoding is the numbered frame's.
    const std::size_t bytes = relayed.ByteSizeLong();
    if (bytes > mLimits.maxMessageBytes) {
        refuseCall(conn, "message_too_big", "call: too large to relay", false);
        return;
    }
    // A full buffer refuses the call, not its sender: the room stays joinable.
    if (target == wire::TARGET_OTHERS_BUFFERED &&
        (room.buffered.size() >= static_cast<std::size_t>(mLimits.maxBufferedCalls) ||
         room.bufferedBytes + bytes > mLimits.maxBufferedBytes)) {
        refuseCall(conn, "buffer_full", "the room keeps no more buffered calls", false);
        return;
    }
    // Numbered in the room and kept for members who resume.
    const Frame frame = receiver != nullptr ? stamp(room, relayed, receiver->actor, 0)
                                            : stamp(room, relayed, 0, conn.actor);
    ++mCallsRelayed;
    if (receiver != nullptr) {
        if (!receiver->closing) {
            post(*receiver, frame);
        }
        return;
    }
    sendToRoom(room, frame, &conn);
    if (target == wire::TARGET_OTHERS_BUFFERED) {
        room.bufferedBytes += frame->size();
        room.buffered.push_back({conn.actor, frame});
    }
}

void Relay::enter(Connection& conn, Room& room) {
    conn.room = &room;
    conn.actor = room.nextActor++;
    room.deliveryNumbers = room.deliveryNumbers || conn.deliveryNumbers;
    conn.lastClientSeq = 0;
    conn.seqShown = false;
    if (conn.joinAsked) {
        mMetrics.seatSeconds.observe(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - *conn.joinAsked)
                .count());
        conn.joinAsked.reset();
    }
    room.members.push_back(&conn);
    ++mMembers;
    if (room.master == 0) {
        room.master = conn.actor;
    }
    mDirectory.changed(room);

    wire::ServerMessage joined;
    wire::RoomJoined& info = *joined.mutable_room_joined();
    info.set_name(room.name);
    info.set_actor(conn.actor);
    info.set_master(room.master);
    info.set_max_members(room.maxMembers);
    toWire(room.customProperties, *info.mutable_custom_properties());
    for (const Connection* member : room.members) {
        describe(*member, *info.add_members());
    }
    if (conn.canResume) {
        conn.resumeToken = newResumeToken();
        info.set_resume_token(conn.resumeToken);
    }
    info.set_seq(room.seq);
    info.set_room_id(room.sequence);
    send(conn, joined);
    for (const BufferedCall& buffered : room.buffered) {
        post(conn, buffered.frame);
    }

    wire::ServerMessage arrived;
    describe(conn, *arrived.mutable_member_joined()->mutable_member());
    sendToRoom(room, stamp(room, arrived, 0, conn.actor), &conn);
}

void Relay::leave(Connection& conn) {
    Room& room = *conn.room;
    const std::int32_t actor = conn.actor;
    std::erase(room.members, &conn);
    room.propertyBytes -= conn.propertyBytes;
    conn.room = nullptr;
    conn.actor = 0;
    conn.properties.clear();
    conn.propertyBytes = 0;
    --mMembers;
    if (room.members.empty()) {
        mReplayBytes -= room.replay.capacity();
        mDirectory.remove(room);
        mRooms.erase(&room);
        return;
    }
    if (room.cleanupOnLeave) {
        std::erase_if(room.buffered, [&room, actor](const BufferedCall& c) {
            if (c.sender != actor) {
                return false;
            }
            room.bufferedBytes -= c.frame->size();
            return true;
        });
    }
    if (room.master == actor) {
        room.master = room.members.front()->actor;  // the lowest remaining actor
    }
    mDirectory.changed(room);
    wire::ServerMessage left;
    left.mutable_member_left()->set_actor(actor);
    left.mutable_member_left()->set_master(room.master);
    sendToRoom(room, stamp(room, left, 0, 0), nullptr);
}

void Relay::fail(ConnectionId id, std::string_view code, std::string_view text) {
    const auto found = mConnections.find(id);
    if (found == mConnections.end() || found->second.closing) {
        return;
    }
    Connection& conn = found->second;
    mMetrics.refusals.count(code);
    if (conn.room != nullptr) {
        leave(conn);
    }
    wire::ServerMessage error;
    error.mutable_error()->set_code(std::string(code));
    error.mutable_error()->set_text(std::string(text));
    error.mutable_error()->set_fatal(true);
    send(conn, error);
    conn.closing = true;
    conn.peer->close(text);
}

// The peer is already gone, so nothing is sent to it. A connection ended by fail() has left its
// room before; one marked by closeAll() leaves it here.
void Relay::closed(ConnectionId id) {
    const auto found = mConnections.find(id);
    if (found == mConnections.end()) {
        return;
    }
    if (found->second.room != nullptr) {
        leave(found->second);
    }
    if (found->second.address != nullptr) {
        mAddresses.detach(*found->second.address, mLastNow);
    }
    // Last, since the steps above read the record. A directory answer still on its way will find
    // no such id and be dropped.
    mConnections.erase(found);
}

bool Relay::greeted(ConnectionId id) const {
    const auto found = mConnections.find(id);
    return found != mConnections.end() && found->second.greeted;
}

void Relay::closeAll(std::string_view reason) {
    for (auto& [id, conn] : mConnections) {
        if (!conn.closing) {
            // A fatal error first: a client that could resume knows not to.
            wire::ServerMessage error;
            error.mutable_error()->set_code("server_stopping");
            error.mutable_error()->set_text(std::string(reason));
            error.mutable_error()->set_fatal(true);
            send(conn, error);
            conn.closing = true;
            conn.peer->closeGoingAway(reason);
        }
    }
}

void Relay::refuseWhileDraining(Connection& conn, int request) {
    requestFailed(conn, request, "draining", "the server is going away");
    // This node takes no new games: the client is told to go elsewhere, not to come back.
    wire::ServerMessage error;
    error.mutable_error()->set_code("server_going_away");
    error.mutable_error()->set_text("the server is going away");
    error.mutable_error()->set_fatal(true);
    send(conn, error);
    conn.closing = true;
    conn.peer->closeGoingAway("the server is going away");
}

std::uint64_t Relay::replayBytesHeld() const {
    std::uint64_t bytes = 0;
    for (const auto& [room, owned] : mRooms) {
        bytes += room->replay.frameBytes();
    }
    return bytes;
}

RelayStats Relay::stats() const {
    RelayStats stats{mConnections.size(), mRooms.size(), mMembers,
                     mCallsRelayed,       mCallsRefused, mNamedRefused};
    stats.awayMembers = mAway.size();
    stats.resumes = mResumes;
    stats.replayBytes = mReplayBytes;
    return stats;
}

void Relay::requestFailed(Connection& conn, int request, std::string_view reason,
                          std::string_view cause) {
    mMetrics.refusals.count(reason);
    wire::ServerMessage failed;
    failed.mutable_request_failed()->set_request(static_cast<wire::Request>(request));
    failed.mutable_request_failed()->set_cause(std::string(cause));
    send(conn, failed);
}

// The same error message as in fail(), but without the fatal flag, and neither the room nor the
// connection is given up.
void Relay::warn(Connection& conn, std::string_view code, std::string_view text) {
    wire::ServerMessage error;
    error.mutable_error()->set_code(std::string(code));
    error.mutable_error()->set_text(std::string(text));
    send(conn, error);
}

void Relay::refuseCall(Connection& conn, std::string_view code, std::string_view text, bool fatal) {
    ++mCallsRefused;
    if (fatal) {
        fail(conn.id, code, text);
    } else {
        mMetrics.refusals.count(code);
        warn(conn, code, text);
    }
}

void Relay::send(Connection& conn, const wire::ServerMessage& message) {
    if (!conn.closing) {
        post(conn, encode(message));
    }
}

void Relay::post(Connection& conn, const Frame& frame) {
    mWire.countOut(*frame);
    conn.peer->send(frame);
}

void Relay::sendToRoom(Room& room, const Frame& frame, const Connection* except) {
    std::size_t receivers = 0;
    for (Connection* member : room.members) {
        if (member != except && !member->closing) {
            member->peer->send(frame);
            ++receivers;
        }
    }
    mWire.countOut(*frame, receivers);
}

}  // namespace kaz::server
