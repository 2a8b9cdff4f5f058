// Real cuts of real connections, for a script that can drop a device's packets in the
// kernel: a room of headless devices plays at real time against a server, each device's
// connections leaving from an address of its own; at each cut of the plan a command is
// run to cut that device's address off (`COMMAND on ADDRESS`), and after the cut's length
// to let it through again (`COMMAND off ADDRESS`). For each cut it reports how long the
// others took to know the seat was away, how long the device itself took, whether the
// seat came back, and whether the digests stayed equal.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kaz {

struct NetCutPlan {
    std::string url;
    int seats = 3;
    std::vector<std::string> addresses;  // by device
    std::string command;                 // run as COMMAND on|off ADDRESS
    struct Cut {
        int device = 0;
        double seconds = 5.0;
    };
    std::vector<Cut> cuts;
    std::uint64_t seed = 1;
};

// Runs the plan; one line per cut to `out`, then a summary line. False when a cut
// found a desync or a seat that neither came back nor left.
bool runNetCuts(const NetCutPlan& plan, const std::function<void(std::string_view)>& out);

}  // namespace kaz
