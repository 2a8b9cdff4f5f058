// Log lines of one kind at most once per interval: the first is written at once, the
// rest of the interval's are counted and the count is written when it ends. Under an
// attack the log grows by a line per kind and interval, not by a line per event.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/LogRecord.h"

namespace kaz::server {

class LogThrottle {
public:
    explicit LogThrottle(double interval) : mInterval(interval) {}

    // True when a line of this kind may be written at `now`; otherwise it is counted. The
    // count's line has the level of the kind's lines.
    bool admit(const std::string& kind, double now, LogLevel level = LogLevel::info);
    struct Count {
        LogLevel level;
        std::string line;
    };
    // The counts of the intervals over at `now`, one line each: "KIND (N more in S s)".
    std::vector<Count> dueCounts(double now);
    std::vector<std::string> due(double now);
    // When the next count is due; none when nothing is counted.
    [[nodiscard]] std::optional<double> nextDue() const;

private:
    struct Kind {
        double since = 0;  // when the interval began
        std::uint64_t held = 0;
        LogLevel level = LogLevel::info;
    };
    double mInterval;
    std::map<std::string, Kind> mKinds;
};

}  // namespace kaz::server
