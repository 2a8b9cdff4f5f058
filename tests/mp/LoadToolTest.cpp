// kaz-load as an operator runs it against a server that refuses part of the load: a room
// create refused (no room left, or the shared directory down) or a connection past the
// per-address cap ends the run at once, with the cause and a non-zero status, instead of
// waiting out the match time-out and the measured seconds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "MpFixture.h"

namespace kaz::test {
namespace {

struct LoadRun {
    int status = -1;  // -1: killed after the guard
    double seconds = 0;
    std::string err;
};

// Runs kaz-load with `args`, killing it after `guard` seconds.
LoadRun runLoad(const std::vector<std::string>& args, double guard) {
    LoadRun run;
    pid_t child = 0;
    const int err = testing::spawnReading(KAZ_LOAD_BINARY, args, STDERR_FILENO, child);
    if (err < 0) {
        ADD_FAILURE() << "kaz-load did not start";
        return run;
    }
    fcntl(err, F_SETFL, fcntl(err, F_GETFL) | O_NONBLOCK);
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const auto drain = [&] {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(err, buffer, sizeof buffer)) > 0) {
            run.err.append(buffer, static_cast<std::size_t>(n));
        }
    };
    int status = 0;
    bool exited = false;
    while (!exited && elapsed() < guard) {
        drain();
        exited = waitpid(child, &status, WNOHANG) == child;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!exited) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    } else if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    run.seconds = elapsed();
    drain();
    close(err);
    return run;
}

TEST(MpLoadTool, ARefusedCreateOrConnectionEndsTheRunWithItsCause) {
    struct Case {
        const char* name;
        server::ServerSettings settings;
        const char* cause;
        const char* advice;
    };
    server::ServerSettings fewRooms;
    fewRooms.limits.maxRooms = 1;
    server::ServerSettings capped;
    capped.limits.maxConnectionsPerAddress = 3;
    // A node whose Redis does not answer refuses every create.
    server::ServerSettings redisDown;
    redisDown.scale.redis = "redis://127.0.0.1:1";
    const std::vector<Case> cases = {
        {"no room left", fewRooms, "the room could not be created", "max_rooms"},
        {"per-address cap", capped, "too many connections from this address",
         "--max-connections-per-address 0"},
        {"redis down", redisDown, "the room could not be created", "Redis"},
    };
    for (Case c : cases) {
        // The match time-out is 60 s and the measured part 30: a run that waited for
        // either would outlast the guard.
        c.settings.limits.callsPerSecond = 1000;
        TestServer server(c.settings);
        const LoadRun run = runLoad(
            {"--server", server.url(), "--clients", "12", "--room-size", "4", "--seconds", "30"},
            20.0);
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
        EXPECT_LT(run.seconds, 10.0) << c.name;
        EXPECT_NE(run.err.find(std::string("kaz-load: stopping before the measured part: ")),
                  std::string::npos)
            << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.advice), std::string::npos) << c.name << ": " << run.err;
    }
}

// Game devices whose rooms are all refused fall back to computer players: such a run
// measured nothing, and says so.
TEST(MpLoadTool, GamesThatAllFallBackEndTheRunAsAFailure) {
    server::ServerSettings redisDown;
    redisDown.scale.redis = "redis://127.0.0.1:1";
    redisDown.limits.callsPerSecond = 1000;
    TestServer server(redisDown);
    const LoadRun run =
        runLoad({"--server", server.url(), "--game", "--clients", "4", "--room-size", "2",
                 "--rounds", "1", "--speed", "20", "--processes", "1"},
                60.0);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("kaz-load: no room played online"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kaz::test
