// What the relay keeps per client address, over all of that address's connections: how
// many are open and the budgets of failed named-room requests and of creates, so that
// reconnecting gives a guesser nothing back. An address is forgotten once it has no
// connection and its budgets have filled up again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "relay/Limits.h"
#include "relay/RateLimiter.h"

namespace kaz::server {

struct AddressRecord {
    int connections = 0;
    RateLimiter failedNamed;
    RateLimiter creates;
    double idleSince = 0;

    explicit AddressRecord(const Limits& limits)
        : failedNamed(limits.failedJoinsPerMinutePerAddress, 60.0),
          creates(limits.createsPerMinutePerAddress, 60.0) {}
};

class AddressBook {
public:
    explicit AddressBook(const Limits& limits) : mLimits(limits) {}

    // The record of a new connection from `address`; none when the address already has
    // its most connections.
    AddressRecord* attach(std::string_view address, double now);
    void detach(AddressRecord& record, double now);
    // New limits from now on, for the addresses known too.
    void setLimits(const Limits& limits);
    [[nodiscard]] std::size_t size() const { return mRecords.size(); }

private:
    void sweep(double now);

    Limits mLimits;
    std::unordered_map<std::string, AddressRecord> mRecords;
    std::size_t mIdle = 0;
    double mLastSweep = 0;
};

}  // namespace kaz::server
