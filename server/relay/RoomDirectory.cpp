/*
 * Keeps an in-memory index of rooms per app, by name and by match key, and answers each lookup
 * through its callback before the call returns. A joinable room is filed under a text key for each
 * combination of its listed properties, so a random match builds one key from the request and
 * takes the oldest room in that bucket. Adding, removing and changing a room keep both indexes in
 * step, with a set of listed rooms making repeated listing or unlisting harmless. The room
 * pointers are not owned, so a room must be removed before it is destroyed.
 */
#include "relay/RoomDirectory.h"

#include <cstring>

namespace kaz::server {

namespace {

// Copies the raw bytes in the host's order, which is enough because these keys are built and
// compared within one process.
void appendNumber(std::string& out, std::uint32_t value) {
    char bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    out.append(bytes, sizeof bytes);
}

// One unambiguous text for a size and a set of properties: a room listed under it matches
// a request that expects exactly these.
void appendEntry(std::string& out, const std::string& key, const PropertyValue& value) {
    appendNumber(out, static_cast<std::uint32_t>(key.size()));
    out.append(key);
    // The type index keeps values of different types apart. For example, "map" with the integer 7
    // becomes 4 length bytes, 3 of text, 1 of type and 4 of value, 12 in all.
    out.push_back(static_cast<char>(value.index()));
    if (const auto* flag = std::get_if<bool>(&value)) {
        out.push_back(*flag ? '1' : '0');
    } else if (const auto* number = std::get_if<std::int32_t>(&value)) {
        appendNumber(out, static_cast<std::uint32_t>(*number));
    } else {
        const auto& text = std::get<std::string>(value);
        appendNumber(out, static_cast<std::uint32_t>(text.size()));
        out.append(text);
    }
}

std::string sizeKey(std::int32_t maxMembers) {
    std::string key;
    appendNumber(key, static_cast<std::uint32_t>(maxMembers));
    return key;
}

}  // namespace

std::vector<std::string> LocalRoomDirectory::matchKeys(const Room& room) {
    std::vector<const PropertyMap::value_type*> listed;
    for (const auto& entry : room.lobbyProperties) {
        if (listed.size() < static_cast<std::size_t>(kMaxLobbyProperties)) {
            listed.push_back(&entry);
        }
    }
    std::vector<std::string> keys;
    // Each bit of the mask picks one listed property. Two properties give 4 subsets, and with the
    // room's own size and size 0 that makes 8 keys; the cap of eight properties gives at most 512.
    const std::uint32_t subsets = 1U << listed.size();
    keys.reserve(subsets * 2);
    for (const std::int32_t size : {room.maxMembers, 0}) {
        for (std::uint32_t mask = 0; mask < subsets; ++mask) {
            std::string key = sizeKey(size);
            // Properties are appended in the map's sorted order, the same order a request's key
            // uses; otherwise equal sets would give different keys.
            for (std::size_t i = 0; i < listed.size(); ++i) {
                if ((mask & (1U << i)) != 0) {
                    appendEntry(key, listed[i]->first, listed[i]->second);
                }
            }
            keys.push_back(std::move(key));
        }
    }
    return keys;
}

void LocalRoomDirectory::list(AppRooms& rooms, Room& room) {
    if (!mListed.insert(&room).second) {
        return;
    }
    for (std::string& key : matchKeys(room)) {
        rooms.joinable[std::move(key)].emplace(room.sequence, &room);
    }
}

void LocalRoomDirectory::unlist(AppRooms& rooms, Room& room) {
    if (mListed.erase(&room) == 0) {
        return;
    }
    // The keys are computed again rather than stored, so the room's size, lobby properties and
    // sequence must still be what they were when it was listed.
    for (const std::string& key : matchKeys(room)) {
        const auto bucket = rooms.joinable.find(key);
        if (bucket != rooms.joinable.end()) {
            bucket->second.erase(room.sequence);
            if (bucket->second.empty()) {
                rooms.joinable.erase(bucket);
            }
        }
    }
}

bool LocalRoomDirectory::add(Room& room) {
    AppRooms& rooms = mApps[room.app];
    if (!rooms.byName.emplace(room.name, &room).second) {
        return false;
    }
    ++mCount;
    if (room.joinable()) {
        list(rooms, room);
    }
    return true;
}

void LocalRoomDirectory::remove(Room& room) {
    const auto app = mApps.find(room.app);
    if (app == mApps.end()) {
        return;
    }
    const auto named = app->second.byName.find(room.name);
    // The pointer check keeps a room whose name was refused from removing the room that holds the
    // name.
    if (named == app->second.byName.end() || named->second != &room) {
        return;
    }
    app->second.byName.erase(named);
    unlist(app->second, room);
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
    if (rooms == mApps.end() || expected.size() > static_cast<std::size_t>(kMaxLobbyProperties)) {
        return nullptr;
    }
    std::string key = sizeKey(expectedMaxMembers);
    for (const auto& [name, value] : expected) {
        appendEntry(key, name, value);
    }
    const auto bucket = rooms->second.joinable.find(key);
    if (bucket == rooms->second.joinable.end() || bucket->second.empty()) {
        return nullptr;
    }
    // Buckets are ordered by room sequence, so the first entry is the oldest room.
    return bucket->second.begin()->second;
}

void LocalRoomDirectory::changed(Room& room) {
    const auto app = mApps.find(room.app);
    if (app == mApps.end()) {
        return;
    }
    const auto named = app->second.byName.find(room.name);
    if (named == app->second.byName.end() || named->second != &room) {
        return;
    }
    if (room.joinable()) {
        list(app->second, room);
    } else {
        unlist(app->second, room);
    }
}

namespace {

RoomLookup here(Room* room) {
    RoomLookup lookup;
    lookup.kind = room != nullptr ? RoomLookup::Kind::Here : RoomLookup::Kind::NoMatch;
    lookup.room = room;
    return lookup;
}

}  // namespace

void LocalRoomDirectory::create(Room& room, AddHandler done) {
    done(add(room) ? Added::Yes : Added::NameTaken);
}

void LocalRoomDirectory::lookupRandom(std::string_view app, const PropertyMap& expected,
                                      std::int32_t expectedMaxMembers, LookupHandler done) {
    done(here(findRandom(app, expected, expectedMaxMembers)));
}

void LocalRoomDirectory::lookupNamed(std::string_view app, std::string_view name,
                                     LookupHandler done) {
    Room* room = find(app, name);
    // Visibility is not checked, so a hidden room can still be joined by name.
    done(here(room != nullptr && room->open && !room->full() ? room : nullptr));
}

void LocalRoomDirectory::lookupClaimed(std::string_view /*app*/, std::string_view /*name*/,
                                       std::string_view /*claimToken*/, LookupHandler done) {
    done(here(nullptr));
}

}  // namespace kaz::server
