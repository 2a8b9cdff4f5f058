// The server's limits: every one a setting with a safe default. A client that crosses a
// limit on its own behaviour gets an error and is closed; capacity limits refuse the
// request with a cause.
#pragma once

#include <cstddef>

namespace kaz::server {

struct Limits {
    std::size_t maxMessageBytes =
        16 * 1024;               // one frame the server sends (a client's: a little less)
    int callsPerSecond = 40;     // messages of any kind per connection, with a burst of as many
    int maxMembersPerRoom = 16;  // also what a room of "no limit" gets
    int maxRooms = 10000;
    int maxConnections = 20000;
    int failedJoinsPerMinute = 5;  // failed joins (and creates) of a named room per connection
    double pingTimeout = 10.0;     // seconds of silence before a peer counts as gone
    double handshakeTimeout = 5.0;
    double greetingTimeout = 5.0;           // from the handshake to the version greeting
    double maxBackgroundKeepAlive = 120.0;  // the longest background time a client may ask
    int maxBufferedCalls = 512;             // per room
    int maxProperties = 64;                 // keys of one member or one room
    std::size_t maxNameBytes = 64;          // versions, nicknames, room names, keys, method names
    std::size_t maxSendQueueBytes = 1024 * 1024;  // unsent frames before a slow reader is dropped
    double writeTimeout = 5.0;  // seconds one write may wait on a peer before it is dropped
    // Per client address, over all of its connections.
    int failedJoinsPerMinutePerAddress = 20;
    int createsPerMinutePerAddress = 60;  // every create, made or refused
    int maxConnectionsPerAddress = 0;     // 0: no cap
    // Property sizes, in bytes as on the wire (a key, its value and a little framing).
    std::size_t maxPropertyValueBytes = 512;
    std::size_t maxMemberPropertiesBytes = 2048;  // one member's whole set
    // A room's own set and its members' sets together; never more than a room's joining
    // message can carry within maxMessageBytes.
    std::size_t maxRoomPropertiesBytes = 8192;
    std::size_t maxBufferedBytes = 64 * 1024;  // a room's buffered calls, replayed to a joiner
    int maxLobbyProperties = 4;                // lobby-listed keys of one room
    // Resume: how long a member whose connection dropped keeps its place, and the bytes of
    // its room's recent messages kept to replay to it.
    double resumeWindow = 30.0;
    std::size_t replayBytes = 64 * 1024;  // per room
};

// What relaying adds to a client's call (the server's envelope and the sender's number):
// a client may send frames this much smaller than the largest the server sends, so that
// no relayed call outgrows what the server advertised.
inline constexpr std::size_t kRelayOverheadBytes = 32;
inline constexpr std::size_t kMinMessageBytes = 256;

[[nodiscard]] inline std::size_t clientMessageBytes(const Limits& limits) {
    return limits.maxMessageBytes > kRelayOverheadBytes
               ? limits.maxMessageBytes - kRelayOverheadBytes
               : 0;
}

}  // namespace kaz::server
