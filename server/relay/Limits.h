// The server's limits: every one a setting with a safe default. A client that crosses a
// limit on its own behaviour gets an error and is closed; capacity limits refuse the
// request with a cause.
#pragma once

#include <cstddef>

namespace kaz::server {

struct Limits {
    std::size_t maxMessageBytes = 16 * 1024;  // one frame, either way
    int callsPerSecond = 40;                  // per member, with a burst of as many
    int maxMembersPerRoom = 16;               // also what a room of "no limit" gets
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
    std::size_t maxSendQueueBytes = 1024 * 1024;  // unsent frames before a slow reader is closed
    // Resume: how long a member whose connection dropped keeps its place, and the bytes of
    // its room's recent messages kept to replay to it.
    double resumeWindow = 30.0;
    std::size_t replayBytes = 64 * 1024;  // per room
};

}  // namespace kaz::server
