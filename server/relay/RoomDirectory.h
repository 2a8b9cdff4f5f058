// Where the rooms are found: by name, and for random matchmaking the oldest open, visible,
// not full room whose lobby-listed properties match. Behind an interface so that a
// directory shared by several nodes can replace the local one.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "relay/Room.h"

namespace kaz::server {

class RoomDirectory {
public:
    RoomDirectory() = default;
    RoomDirectory(const RoomDirectory&) = delete;
    RoomDirectory& operator=(const RoomDirectory&) = delete;
    virtual ~RoomDirectory() = default;

    // False when the app already has a room of that name.
    virtual bool add(Room& room) = 0;
    virtual void remove(Room& room) = 0;
    [[nodiscard]] virtual Room* find(std::string_view app, std::string_view name) const = 0;
    // `expectedMaxMembers` 0 matches any size.
    [[nodiscard]] virtual Room* findRandom(std::string_view app, const PropertyMap& expected,
                                           std::int32_t expectedMaxMembers) const = 0;
    // The room's open, visible or full state changed.
    virtual void changed(Room& room) = 0;
    [[nodiscard]] virtual std::size_t size() const = 0;
};

// The directory of one server process. A random join is one lookup: every joinable room
// is listed under each key a request may match it by (each subset of its lobby-listed
// properties, with its size and with any size), oldest first.
class LocalRoomDirectory final : public RoomDirectory {
public:
    bool add(Room& room) override;
    void remove(Room& room) override;
    [[nodiscard]] Room* find(std::string_view app, std::string_view name) const override;
    [[nodiscard]] Room* findRandom(std::string_view app, const PropertyMap& expected,
                                   std::int32_t expectedMaxMembers) const override;
    void changed(Room& room) override;
    [[nodiscard]] std::size_t size() const override { return mCount; }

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
