// Where the rooms are found: by name, and for random matchmaking the oldest open, visible,
// not full room whose lobby-listed properties match. Behind an interface so that a
// directory shared by several nodes can replace the local one.
//
// Lookups answer through a callback: at once for the local directory, after a round trip
// for a shared one. An answer is the room here (a seat in it is the caller's to take now),
// the room on another node (where to send the client, with the claim of its seat), no
// match, or the directory unavailable. After `remove(room)` no answer names that room.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "relay/Room.h"

namespace kaz::server {

struct RoomLookup {
    enum class Kind { Here, Elsewhere, NoMatch, Unavailable };
    Kind kind = Kind::NoMatch;
    Room* room = nullptr;  // Here
    // Elsewhere: the node's address for clients, the room's name, the seat's claim.
    std::string address;
    std::string name;
    std::string claimToken;
};

class RoomDirectory {
public:
    enum class Added { Yes, NameTaken, Unavailable };
    using AddHandler = std::function<void(Added)>;
    using LookupHandler = std::function<void(const RoomLookup&)>;

    RoomDirectory() = default;
    RoomDirectory(const RoomDirectory&) = delete;
    RoomDirectory& operator=(const RoomDirectory&) = delete;
    virtual ~RoomDirectory() = default;

    // A new room of this node; NameTaken when the app already has a room of that name.
    virtual void create(Room& room, AddHandler done) = 0;
    virtual void remove(Room& room) = 0;
    // Random matchmaking; `expectedMaxMembers` 0 matches any size.
    virtual void lookupRandom(std::string_view app, const PropertyMap& expected,
                              std::int32_t expectedMaxMembers, LookupHandler done) = 0;
    // The open room of that name with a free seat.
    virtual void lookupNamed(std::string_view app, std::string_view name, LookupHandler done) = 0;
    // A client that another node sent here with the claim of a seat in a room of this node:
    // Here when the claim holds (the seat is the caller's), NoMatch when it does not (and
    // it is given back).
    virtual void lookupClaimed(std::string_view app, std::string_view name,
                               std::string_view claimToken, LookupHandler done) = 0;
    // A room of this node by name, whatever its state (a member taking its place back).
    [[nodiscard]] virtual Room* held(std::string_view app, std::string_view name) const = 0;
    // The room's open, visible, full state or member count changed.
    virtual void changed(Room& room) = 0;
    // Rooms of this node in the directory.
    [[nodiscard]] virtual std::size_t size() const = 0;
};

// The directory of one server process. A random join is one lookup: every joinable room
// is listed under each key a request may match it by (each subset of its lobby-listed
// properties, with its size and with any size), oldest first. Its lookups answer at once.
class LocalRoomDirectory final : public RoomDirectory {
public:
    void create(Room& room, AddHandler done) override;
    void remove(Room& room) override;
    void lookupRandom(std::string_view app, const PropertyMap& expected,
                      std::int32_t expectedMaxMembers, LookupHandler done) override;
    void lookupNamed(std::string_view app, std::string_view name, LookupHandler done) override;
    // No claims are ever made here: a claimed join is refused.
    void lookupClaimed(std::string_view app, std::string_view name, std::string_view claimToken,
                       LookupHandler done) override;
    [[nodiscard]] Room* held(std::string_view app, std::string_view name) const override {
        return find(app, name);
    }
    void changed(Room& room) override;
    [[nodiscard]] std::size_t size() const override { return mCount; }

    // The same, answered in place. False when the app already has a room of that name.
    bool add(Room& room);
    [[nodiscard]] Room* find(std::string_view app, std::string_view name) const;
    // `expectedMaxMembers` 0 matches any size.
    [[nodiscard]] Room* findRandom(std::string_view app, const PropertyMap& expected,
                                   std::int32_t expectedMaxMembers) const;

    // The most lobby-listed properties a room may have: each subset is a key of its own.
    static constexpr int kMaxLobbyProperties = 8;

private:
    struct AppRooms {
        std::map<std::string, Room*, std::less<>> byName;
        // Joinable rooms by match key, each in creation order.
        std::unordered_map<std::string, std::map<std::uint64_t, Room*>> joinable;
    };
    static std::vector<std::string> matchKeys(const Room& room);
    void list(AppRooms& rooms, Room& room);
    void unlist(AppRooms& rooms, Room& room);

    std::unordered_map<std::string, AppRooms> mApps;
    std::unordered_set<const Room*> mListed;
    std::size_t mCount = 0;
};

}  // namespace kaz::server
