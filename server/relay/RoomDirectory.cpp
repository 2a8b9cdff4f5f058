#include "relay/RoomDirectory.h"

namespace kaz::server {

bool LocalRoomDirectory::add(Room& room) {
    AppRooms& rooms = mApps[room.app];
    if (!rooms.byName.emplace(room.name, &room).second) {
        return false;
    }
    ++mCount;
    if (room.joinable()) {
        rooms.joinable.emplace(room.sequence, &room);
    }
    return true;
}

void LocalRoomDirectory::remove(Room& room) {
    const auto app = mApps.find(room.app);
    if (app == mApps.end()) {
        return;
    }
    const auto named = app->second.byName.find(room.name);
    if (named == app->second.byName.end() || named->second != &room) {
        return;
    }
    app->second.byName.erase(named);
    app->second.joinable.erase(room.sequence);
    --mCount;
    if (app->second.byName.empty()) {
        mApps.erase(app);
    }
}

Room* LocalRoomDirectory::find(std::string_view app, std::string_view name) const {
    const auto rooms = mApps.find(std::string(app));
    if (rooms == mApps.end()) {
        return nullptr;
    }
    const auto named = rooms->second.byName.find(name);
    return named == rooms->second.byName.end() ? nullptr : named->second;
}

Room* LocalRoomDirectory::findRandom(std::string_view app, const PropertyMap& expected,
                                     std::int32_t expectedMaxMembers) const {
    const auto rooms = mApps.find(std::string(app));
    if (rooms == mApps.end()) {
        return nullptr;
    }
    for (const auto& [sequence, room] : rooms->second.joinable) {
        if (expectedMaxMembers != 0 && room->maxMembers != expectedMaxMembers) {
            continue;
        }
        bool matches = true;
        for (const auto& [key, value] : expected) {
            const auto listed = room->lobbyProperties.find(key);
            if (listed == room->lobbyProperties.end() || listed->second != value) {
                matches = false;
                break;
            }
        }
        if (matches) {
            return room;
        }
    }
    return nullptr;
}

void LocalRoomDirectory::changed(Room& room) {
    const auto app = mApps.find(room.app);
    if (app == mApps.end() || !app->second.byName.contains(room.name)) {
        return;
    }
    if (room.joinable()) {
        app->second.joinable.emplace(room.sequence, &room);
    } else {
        app->second.joinable.erase(room.sequence);
    }
}

}  // namespace kaz::server
