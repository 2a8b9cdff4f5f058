#include "redis/SharedRoomDirectory.h"

#include <utility>

namespace kaz::server {

namespace {

RoomLookup answer(RoomLookup::Kind kind, Room* room = nullptr) {
    RoomLookup lookup;
    lookup.kind = kind;
    lookup.room = room;
    return lookup;
}

}  // namespace

SharedRoomDirectory::SharedRoomDirectory(SharedRooms& shared) : mShared(shared) {
    // When Redis lost the rooms, they are published again with the seats taken now.
    mShared.membersNow = [this](const std::string& roomId) -> std::int32_t {
        const auto found = mById.find(roomId);
        if (found == mById.end()) {
            return 0;
        }
        // The at() relies on mById and mIds being filled and emptied together. A room with 3
        // members and 1 seat on its way reports 4.
        const auto& published = mIds.at(found->second);
        return static_cast<std::int32_t>(found->second->members.size()) + published.seating;
    };
    mShared.onReconnected = [this] { resync(); };
}

// Both hooks capture this directory, and the shared object is only referenced here, so they are
// emptied before the members they read go away.
SharedRoomDirectory::~SharedRoomDirectory() {
    mShared.membersNow = {};
    mShared.onReconnected = {};
}

Room* SharedRoomDirectory::roomOf(const std::string& roomId) const {
    const auto found = mById.find(roomId);
    return found == mById.end() ? nullptr : found->second;
}

void SharedRoomDirectory::create(Room& room, AddHandler done) {
    if (mLocal.find(room.app, room.name) != nullptr) {
        done(Added::NameTaken);
        return;
    }
    SharedRoomInfo info;
    info.app = room.app;
    info.name = room.name;
    info.maxMembers = room.maxMembers;
    info.members = 1;  // its creator's seat, taken as soon as it is published
    info.open = room.open;
    info.visible = room.visible;
    info.lobbyProperties = room.lobbyProperties;
    const std::uint64_t attempt = mNextPublish++;
    mPublishing.insert_or_assign(&room, attempt);
    mShared.publish(
        info, [this, alive = std::weak_ptr<bool>(mAlive), made = &room, attempt,
               done = std::move(done)](SharedRooms::Published result, const std::string& roomId) {
            if (alive.expired()) {
                return;
            }
            const auto waiting = mPublishing.find(made);
            if (waiting == mPublishing.end() || waiting->second != attempt) {
                // Removed while Redis answered: nothing of it stays there either.
                if (result == SharedRooms::Published::Added) {
                    mShared.remove(roomId);
                }
                return;
            }
            mPublishing.erase(waiting);
            switch (result) {
                case SharedRooms::Published::Added:
                    if (!mLocal.add(*made)) {
                        mShared.remove(roomId);
                        done(Added::NameTaken);
                        return;
                    }
                    mIds.insert_or_assign(made, Published{roomId, 0});
                    mById.insert_or_assign(roomId, made);
                    done(Added::Yes);
                    return;
                case SharedRooms::Published::NameTaken:
                    done(Added::NameTaken);
                    return;
                case SharedRooms::Published::Refused:
                case SharedRooms::Published::Unavailable:
                    done(Added::Unavailable);
                    return;
            }
        });
}

void SharedRoomDirectory::remove(Room& room) {
    // Dropping the pending entry is what makes a later publication answer withdraw the room
    // instead of adding it.
    mPublishing.erase(&room);
    const auto found = mIds.find(&room);
    if (found != mIds.end()) {
        mShared.remove(found->second.id);
        // The id belongs to the mIds entry, so that entry has to be erased last.
        mById.erase(found->second.id);
        mIds.erase(found);
    }
    mLocal.remove(room);
}

void SharedRoomDirectory::update(Room& room, const Published& published) {
    mShared.update(published.id, room.open, room.visible,
                   static_cast<std::int32_t>(room.members.size()) + published.seating);
}

void SharedRoomDirectory::resync() {
    for (const auto& [id, room] : mById) {
        update(*room, mIds.at(room));
    }
}

void SharedRoomDirectory::changed(Room& room) {
    mLocal.changed(room);
    const auto found = mIds.find(&room);
    // A room whose publication is still unanswered has no id yet, so nothing is sent for it.
    if (found != mIds.end()) {
        update(room, found->second);
    }
}

void SharedRoomDirectory::lookupRandom(std::string_view app, const PropertyMap& expected,
                                       std::int32_t expectedMaxMembers, LookupHandler done) {
    mShared.claimRandom(app, expected, expectedMaxMembers,
                        [this, alive = std::weak_ptr<bool>(mAlive),
                         done = std::move(done)](const SharedRooms::ClaimResult& result) {
                            if (!alive.expired()) {
                                claimed(result, done);
                            }
                        });
}

void SharedRoomDirectory::lookupNamed(std::string_view app, std::string_view name,
                                      LookupHandler done) {
    mShared.claimNamed(app, name,
                       [this, alive = std::weak_ptr<bool>(mAlive),
                        done = std::move(done)](const SharedRooms::ClaimResult& result) {
                           if (!alive.expired()) {
                               claimed(result, done);
                           }
                       });
}

void SharedRoomDirectory::claimed(const SharedRooms::ClaimResult& result,
                                  const LookupHandler& done) {
    switch (result.status) {
        case SharedRooms::ClaimStatus::Unavailable:
            done(answer(RoomLookup::Kind::Unavailable));
            return;
        case SharedRooms::ClaimStatus::NoMatch:
            done(answer(RoomLookup::Kind::NoMatch));
            return;
        case SharedRooms::ClaimStatus::Claimed:
            break;
    }
    const RoomClaim& claim = result.claim;
    // A seat in one of this node's own rooms needs no trip by the client; the token is honoured
    // right away.
    if (claim.node == mShared.nodeId()) {
        seat(claim.roomId, claim.token, done);
        return;
    }
    if (claim.nodeAddress.empty() || claim.token.empty()) {
        // A node that gave no address cannot be reached: its seat goes back.
        release(claim.roomId, claim.token);
        done(answer(RoomLookup::Kind::NoMatch));
        return;
    }
    ++mCounts.sentElsewhere;
    RoomLookup elsewhere = answer(RoomLookup::Kind::Elsewhere);
    elsewhere.address = claim.nodeAddress;
    elsewhere.name = claim.name;
    elsewhere.claimToken = claim.token;
    done(elsewhere);
}

void SharedRoomDirectory::lookupClaimed(std::string_view app, std::string_view name,
                                        std::string_view claimToken, LookupHandler done) {
    Room* room = mLocal.find(app, name);
    const auto published = room != nullptr ? mIds.find(room) : mIds.end();
    if (published == mIds.end()) {
        // No such room here: whatever the claim held runs out by itself in Redis.
        done(answer(RoomLookup::Kind::NoMatch));
        return;
    }
    const std::string token(claimToken);
    // The room may have closed or filled since the claim was made, so its state here is checked
    // before Redis is asked to honour the token.
    if (!room->open || room->full()) {
        release(published->second.id, token);
        done(answer(RoomLookup::Kind::NoMatch));
        return;
    }
    seat(published->second.id, token, std::move(done));
}

void SharedRoomDirectory::seat(const std::string& roomId, const std::string& token,
                               LookupHandler done) {
    Room* room = roomOf(roomId);
    if (room == nullptr) {
        // The room went between the claim and its answer.
        release(roomId, token);
        done(answer(RoomLookup::Kind::NoMatch));
        return;
    }
    ++mIds.at(room).seating;
    mShared.honour(
        roomId, token,
        [this, alive = std::weak_ptr<bool>(mAlive), roomId, token,
         done = std::move(done)](bool seated) {
            if (alive.expired()) {
                return;
            }
            Room* now = roomOf(roomId);
            if (now == nullptr) {
                done(answer(RoomLookup::Kind::NoMatch));
                return;
            }
            Published& published = mIds.at(now);
            --published.seating;
            if (!seated) {
                release(roomId, token);
                update(*now, published);
                done(answer(RoomLookup::Kind::NoMatch));
                return;
            }
            ++mCounts.seatedHere;
            const std::size_t before = now->members.size();
            done(answer(RoomLookup::Kind::Here, now));
            // The seat was not taken after all (its client went meanwhile): Redis counts again.
            const auto after = mIds.find(now);
            if (roomOf(roomId) == now && after != mIds.end() && now->members.size() == before) {
                update(*now, after->second);
            }
        });
}

void SharedRoomDirectory::release(const std::string& roomId, const std::string& token) {
    ++mCounts.released;
    mShared.release(roomId, token);
}

}  // namespace kaz::server
