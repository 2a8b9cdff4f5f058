#include "relay/AddressBook.h"

namespace kaz::server {

namespace {

// A minute refills every budget; an idle address is kept that long.
constexpr double kForgetAfter = 60.0;

}  // namespace

AddressRecord* AddressBook::attach(std::string_view address, double now) {
    sweep(now);
    auto found = mRecords.find(std::string(address));
    if (found == mRecords.end()) {
        found = mRecords.emplace(std::string(address), AddressRecord(mLimits)).first;
    } else if (found->second.connections == 0) {
        --mIdle;
    }
    AddressRecord& record = found->second;
    if (mLimits.maxConnectionsPerAddress > 0 &&
        record.connections >= mLimits.maxConnectionsPerAddress) {
        return nullptr;  // the cap is at least 1, so the record has connections
    }
    ++record.connections;
    return &record;
}

void AddressBook::detach(AddressRecord& record, double now) {
    if (--record.connections == 0) {
        record.idleSince = now;
        ++mIdle;
    }
}

void AddressBook::setLimits(const Limits& limits) {
    mLimits = limits;
    for (auto& [address, record] : mRecords) {
        record.failedNamed.reset(limits.failedJoinsPerMinutePerAddress, 60.0);
        record.creates.reset(limits.createsPerMinutePerAddress, 60.0);
    }
}

void AddressBook::sweep(double now) {
    // Once in a while, and only when idle records are a good share, so that the cost
    // stays small per connection.
    if (now - mLastSweep < kForgetAfter || mIdle * 2 < mRecords.size()) {
        return;
    }
    mLastSweep = now;
    std::erase_if(mRecords, [&](const auto& entry) {
        const AddressRecord& r = entry.second;
        const bool forget = r.connections == 0 && now - r.idleSince >= kForgetAfter;
        if (forget) {
            --mIdle;
        }
        return forget;
    });
}

}  // namespace kaz::server
