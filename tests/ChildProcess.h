// A child process whose standard output the test reads whole: a program of the build run
// with its arguments (a tool, as an operator runs it), or a piece of the test run in a
// forked child. Either way the test gets the child's exit status and everything it wrote;
// tools end with a line of key=value figures, which lastLineFigures reads.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace kaz::testing {

struct ChildOutput {
    int status = -1;  // the exit status; -1 when it could not start or a signal ended it
    std::string out;  // its standard output
};

namespace detail {

// Reads the child's pipe to its end, then waits for the child.
inline ChildOutput collect(pid_t child, int readFd) {
    ChildOutput result;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(readFd, buffer, sizeof buffer)) > 0) {
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(readFd);
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    return result;
}

}  // namespace detail

// Starts `program` with `args`, its descriptor `fd` (its standard output or error) on a
// pipe whose reading end it gives; -1 when it could not start. The rest of the child's
// output stays the test's own.
inline int spawnReading(const std::string& program, std::vector<std::string> args, int fd,
                        pid_t& child) {
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], fd);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return -1;
    }
    return fds[0];
}

// Runs `program` with `args` to its end, its standard output on a pipe.
inline ChildOutput runProgram(const std::string& program, std::vector<std::string> args) {
    pid_t child = 0;
    const int out = spawnReading(program, std::move(args), STDOUT_FILENO, child);
    if (out < 0) {
        return {};
    }
    return detail::collect(child, out);
}

// Forks; the child runs `work` and writes what it answers on the pipe, then exits with 0
// (with a status of `work`'s choosing when it calls _exit itself, as a failed set-up does).
inline ChildOutput runInChild(const std::function<std::string()>& work) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (child == 0) {
        close(fds[0]);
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
    return detail::collect(child, fds[0]);
}

// The key=value pairs of the last line of `out` that is not empty.
inline std::map<std::string, std::string> lastLineFigures(const std::string& out) {
    std::istringstream lines(out);
    std::string line;
    std::string last;
    while (std::getline(lines, line)) {
        if (!line.empty()) {
            last = line;
        }
    }
    std::map<std::string, std::string> figures;
    std::istringstream words(last);
    std::string word;
    while (words >> word) {
        const auto eq = word.find('=');
        if (eq != std::string::npos) {
            figures[word.substr(0, eq)] = word.substr(eq + 1);
        }
    }
    return figures;
}

}  // namespace kaz::testing
