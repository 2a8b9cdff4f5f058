// One process's share of kaz-load: protocol clients on one loop that connect, match into
// rooms of K (one in K opens a room, the others ask for a random one until seated), then
// send timestamped calls to the others of their room at a steady rate, and count what
// arrives and how late. With several servers the rooms go round them, a whole room on one
// server, and the figures are kept per server.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace kaz::load {

// A sparse histogram of latencies in 10-microsecond buckets.
using LatencyBuckets = std::map<std::uint32_t, std::uint64_t>;
// The upper edge, in ms, of the bucket that holds the given fraction of the samples.
[[nodiscard]] double percentileMs(const LatencyBuckets& latency, double fraction);
// The histogram on a worker's line to the parent: " BUCKET:COUNT" for each bucket, and
// read back (added to what `latency` holds) from the rest of such a line.
void writeLatency(std::ostream& out, const LatencyBuckets& latency);
void readLatency(std::istream& in, LatencyBuckets& latency);

struct LoadPlan {
    std::vector<std::string> urls;  // one room on each in turn
    int firstServer = 0;            // the server of the first room
    int clients = 0;
    int roomSize = 4;
    double rate = 1.0;  // calls per second per client
    double seconds = 10.0;
    double matchTimeout = 60.0;
    bool canResume = false;  // the clients say they can resume (the server keeps more for them)
    std::string tag;         // makes this process's room names its own
    // Shared by all of a run's worker processes: set by the one whose share could not be
    // seated, and every worker ends its share once it is set (the run measured nothing).
    std::atomic<int>* runStopped = nullptr;
};

// The figures of the clients on one server, or of all of them.
struct LoadFigures {
    std::uint64_t clients = 0;
    std::uint64_t rooms = 0;
    std::uint64_t callsSent = 0;
    std::uint64_t callsDelivered = 0;
    std::uint64_t errors = 0;
    // Delivery latency: 10-microsecond buckets, sparse.
    LatencyBuckets latency;

    void merge(const LoadFigures& other);
    [[nodiscard]] double percentileMs(double fraction) const;
};

// The figures by server, in the order of LoadPlan::urls.
struct LoadResult {
    std::vector<LoadFigures> servers;

    void merge(const LoadResult& other);
    [[nodiscard]] LoadFigures total() const;
    // One line of text per server, and back (for the pipe from a worker process).
    [[nodiscard]] std::string encode() const;
    static LoadResult decode(const std::string& text);
};

LoadResult runLoad(const LoadPlan& plan);

}  // namespace kaz::load
