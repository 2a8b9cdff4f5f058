// The server's state of one room and its members' connections, shared by the relay and
// the room directory.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "relay/ReplayLog.h"

namespace kaz::server {

using PropertyValue = std::variant<bool, std::int32_t, std::string>;
using PropertyMap = std::map<std::string, PropertyValue, std::less<>>;
// One encoded frame, shared by every connection it goes to.
using Frame = std::shared_ptr<const std::string>;

struct Connection;

struct BufferedCall {
    std::int32_t sender = 0;
    Frame frame;
};

struct Room {
    std::string app;  // the game version of its members
    std::string name;
    std::uint64_t sequence = 0;  // creation order: older rooms fill first
    std::int32_t maxMembers = 0;
    bool open = true;
    bool visible = true;
    bool cleanupOnLeave = true;
    PropertyMap customProperties;
    PropertyMap lobbyProperties;       // the listed subset of customProperties
    std::vector<Connection*> members;  // in actor-number order
    std::int32_t nextActor = 1;
    std::int32_t master = 0;
    // A member asked for delivery numbers: the room's relayed calls carry them from then on.
    bool deliveryNumbers = false;
    std::deque<BufferedCall> buffered;
    std::size_t bufferedBytes = 0;
    std::size_t propertyBytes = 0;  // its own properties and its members' together
    // Resume: the sequence number of the room's last message, and its recent messages
    // that a member may not have (their frames' bytes at most the replay limit).
    std::uint64_t seq = 0;
    ReplayLog replay;
    // By actor: the last message no longer kept that was sent to that member. A member
    // misses nothing it was sent when it has read as far as that, whatever was sent to the
    // others after it.
    std::map<std::int32_t, std::uint64_t> replayDroppedFor;

    // Actor numbers are never reused: a room that has given the last one takes nobody more.
    [[nodiscard]] bool exhausted() const {
        return nextActor == std::numeric_limits<std::int32_t>::max();
    }
    [[nodiscard]] bool full() const {
        return static_cast<std::int32_t>(members.size()) >= maxMembers || exhausted();
    }
    [[nodiscard]] bool joinable() const { return open && visible && !full(); }
};

}  // namespace kaz::server
