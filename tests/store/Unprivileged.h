// Runs a piece of a test in a child process that folder permissions hold back: as the user
// "nobody" when the tests run as root (root reads any folder whatever its mode), else as
// the user itself. The child's answer comes back as one text; none when the child died or
// ran past its time (an alarm ends it, so a hang fails the test instead of stalling it).
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace kaz::testing {

inline std::optional<std::string> inUnprivilegedChild(const std::function<std::string()>& work,
                                                      unsigned seconds = 20) {
    int fds[2];
    if (pipe(fds) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(fds[0]);
        constexpr uid_t kNobody = 65534;
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(3);
        }
        alarm(seconds);
        const std::string answer = work();
        const char* at = answer.data();
        std::size_t left = answer.size();
        while (left > 0) {
            const ssize_t n = write(fds[1], at, left);
            if (n <= 0) {
                _exit(4);
            }
            at += n;
            left -= static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string answer;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return answer;
}

}  // namespace kaz::testing
