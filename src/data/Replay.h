// A replay of one finished round: where it started (the seed of the device's table and the
// round's card order), the seating (who sat where, people or computers, by name only:
// nothing of a login or a server travels in it), every call of the round in order with its
// arguments and its sender, and a check of the table (a hash of its digest) every few
// turns, so that a playback can tell where it parted from the round.
//
// The file is binary: "KAZR", the format's version byte, the body (numbers as unsigned
// LEB128, signed ones zig-zagged, strings and lists by their length first) and a CRC-32 of
// everything before it. A file that is damaged, cut short, of another version or longer
// than its body is refused with the reason. Version 2 adds the match at the body's end;
// a version 1 file (without it) is still read, as a single round.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kaz {

struct ReplaySeat {
    std::int32_t actor = 0;  // the seat's participant number in the round
    bool person = false;     // a person (here or on another device) or a computer
    std::string name;

    bool operator==(const ReplaySeat&) const = default;
};

// One argument of a call: a number, a text or a list of numbers (a member travels as its
// participant number).
using ReplayValue = std::variant<std::int32_t, std::string, std::vector<std::int32_t>>;

struct ReplayCall {
    std::uint8_t message = 0;  // the message's number
    std::int32_t sender = 0;   // who sent it (0: a step the device ran on itself)
    std::vector<ReplayValue> args;

    bool operator==(const ReplayCall&) const = default;
};

// The table's digest hash once this many calls had been made.
struct ReplayCheck {
    std::uint32_t calls = 0;
    std::uint32_t digest = 0;

    bool operator==(const ReplayCheck&) const = default;
};

enum class ReplayMode : std::uint8_t { Computers = 0, Random = 1, Friends = 2 };

struct Replay {
    static constexpr std::uint8_t VERSION = 2;
    static constexpr std::uint8_t OLDEST_VERSION = 1;  // the oldest this game reads

    std::int64_t startedAt = 0;  // seconds since 1970 (UTC)
    ReplayMode mode = ReplayMode::Computers;
    std::uint64_t seed = 0;
    std::vector<std::int32_t> cardOrder;
    std::vector<ReplaySeat> seats;
    std::int32_t ownActor = 0;              // the recording device's own player
    std::vector<std::int32_t> finishOrder;  // actor numbers, winner first; empty: none known
    std::vector<ReplayCall> calls;
    std::vector<ReplayCheck> checks;
    // The match the round was a part of, as it stood when the round began (its stored
    // form, table/Match.h); empty: a single round.
    std::vector<std::int32_t> match;

    bool operator==(const Replay&) const = default;

    // The winner's name; empty when none is known.
    [[nodiscard]] std::string winnerName() const;
};

[[nodiscard]] std::vector<std::uint8_t> encodeReplay(const Replay& replay);

struct ReplayRead {
    std::optional<Replay> replay;
    std::string error;  // why the bytes were refused
};
[[nodiscard]] ReplayRead decodeReplay(const std::vector<std::uint8_t>& bytes);
[[nodiscard]] ReplayRead readReplayFile(const std::filesystem::path& file);

// Writes the replay into `folder` (made when missing) as a new file, atomically (a
// temporary file, synced, then renamed), and removes the oldest files beyond `keep`. The
// file's path, or none with the reason in `error`.
std::optional<std::filesystem::path> storeReplay(const std::filesystem::path& folder,
                                                 const Replay& replay, std::size_t keep,
                                                 std::string& error);
// The replay files of a folder, oldest first.
[[nodiscard]] std::vector<std::filesystem::path> replayFiles(const std::filesystem::path& folder);

[[nodiscard]] std::uint32_t crc32(const std::uint8_t* data, std::size_t size);

}  // namespace kaz
