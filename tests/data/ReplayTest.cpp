#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "data/Replay.h"

namespace kaz {
namespace {

Replay sampleReplay() {
    Replay replay;
    replay.startedAt = 1'798'000'000;
    replay.mode = ReplayMode::Friends;
    replay.seed = 0x1234'5678'9abcULL;
    for (std::int32_t i = 0; i < 54; ++i) {
        replay.cardOrder.push_back((i * 17) % 54);
    }
    replay.seats = {{1, true, "Ann"}, {2, false, "Cody"}, {3, true, "Bo"}};
    replay.ownActor = 1;
    replay.finishOrder = {3, 1, 2};
    replay.calls = {{4, 0, {1}},
                    {5, 1, {1, 2, 7, 0, 7}},
                    {18, 3, {std::string("Bo"), std::string("hi there"), 3}},
                    {16, -1, {std::vector<std::int32_t>{3, 1, 2}}}};
    replay.checks = {{1, 0xdeadbeefU}, {4, 7U}};
    replay.match = {500, 2, 1, 120, 1, 2, 0, 1, 3, 45, 0};
    return replay;
}

TEST(Replay, RoundTripsEveryField) {
    const Replay replay = sampleReplay();
    const ReplayRead read = decodeReplay(encodeReplay(replay));
    ASSERT_TRUE(read.replay) << read.error;
    EXPECT_EQ(*read.replay, replay);
    EXPECT_EQ(read.replay->winnerName(), "Bo");
}

// Every damage is refused with its reason, never read as another round.
TEST(Replay, RefusesDamagedFiles) {
    const std::vector<std::uint8_t> good = encodeReplay(sampleReplay());
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"empty", [](auto& b) { b.clear(); }, "not a replay file"},
        {"another magic", [](auto& b) { b[0] = 'X'; }, "not a replay file"},
        {"another version", [](auto& b) { b[4] = 9; }, "format version 9"},
        {"version 0", [](auto& b) { b[4] = 0; }, "format version 0"},
        {"a flipped bit", [](auto& b) { b[20] ^= 0x10U; }, "checksum"},
        {"cut short", [](auto& b) { b.resize(b.size() / 2); }, "checksum"},
        {"a byte more", [](auto& b) { b.push_back(0); }, "checksum"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        const ReplayRead read = decodeReplay(bytes);
        EXPECT_FALSE(read.replay) << c.what;
        EXPECT_NE(read.error.find(c.reason), std::string::npos) << c.what << ": " << read.error;
    }
}

// A file of the first version, which kept no match, reads as a single round.
TEST(Replay, ReadsTheFirstVersionWithoutAMatch) {
    Replay replay = sampleReplay();
    replay.match.clear();
    std::vector<std::uint8_t> bytes = encodeReplay(replay);
    // The first version's body is this one's without the match at its end (an empty list:
    // one byte), under its own version number and checksum.
    bytes.resize(bytes.size() - 4 - 1);
    bytes[4] = 1;
    const std::uint32_t crc = crc32(bytes.data(), bytes.size());
    for (unsigned shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(crc >> shift));
    }
    const ReplayRead read = decodeReplay(bytes);
    ASSERT_TRUE(read.replay) << read.error;
    EXPECT_EQ(*read.replay, replay);
}

// A body that passes the checksum (written by a faulty writer) is still read safely.
TEST(Replay, RefusesABodyThatLiesAboutItsLengths) {
    std::vector<std::uint8_t> bytes = {'K',  'A',  'Z',  'R', Replay::VERSION, 0, 0, 0,
                                       0xff, 0xff, 0xff, 0x0f};  // a card order of 2^28 numbers
    const std::uint32_t crc = crc32(bytes.data(), bytes.size());
    for (unsigned shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(crc >> shift));
    }
    const ReplayRead read = decodeReplay(bytes);
    EXPECT_FALSE(read.replay);
    EXPECT_NE(read.error.find("card order"), std::string::npos) << read.error;
}

TEST(Replay, StoresAtomicallyAndKeepsTheNewest) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("kaz-replays-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    Replay replay = sampleReplay();
    std::string error;
    for (std::int64_t i = 0; i < 7; ++i) {
        replay.startedAt = i;
        ASSERT_TRUE(storeReplay(folder, replay, 5, error)) << error;
    }
    const auto files = replayFiles(folder);
    ASSERT_EQ(files.size(), 5U);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++entries;
    }
    EXPECT_EQ(entries, 5U);  // no temporary left behind
    for (std::size_t i = 0; i < files.size(); ++i) {
        const ReplayRead read = readReplayFile(files[i]);
        ASSERT_TRUE(read.replay) << read.error;
        EXPECT_EQ(read.replay->startedAt, static_cast<std::int64_t>(i + 2));  // oldest out
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kaz
