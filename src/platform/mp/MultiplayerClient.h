// The game's view of the multiplayer service: connecting with a game version, the lobby,
// matchmaking and rooms, the members of the room and its master client, member
// properties, and remote calls between the members. The session talks to nothing else.
//
// A client runs on the game thread. It is polled once per frame (the app's network step)
// and never blocks a frame; every event and every received call is raised from that poll,
// except the calls this device runs on itself at once (target All, and MasterClient when
// this device is the master client), which are raised inside `call` before it returns.
//
// Operations that ask the service for something return false when the request could not
// even be sent (not connected, not in a room); the service's answer comes as an event.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/Event.h"
#include "platform/mp/RoomMember.h"

namespace kaz {

class App;

// Who runs a remote call.
enum class CallTarget : std::uint8_t {
    All,             // every member; the sender runs it at once
    Others,          // every member but the sender
    MasterClient,    // the master client; at once when the sender is the master client
    OthersBuffered,  // as Others, and kept for members who join later
    Member,          // the one member named by the call's target actor
};

// One positional argument of a remote call. A member travels as its actor number and
// reaches the receiver as the room's record of that member.
using CallValue =
    std::variant<std::int32_t, std::string, std::vector<std::int32_t>, std::shared_ptr<RoomMember>>;

// A received call. `sender` is the actor number the service stamped on it: the only
// thing a receiver may trust about who sent it.
struct RemoteCall {
    std::string method;
    std::vector<CallValue> args;
    std::int32_t sender = 0;
    // The sender's own number of the call (from 1 per member); 0 when the service has none
    // or gives none (a client that asked for no delivery numbers).
    std::uint64_t senderSeq = 0;
};

// Options of a room being created.
struct RoomOptions {
    std::int32_t maxMembers = 0;  // 0: no limit but the service's own
    Properties customProperties;
    std::vector<std::string> lobbyProperties;  // keys of customProperties shown in the lobby
    bool cleanupCacheOnLeave = true;           // drop a leaver's buffered calls
    bool isOpen = true;
    bool isVisible = true;
};

class MultiplayerClient {
public:
    MultiplayerClient() = default;
    MultiplayerClient(const MultiplayerClient&) = delete;
    MultiplayerClient& operator=(const MultiplayerClient&) = delete;
    virtual ~MultiplayerClient() = default;

    // Connection. After `onConnected` the client enters the default lobby by itself and
    // raises `onLobbyJoined`.
    virtual bool connect(const std::string& gameVersion) = 0;
    virtual void disconnect() = 0;
    [[nodiscard]] virtual bool isConnected() const = 0;
    [[nodiscard]] virtual bool inRoom() const = 0;
    // Resends of an unanswered reliable message before the connection counts as lost.
    virtual void setResendLimit(int resends) = 0;
    // How long the service keeps this device's place while the app is in the background.
    virtual void setBackgroundKeepAlive(double seconds) = 0;
    virtual void setNickname(const std::string& nickname) = 0;

    // Matchmaking and rooms.
    virtual bool joinRandomRoom(const Properties& expectedProperties,
                                std::int32_t expectedMaxMembers) = 0;  // fill-room mode
    virtual bool createRoom(const std::string& name, const RoomOptions& options) = 0;
    virtual bool joinRoom(const std::string& name) = 0;
    virtual bool leaveRoom() = 0;
    virtual bool setRoomOpen(bool open) = 0;
    virtual bool setRoomVisible(bool visible) = 0;

    // The room's members in actor-number order, this device's record and the master's.
    [[nodiscard]] virtual std::vector<std::shared_ptr<RoomMember>> members() const = 0;
    [[nodiscard]] virtual std::shared_ptr<RoomMember> localMember() const = 0;
    [[nodiscard]] virtual std::shared_ptr<RoomMember> masterClient() const = 0;
    [[nodiscard]] virtual bool isMasterClient() const = 0;
    // The custom properties the room's creator gave it, as the service showed them when
    // this device joined; none outside a room.
    [[nodiscard]] virtual Properties roomProperties() const { return {}; }
    // Sets properties of this device's member (merged into the existing ones) and sends
    // them; every member sees the change.
    virtual bool setLocalProperties(const Properties& properties) = 0;

    // The link may be down without the client knowing yet (nothing heard from the service
    // for longer than its keep-alive answers take), or it is being made again.
    [[nodiscard]] virtual bool linkInDoubt() const { return false; }
    // The service ended the last connection because it is going away (shutting down, or
    // taking no new games): there is no coming back to it. Read with `onConnectionFailed`.
    [[nodiscard]] virtual bool serverWentAway() const { return false; }

    // Sends a remote call; `targetActor` names the member for CallTarget::Member.
    virtual bool call(const std::string& method, std::vector<CallValue> args, CallTarget target,
                      std::int32_t targetActor = 0) = 0;
    // The game's methods in the order of their fixed numbers: a client that speaks a
    // compact wire sends these by number and names the calls it receives by them (a
    // number it does not know reaches the game as "#" and the number). Set before a room.
    virtual void numberMethods(const std::vector<std::string>& names) { (void)names; }

    // Events.
    Event<> onConnected;
    Event<const std::string&> onConnectAttemptFailed;  // cause
    Event<const std::string&> onConnectionFailed;      // cause; an established link was lost
    Event<> onLobbyJoined;
    Event<> onLobbyLeft;
    Event<> onRoomJoined;
    Event<const std::string&> onJoinRoomFailed;        // a named room; cause
    Event<const std::string&> onJoinRandomRoomFailed;  // cause
    Event<const std::string&> onCreateRoomFailed;      // cause
    Event<const std::shared_ptr<RoomMember>&> onMemberJoined;
    Event<const std::shared_ptr<RoomMember>&> onMemberLeft;
    Event<const std::shared_ptr<RoomMember>&> onMasterClientChanged;
    Event<const std::shared_ptr<RoomMember>&> onMemberPropertiesChanged;
    Event<> onRoomLeft;
    Event<const RemoteCall&> onRemoteCall;
    // A member's connection dropped and the service keeps its place; it came back. A
    // member that does not come back in time leaves (`onMemberLeft`).
    Event<const std::shared_ptr<RoomMember>&> onMemberAway;
    Event<const std::shared_ptr<RoomMember>&> onMemberBack;
    // This device's own connection dropped and it is taking its place back (true), or it
    // is back or has given up (false).
    Event<bool> onResuming;
};

// How an app makes its multiplayer client: one per app (`app.global<MultiplayerService>()`).
// The game installs a factory at start-up; with none installed there is no service, and a
// session that asks for a client gets none and plays as if no connection could be made.
struct MultiplayerService {
    std::function<std::unique_ptr<MultiplayerClient>(App&)> factory;
    // Which server the clients reach, in words for the player ("Server: HOST:PORT"); set
    // by whoever installs the factory, empty when there is nothing to say.
    std::string description;
    // Why the last attempt to reach that server failed (empty once one has succeeded, or
    // before any): the session sets it, the title tells the player.
    std::string lastFailure;
    // The browser build's page on the same server ("http://HOST:PORT/"), for the join links
    // of private rooms; empty when its address is not known.
    std::string pageUrl;

    [[nodiscard]] std::unique_ptr<MultiplayerClient> makeClient(App& app) const {
        return factory ? factory(app) : nullptr;
    }
};

}  // namespace kaz
