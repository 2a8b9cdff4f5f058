// The room directory of a node that shares its rooms with other nodes through Redis.
//
// A new room is published (its name unique across every node); a random or named join
// takes a seat atomically in Redis, wherever the room lives. A seat in one of this node's
// rooms is turned into a member's here at once; a seat in another node's room is answered
// as Elsewhere, for the client to take there with the claim's token. A client that comes
// with a token is seated when its claim holds (or, its claim run out, a seat is still
// free), and the claim is given back when it cannot be. The seats Redis counts for a room
// are its members and the seats being turned into members, so that no claim overfills it.
//
// Without Redis the rooms held go on as before; new matchmaking and new rooms answer
// Unavailable until Redis is back, and the rooms are published again when Redis has lost
// them.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "redis/SharedRooms.h"
#include "relay/RoomDirectory.h"

namespace kaz::server {

class SharedRoomDirectory final : public RoomDirectory {
public:
    explicit SharedRoomDirectory(SharedRooms& shared);
    ~SharedRoomDirectory() override;

    void create(Room& room, AddHandler done) override;
    void remove(Room& room) override;
    void lookupRandom(std::string_view app, const PropertyMap& expected,
                      std::int32_t expectedMaxMembers, LookupHandler done) override;
    void lookupNamed(std::string_view app, std::string_view name, LookupHandler done) override;
    void lookupClaimed(std::string_view app, std::string_view name, std::string_view claimToken,
                       LookupHandler done) override;
    [[nodiscard]] Room* held(std::string_view app, std::string_view name) const override {
        return mLocal.find(app, name);
    }
    void changed(Room& room) override;
    [[nodiscard]] std::size_t size() const override { return mIds.size(); }

    // Sends every room's state again (Redis answers again after an outage in which their
    // changes were lost); done by itself on every reconnection.
    void resync();

    // Figures since start: claims answered here, sent elsewhere, given back.
    struct Counts {
        std::uint64_t seatedHere = 0;
        std::uint64_t sentElsewhere = 0;
        std::uint64_t released = 0;
    };
    [[nodiscard]] Counts counts() const { return mCounts; }

private:
    struct Published {
        std::string id;
        std::int32_t seating = 0;  // honours on their way
    };
    void claimed(const SharedRooms::ClaimResult& result, const LookupHandler& done);
    // Turns the claim into a member's seat in this node's room.
    void seat(const std::string& roomId, const std::string& token, LookupHandler done);
    void release(const std::string& roomId, const std::string& token);
    void update(Room& room, const Published& published);
    [[nodiscard]] Room* roomOf(const std::string& roomId) const;

    SharedRooms& mShared;
    LocalRoomDirectory mLocal;  // this node's rooms, for names and resumes
    std::unordered_map<const Room*, Published> mIds;
    std::unordered_map<std::string, Room*> mById;
    // Rooms waiting for their publication, each with the number of its attempt (an answer
    // for a room removed meanwhile finds no entry, or another number).
    std::unordered_map<const Room*, std::uint64_t> mPublishing;
    std::uint64_t mNextPublish = 1;
    Counts mCounts;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

}  // namespace kaz::server
