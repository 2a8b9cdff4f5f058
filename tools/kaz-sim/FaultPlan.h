// The faults of a soak over a networked table: at random moments one device of a room in
// play has its network cut, stalled or blackholed for a few seconds, or is killed and
// started again; and now and then a master is killed in the middle of its deal.
//
// Every moment and length is in game seconds on the table's own clock (`NetTable::elapsed`)
// and every choice comes from the seed, so in lockstep a seed makes the same faults at the
// same moments of the same rounds every time: a failure found by a soak replays.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace kaz {

class NetTable;

struct FaultPlanSettings {
    std::uint64_t seed = 1;
    double meanGap = 20.0;  // game seconds between two faults, on average
    // The share of faults that stall every device's gate at once, as a server that answers
    // nobody for a while does (one on a busy core): past the clients' silence limit every
    // member of a room, the master with them, drops and takes its place back at once.
    double serverStallShare = 0.0;
};

class FaultPlan {
public:
    FaultPlan(NetTable& table, FaultPlanSettings settings);

    // Ends the faults that are over and makes the ones that are due; call after each step.
    void step();
    // Every fault ends now: networks come back and killed devices start again.
    void clearAll();

    [[nodiscard]] std::uint64_t made() const { return mMade; }
    // Told of every fault as it is made: the device and what (as `history` gives it).
    std::function<void(int device, const std::string& what)> onFault;
    // The faults that hit a device, oldest first: what, when (game seconds from the
    // start) and for how long; for the lines that report a failure.
    [[nodiscard]] std::string history(int device) const;

private:
    struct End {
        int device;
        double at;
        bool restart;
    };

    double uniform(double low, double high);
    double gap();
    void note(int device, const char* what, double now, double lasts);
    // A device seated in a room with a game on, and no fault of its own under way.
    int pickPlaying();
    void killAMasterMidDeal(double now);
    void stallEveryone(double now);

    NetTable& mTable;
    FaultPlanSettings mSettings;
    std::mt19937_64 mRandom;
    double mNextAt = 0.0;
    std::vector<End> mEnds;
    std::set<int> mBusy;
    // The devices whose master's deal is under way (looked at when it began).
    std::set<int> mDealing;
    std::uint64_t mMade = 0;
    std::map<int, std::vector<std::string>> mHistory;  // by device
};

}  // namespace kaz
