// kaz-load's failure lines on their way from the workers to the log: each worker sends the
// table's failures and the first session note of each kind over its pipe, and the merge of
// all workers keeps every one of them, the table's findings first.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameWorker.h"

namespace kaz::load {
namespace {

// What one worker of many sends: a few session notes of its own, and (for one of them) a
// room whose devices parted.
std::string workerText(int worker, bool desync) {
    GameResult result;
    result.clients = 200;
    result.desyncs = desync ? 1 : 0;
    if (desync) {
        result.failures.push_back(
            {"desync", "room r" + std::to_string(worker) +
                           ", turn 7: device 3 differs from device 1 in the draw pile"});
    }
    for (const char* kind : {"dropped_call", "main_time_out", "time_out"}) {
        result.failures.push_back({kind, "device 2: " + std::string(kind) + " line\nof worker " +
                                             std::to_string(worker)});
    }
    return result.encode();
}

TEST(LoadFailureNotes, ALateWorkersDesyncIsKeptOnItsOwnLineWhateverTheOthersNoted) {
    constexpr int kWorkers = 40;
    GameResult total;
    for (int w = 0; w < kWorkers; ++w) {
        total.merge(GameResult::decode(workerText(w, w == 37)));
    }
    EXPECT_EQ(total.desyncs, 1U);
    ASSERT_FALSE(total.failures.empty());
    // The desync comes first, whole, with its kind.
    EXPECT_EQ(total.failures.front().kind, "desync");
    EXPECT_EQ(total.failures.front().line,
              "room r37, turn 7: device 3 differs from device 1 in the draw pile");
    // And every worker's first note of each kind is there too, on one line each.
    for (const char* kind : {"dropped_call", "main_time_out", "time_out"}) {
        const auto count = std::count_if(total.failures.begin(), total.failures.end(),
                                         [&](const GameFailure& f) { return f.kind == kind; });
        EXPECT_EQ(count, kWorkers) << kind;
    }
    const GameFailure& last = total.failures.back();
    EXPECT_EQ(last.line, "device 2: time_out line of worker 39");
}

TEST(LoadFailureNotes, AWorkerThatDiedBeforeItsFiguresCountsAsFailed) {
    GameResult total;
    total.merge(GameResult::decode(workerText(0, false)));
    total.merge(GameResult::decode("F desync room r1, turn 2: device 1 differs from device 0\n"));
    EXPECT_EQ(total.failedWorkers, 1U);
    EXPECT_EQ(total.failures.front().kind, "desync") << "its lines still come through";
}

}  // namespace
}  // namespace kaz::load
