// Random matchmaking through the local directory's index: which room a request finds
// (the oldest joinable room whose lobby-listed properties include what it expects, of its
// size or of any), and that rooms leave and re-enter the index as they fill and open.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "relay/RoomDirectory.h"

namespace kaz::server {
namespace {

// Registers rooms in a local directory, asks it for a random match and checks which room comes
// back. The fixture owns the rooms, so a test that alters one directly has to call changed()
// before the next search for the index to follow. The table covers the matching rules on rooms
// left as added; the later tests alter rooms between searches.
struct WaitingRoom {
    std::string name;
    std::int32_t maxMembers;
    PropertyMap lobby;
    bool open = true;
};

struct MatchCase {
    const char* name;
    std::vector<WaitingRoom> rooms;  // in creation order
    PropertyMap expected;
    std::int32_t size;
    const char* found;  // empty: none
};

void PrintTo(const MatchCase& c, std::ostream* out) {
    *out << c.name;
}

class Matchmaking : public ::testing::TestWithParam<MatchCase> {
protected:
    // The returned reference stays valid as more rooms are added: the vector may move its
    // pointers, but the rooms stay where they are on the heap.
    Room& add(const WaitingRoom& waiting) {
        auto room = std::make_unique<Room>();
        room->app = "v2.3";
        room->name = waiting.name;
        // Taken before the push, so the numbers run 1, 2, 3 in creation order, and the lowest is
        // the oldest.
        room->sequence = mRooms.size() + 1;
        room->maxMembers = waiting.maxMembers;
        room->open = waiting.open;
        room->lobbyProperties = waiting.lobby;
        room->customProperties = waiting.lobby;
        EXPECT_TRUE(directory.add(*room));
        mRooms.push_back(std::move(room));
        return *mRooms.back();
    }
    // Members are destroyed in reverse order, mRooms before directory, so the rooms are taken out
    // here while they still exist.
    ~Matchmaking() override {
        for (const auto& room : mRooms) {
            directory.remove(*room);
        }
    }

    LocalRoomDirectory directory;
    std::vector<std::unique_ptr<Room>> mRooms;
};

TEST_P(Matchmaking, ARandomJoinFindsTheOldestMatchingRoom) {
    for (const WaitingRoom& waiting : GetParam().rooms) {
        add(waiting);
    }
    const Room* found = directory.findRandom("v2.3", GetParam().expected, GetParam().size);
    // No match is turned into an empty name, which is how the table writes it.
    EXPECT_EQ(found == nullptr ? std::string() : found->name, GetParam().found);
}

const PropertyMap kThree = {{"KAZ", 3}};
const PropertyMap kFour = {{"KAZ", 4}};
const PropertyMap kThreeGrouped = {{"KAZ", 3}, {"group", std::string("a")}};

// Most cases differ from a match in one point only: in "other value" the size 3 fits and just KAZ,
// 4 against 3, rules the room out. A size of 0 asks for any, so "any size" finds the older r4
// although it seats 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, Matchmaking,
    ::testing::Values(
        MatchCase{"by property and size", {{"r4", 4, kFour}, {"r3", 3, kThree}}, kThree, 3, "r3"},
        MatchCase{"oldest first", {{"a", 3, kThree}, {"b", 3, kThree}}, kThree, 3, "a"},
        MatchCase{"any size", {{"r4", 4, kThree}, {"r3", 3, kThree}}, kThree, 0, "r4"},
        MatchCase{"other size", {{"r4", 4, kThree}}, kThree, 3, ""},
        MatchCase{"other value", {{"r4", 3, kFour}}, kThree, 3, ""},
        MatchCase{
            "a value of another kind", {{"r", 3, {{"KAZ", std::string("3")}}}}, kThree, 3, ""},
        MatchCase{"a subset of the listed ones", {{"g", 3, kThreeGrouped}}, kThree, 3, "g"},
        MatchCase{"more than listed", {{"r3", 3, kThree}}, kThreeGrouped, 3, ""},
        MatchCase{"nothing expected", {{"x", 2, kFour}, {"y", 3, kThree}}, {}, 0, "x"},
        MatchCase{"closed rooms are skipped",
                  {{"shut", 3, kThree, false}, {"open", 3, kThree}},
                  kThree,
                  3,
                  "open"}),
    [](const ::testing::TestParamInfo<MatchCase>& caseInfo) {
        // GoogleTest takes only letters, digits and underscores here, so "oldest first" becomes
        // "oldest_first"; the results must stay unique.
        std::string name = caseInfo.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(Matchmaking, RoomsLeaveAndReenterTheIndexAsTheyChange) {
    Room& first = add({"first", 2, kThree});
    Room& second = add({"second", 2, kThree});
    EXPECT_EQ(directory.findRandom("v2.3", kThree, 2), &first);
    first.members.resize(2);  // full
    directory.changed(first);
    EXPECT_EQ(directory.findRandom("v2.3", kThree, 2), &second);
    second.visible = false;
    directory.changed(second);
    // Asked for any size, so only the full first room and the hidden second one explain the empty
    // result.
    EXPECT_EQ(directory.findRandom("v2.3", kThree, 0), nullptr);
    first.members.resize(1);
    directory.changed(first);
    directory.changed(first);  // twice is harmless
    EXPECT_EQ(directory.findRandom("v2.3", kThree, 2), &first);
    // The fixture's destructor removes this room again, so remove() has to accept one already
    // taken out.
    directory.remove(first);
    EXPECT_EQ(directory.findRandom("v2.3", kThree, 2), nullptr);
    EXPECT_EQ(directory.findRandom("v2.5", kThree, 2), nullptr) << "other versions never meet";
    first.members.clear();
    second.members.clear();
}

TEST_F(Matchmaking, ThousandsOfFullRoomsLeaveTheOneFreeRoomFound) {
    for (int i = 0; i < 5000; ++i) {
        Room& room = add({"full" + std::to_string(i), 4, kFour});
        room.members.resize(4);
        directory.changed(room);
    }
    // Added last, so every full room is older and would be found first if it were still in the
    // index.
    Room& free = add({"free", 4, kFour});
    EXPECT_EQ(directory.findRandom("v2.3", kFour, 4), &free);
    // Full rooms leave the search but still count as registered: 5000 + 1.
    EXPECT_EQ(directory.size(), 5001U);
    for (const auto& room : mRooms) {
        room->members.clear();
    }
}

}  // namespace
}  // namespace kaz::server
