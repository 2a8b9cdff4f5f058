// One process's share of `kaz-load --game`: headless game devices (the real table and
// session, a bot at seat 0 playing through a person's inputs) on one networked table at
// a speed, matching into random rooms of K and playing round after round until the time
// is up. The devices greet the server with a version of the process's own, so the server
// matches them only with each other and every room's digests are compared in-process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LoadWorker.h"

namespace kaz::load {

struct GamePlan {
    std::string url;
    int clients = 0;
    int roomSize = 4;
    double seconds = 10.0;  // real seconds of play
    double speed = 10.0;    // game seconds per real second
    std::uint64_t seed = 1;
    std::string tag;           // makes this process's matchmaking its own
    std::uint64_t rounds = 0;  // stop once this many rounds are played (0: play for `seconds`)
    // Faults: every device reaches the server through a fault proxy, and at random moments
    // (one every `faultGap` real seconds on average) one is cut, stalled, blackholed, or
    // killed and started again; a master is killed now and then mid-deal.
    bool faults = false;
    double faultGap = 2.0;
    // The devices' calls carry delivery numbers, by which lost and repeated calls are
    // counted (off: the game's own wire, for its bytes, and no such count).
    bool deliveryNumbers = true;
};

// One line on what went wrong, and its kind: "desync", "stuck" or "table" for what the table
// found (rooms that parted, rooms where no turn began, a referee's finding), or the kind of
// a session's note ("dropped_call", "main_time_out", ...).
struct GameFailure {
    std::string kind;
    std::string line;
};

struct GameResult {
    std::uint64_t clients = 0;
    std::uint64_t rooms = 0;   // rooms in which a networked turn began
    std::uint64_t rounds = 0;  // rounds that ended in them
    std::uint64_t turns = 0;   // turns every device of a room started
    std::uint64_t desyncs = 0;
    std::uint64_t stuck = 0;
    std::uint64_t droppedCalls = 0;
    std::uint64_t fallbacks = 0;  // tables that gave up the network for computer players
    std::uint64_t failedWorkers = 0;
    std::uint64_t resumed = 0;        // places taken back after a dropped connection
    std::uint64_t left = 0;           // seats that left a started game
    std::uint64_t lostCalls = 0;      // calls a device stayed for and never heard
    std::uint64_t repeatedCalls = 0;  // calls a device heard twice
    std::uint64_t callsSent = 0;
    std::uint64_t faultsMade = 0;  // cuts, stalls, blackholes and kills
    // The workers' processor time while they played, and the real time they played for
    // (summed over workers), and the largest share of its core any one worker took: a
    // worker near its whole core makes its own loop part of the latency.
    std::uint64_t cpuMs = 0;
    std::uint64_t playMs = 0;
    std::uint64_t busiestPermille = 0;
    LatencyBuckets latency;  // turn latency
    // For the log: each worker's table failures (the first few) and the first note of
    // each kind; the merge of all workers keeps every one of them, table failures first.
    std::vector<GameFailure> failures;

    void merge(const GameResult& other);
    // One line of text, and back (for the pipe from a worker process); failures travel
    // on lines of their own before it.
    [[nodiscard]] std::string encode() const;
    static GameResult decode(const std::string& text);
};

GameResult runGame(const GamePlan& plan);

}  // namespace kaz::load
