// Where the rooms are found: by name, and for random matchmaking the oldest open, visible,
// not full room whose lobby-listed properties match. Behind an interface so that a
// directory shared by several nodes can replace the local one.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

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

// The directory of one server process.
class LocalRoomDirectory final : public RoomDirectory {
public:
    bool add(Room& room) override;
    void remove(Room& room) override;
    [[nodiscard]] Room* find(std::string_view app, std::string_view name) const override;
    [[nodiscard]] Room* findRandom(std::string_view app, const PropertyMap& expected,
                                   std::int32_t expectedMaxMembers) const override;
    void changed(Room& room) override;
    [[nodiscard]] std::size_t size() const override { return mCount; }

private:
    struct AppRooms {
        std::map<std::string, Room*, std::less<>> byName;
        std::map<std::uint64_t, Room*> joinable;  // by creation order
    };
    std::unordered_map<std::string, AppRooms> mApps;
    std::size_t mCount = 0;
};

}  // namespace kaz::server
