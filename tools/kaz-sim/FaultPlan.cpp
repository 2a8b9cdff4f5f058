#include "FaultPlan.h"

#include <algorithm>
#include <cstdio>

#include "NetTable.h"
#include "session/PhotonManager.h"
#include "table/GameScene.h"

namespace kaz {

FaultPlan::FaultPlan(NetTable& table, FaultPlanSettings settings)
    : mTable(table), mSettings(settings), mRandom(settings.seed * 7717U + 3U) {
    mNextAt = mTable.elapsed() + gap();
}

std::string FaultPlan::history(int device) const {
    const auto found = mHistory.find(device);
    if (found == mHistory.end()) {
        return "none";
    }
    std::string out;
    for (const std::string& entry : found->second) {
        out.append(out.empty() ? "" : ", ").append(entry);
    }
    return out;
}

void FaultPlan::step() {
    const double now = mTable.elapsed();
    for (auto it = mEnds.begin(); it != mEnds.end();) {
        if (now >= it->at) {
            if (it->restart) {
                mTable.restart(it->device);
            } else {
                mTable.proxy()->setFault(mTable.device(it->device).gate, FaultProxy::Fault::None);
            }
            mBusy.erase(it->device);
            it = mEnds.erase(it);
            // What the end set going (a reset, held frames let through) is through before
            // anything else happens: the server's news of it never races the next fault.
            mTable.settle();
        } else {
            ++it;
        }
    }
    killAMasterMidDeal(now);
    if (now < mNextAt) {
        return;
    }
    mNextAt = now + gap();
    const int device = pickPlaying();
    if (device < 0) {
        return;
    }
    if (mSettings.serverStallShare > 0.0 && uniform(0.0, 1.0) < mSettings.serverStallShare) {
        stallEveryone(now);
        return;
    }
    const double roll = uniform(0.0, 1.0);
    ++mMade;
    mBusy.insert(device);
    if (roll < 0.2) {
        mTable.drop(device);
        mTable.settle();
        const double back = uniform(1.0, 4.0);
        note(device, "kill", now, back);
        mEnds.push_back({device, now + back, true});
        return;
    }
    const FaultProxy::Fault fault = roll < 0.6    ? FaultProxy::Fault::Cut
                                    : roll < 0.85 ? FaultProxy::Fault::Stall
                                                  : FaultProxy::Fault::Blackhole;
    const double lasts =
        fault == FaultProxy::Fault::Blackhole ? uniform(3.0, 9.0) : uniform(0.5, 6.0);
    mTable.proxy()->setFault(mTable.device(device).gate, fault);
    mTable.settle();
    note(device,
         fault == FaultProxy::Fault::Cut     ? "cut"
         : fault == FaultProxy::Fault::Stall ? "stall"
                                             : "blackhole",
         now, lasts);
    mEnds.push_back({device, now + lasts, false});
}

void FaultPlan::stallEveryone(double now) {
    ++mMade;
    const double lasts = uniform(0.5, 9.0);
    for (int i = 0; i < mTable.deviceCount(); ++i) {
        if (!mTable.alive(i) || mBusy.contains(i)) {
            continue;
        }
        mBusy.insert(i);
        mTable.proxy()->setFault(mTable.device(i).gate, FaultProxy::Fault::Stall);
        note(i, "server stall", now, lasts);
        mEnds.push_back({i, now + lasts, false});
    }
    mTable.settle();
}

// Leaves mNextAt as it is, so a later step can start new faults.
void FaultPlan::clearAll() {
    for (const End& end : mEnds) {
        if (end.restart) {
            mTable.restart(end.device);
        } else {
            mTable.proxy()->setFault(mTable.device(end.device).gate, FaultProxy::Fault::None);
        }
    }
    mEnds.clear();
    mBusy.clear();
}

double FaultPlan::uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(mRandom);
}

double FaultPlan::gap() {
    // The distribution takes a rate, the inverse of the mean: a meanGap of 20 gives 0.05.
    return std::exponential_distribution<double>(1.0 / mSettings.meanGap)(mRandom);
}

void FaultPlan::note(int device, const char* what, double now, double lasts) {
    std::vector<std::string>& entries = mHistory[device];
    constexpr std::size_t kKept = 6;
    if (entries.size() >= kKept) {
        entries.erase(entries.begin());
    }
    char line[96];
    std::snprintf(line, sizeof line, "%s at %.1f s for %.1f s", what, now, lasts);
    entries.emplace_back(line);
    if (onFault) {
        onFault(device, entries.back());
    }
}

int FaultPlan::pickPlaying() {
    std::vector<int> playing;
    for (int i = 0; i < mTable.deviceCount(); ++i) {
        NetTable::Device& device = mTable.device(i);
        if (mTable.alive(i) && !mBusy.contains(i) && device.client != nullptr &&
            device.client->inRoom() && device.table() != nullptr &&
            device.table()->mPhotonMgr != nullptr && device.table()->mPhotonMgr->mGameStarted) {
            playing.push_back(i);
        }
    }
    if (playing.empty()) {
        return -1;
    }
    return playing[std::uniform_int_distribution<std::size_t>(0, playing.size() - 1)(mRandom)];
}

void FaultPlan::killAMasterMidDeal(double now) {
    for (int i = 0; i < mTable.deviceCount(); ++i) {
        NetTable::Device& device = mTable.device(i);
        const bool dealing = mTable.alive(i) && !mBusy.contains(i) && device.client != nullptr &&
                             device.client->inRoom() && device.client->isMasterClient() &&
                             device.dealing();
        // Each deal is looked at once, as it begins (a deal's table is told by the step it
        // begins in, never by where its objects happen to lie in memory).
        const bool begins = dealing && !mDealing.contains(i);
        if (dealing) {
            mDealing.insert(i);
        } else {
            mDealing.erase(i);
        }
        if (begins && uniform(0.0, 1.0) < 0.03) {
            ++mMade;
            mBusy.insert(i);
            mTable.drop(i);
            mTable.settle();
            const double back = uniform(1.0, 4.0);
            note(i, "master kill mid-deal", now, back);
            mEnds.push_back({i, now + back, true});
        }
    }
}

}  // namespace kaz
