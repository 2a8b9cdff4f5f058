#include "platform/os/Interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace kaz {

namespace {

// Owns the list getifaddrs hands out.
class InterfaceList {
public:
    InterfaceList() {
        if (getifaddrs(&mList) != 0) {
            mList = nullptr;
        }
    }
    InterfaceList(const InterfaceList&) = delete;
    InterfaceList& operator=(const InterfaceList&) = delete;
    ~InterfaceList() {
        if (mList != nullptr) {
            freeifaddrs(mList);
        }
    }
    [[nodiscard]] const ifaddrs* first() const { return mList; }

private:
    ifaddrs* mList = nullptr;
};

}  // namespace

bool hasNetworkInterface() {
    const InterfaceList list;
    for (const ifaddrs* entry = list.first(); entry != nullptr; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        if (entry->ifa_addr == nullptr || (flags & IFF_LOOPBACK) != 0U) {
            continue;
        }
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) {
            continue;  // a link-layer entry, not an address
        }
        if ((flags & IFF_UP) != 0U && (flags & IFF_RUNNING) != 0U) {
            return true;
        }
    }
    return false;
}

}  // namespace kaz
