#include "services/Reachability.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/App.h"
#include "platform/os/Interfaces.h"

namespace kaz {

namespace {

constexpr const char* ROUTE_TABLE = "/proc/net/route";
constexpr unsigned ROUTE_UP = 0x1U;  // RTF_UP

}  // namespace

Reachability& Reachability::of(App& app) {
    return app.global<Reachability>();
}

bool Reachability::isReachable() const {
    return mProbe ? mProbe() : systemReachable();
}

// An unreadable table and one without a default route both lead to the interface check. The table
// lists IPv4 routes only, so a machine with just IPv6 is found there.
bool Reachability::systemReachable() {
    std::ifstream file(ROUTE_TABLE);
    if (file) {
        const std::string table((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        if (hasDefaultRoute(table)) {
            return true;
        }
    }
    return hasNonLoopbackInterface();
}

bool Reachability::hasDefaultRoute(std::string_view routeTable) {
    // Columns: Iface Destination Gateway Flags ...; the first line is the header. A
    // default route has the destination 00000000.
    std::istringstream lines{std::string(routeTable)};
    std::string line;
    bool header = true;
    while (std::getline(lines, line)) {
        if (header) {
            header = false;
            continue;
        }
        std::istringstream fields(line);
        std::string iface;
        std::string destination;
        std::string gateway;
        std::string flags;
        if (!(fields >> iface >> destination >> gateway >> flags)) {
            continue;
        }
        if (iface == "lo" || destination != "00000000") {
            continue;
        }
        // The flags column is hexadecimal text: "0003" reads as 3, and 3 & 1 is not zero, so the
        // route is up; "0002" would be passed over.
        unsigned value = 0;
        std::istringstream hex(flags);
        if (hex >> std::hex >> value && (value & ROUTE_UP) != 0) {
            return true;
        }
    }
    return false;
}

bool Reachability::hasNonLoopbackInterface() {
    return hasNetworkInterface();
}

}  // namespace kaz
