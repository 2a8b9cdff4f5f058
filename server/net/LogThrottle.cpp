#include "net/LogThrottle.h"

#include <cmath>

namespace kaz::server {

bool LogThrottle::admit(const std::string& kind, double now, LogLevel level) {
    const auto found = mKinds.find(kind);
    if (found == mKinds.end() || now >= found->second.since + mInterval) {
        if (found != mKinds.end() && found->second.held > 0) {
            // An interval with a count still unwritten: let `due` write it first.
            ++found->second.held;
            return false;
        }
        mKinds[kind] = Kind{now, 0, level};
        return true;
    }
    ++found->second.held;
    return false;
}

std::vector<std::string> LogThrottle::due(double now) {
    std::vector<std::string> lines;
    for (Count& count : dueCounts(now)) {
        lines.push_back(std::move(count.line));
    }
    return lines;
}

std::vector<LogThrottle::Count> LogThrottle::dueCounts(double now) {
    std::vector<Count> lines;
    for (auto it = mKinds.begin(); it != mKinds.end();) {
        Kind& kind = it->second;
        // The same sum as nextDue's, so that a moment it gives is due here too.
        if (now < kind.since + mInterval) {
            ++it;
            continue;
        }
        if (kind.held == 0) {
            it = mKinds.erase(it);
            continue;
        }
        lines.push_back(
            Count{kind.level, std::string(it->first)
                                  .append(" (")
                                  .append(std::to_string(kind.held))
                                  .append(" more in ")
                                  .append(std::to_string(static_cast<long>(std::lround(mInterval))))
                                  .append(" s)")});
        kind = Kind{now, 0, kind.level};
        ++it;
    }
    return lines;
}

std::optional<double> LogThrottle::nextDue() const {
    std::optional<double> next;
    for (const auto& [text, kind] : mKinds) {
        if (kind.held > 0 && (!next || kind.since + mInterval < *next)) {
            next = kind.since + mInterval;
        }
    }
    return next;
}

}  // namespace kaz::server
