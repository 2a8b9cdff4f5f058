// Runs a piece of a test in a child process that folder permissions hold back: as the user
// "nobody" when the tests run as root (root reads any folder whatever its mode), else as
// the user itself. The child's answer comes back as one text; none when the child died or
// ran past its time (an alarm ends it, so a hang fails the test instead of stalling it).
#pragma once

#include <grp.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "ChildProcess.h"

namespace kaz::testing {

inline std::optional<std::string> inUnprivilegedChild(const std::function<std::string()>& work,
                                                      unsigned seconds = 20) {
    const ChildOutput child = runInChild([&]() -> std::string {
        constexpr uid_t kNobody = 65534;
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(3);
        }
        alarm(seconds);
        return work();
    });
    if (child.status != 0) {
        return std::nullopt;
    }
    return child.out;
}

}  // namespace kaz::testing
