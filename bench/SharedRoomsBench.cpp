// Prints what the rooms shared through Redis cost, against a real redis-server it starts:
// the time to match into a room while 10,000 rooms wait (round trip from a node, and
// Redis's own time per script call), the first match after a node holding the oldest
// rooms died, and Redis's own CPU while three nodes run a join storm (as Redis counts it,
// and as the kernel does in /proc/PID/stat).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ServerOptions.h"
#include "redis/IoLoop.h"
#include "redis/RedisClient.h"
#include "redis/RedisTimers.h"
#include "redis/SharedRooms.h"
#include "server/RedisServer.h"

namespace {

using namespace kaz::server;
using Clock = std::chrono::steady_clock;

// Upper limit in seconds on each wait for Redis. A wait that runs out simply returns, so the code
// after it has to look at what arrived.
constexpr double kWait = 60.0;

// One simulated server node. SharedRooms is built on the client it shares this struct with, so the
// client is declared first and destroyed last. Both sit behind pointers, so their addresses stay
// the same when a Node moves into a vector.
struct Node {
    std::unique_ptr<RedisClient> client;
    std::unique_ptr<SharedRooms> rooms;
};

// Declaration order matters: the timers are built from the loop's io, and members are destroyed in
// reverse. Nodes made here use the loop and the timers, so they must be gone before the Bench is;
// each scenario keeps its nodes as locals for that.
struct Bench {
    kaz::test::RedisServer server;
    IoLoop loop;
    SteadyRedisTimers timers{loop.io()};

    // Starts a node and runs the loop until it has registered, so that a scenario does not begin
    // with nodes still connecting. The expiry is in seconds; only the node meant to die gets a
    // short one.
    Node node(const std::string& id, double expiry = 3.0) {
        RedisSettings settings;
        settings.port = server.port();
        Node n;
        n.client = std::make_unique<RedisClient>(loop.io(), timers, settings);
        SharedRoomsSettings s;
        s.nodeId = id;
        s.nodeAddress = "ws://127.0.0.1:7000";
        s.heartbeatExpiry = expiry;
        n.rooms = std::make_unique<SharedRooms>(*n.client, s);
        n.client->start();
        n.rooms->start();
        loop.runUntil([&] { return n.rooms->registered(); }, kWait);
        return n;
    }

    // Turns the asynchronous command into a blocking one by running the loop until the callback
    // has stored the reply. The loop also serves the nodes meanwhile. With no reply in time the
    // caller gets a failure reply.
    RedisReply call(RedisClient& client, const std::vector<std::string>& args) {
        std::optional<RedisReply> reply;
        client.command(args, [&](const RedisReply& r) { reply = r; });
        loop.runUntil([&] { return reply.has_value(); }, kWait);
        return reply.value_or(RedisReply::failure("no reply"));
    }

    // The redis-server's process, as it gives it.
    int redisPid(RedisClient& client) {
        const std::string info = call(client, {"INFO", "server"}).text;
        const auto at = info.find("process_id:");
        // The label is 11 characters long, so for "process_id:4321" the number is read from just
        // after the colon, and stoi stops at the line's end. A reply without the label gives 0.
        return at == std::string::npos ? 0 : std::stoi(info.substr(at + 11));
    }

    // Redis's own CPU seconds (user and system) so far, as it counts them.
    double cpu(RedisClient& client) {
        const std::string info = call(client, {"INFO", "cpu"}).text;
        // The colon is part of the search so that used_cpu_sys does not match
        // used_cpu_sys_children. The value starts one character past the name, and a field that is
        // absent counts as 0.
        auto field = [&](const std::string& name) {
            const auto at = info.find(name + ":");
            return at == std::string::npos ? 0.0 : std::stod(info.substr(at + name.size() + 1));
        };
        return field("used_cpu_user") + field("used_cpu_sys");
    }

    // Publishes `count` rooms of `size` round the nodes, all in flight at once.
    void publishRooms(std::vector<Node>& nodes, int count, std::int32_t size,
                      const std::string& prefix) {
        int answered = 0;
        for (int i = 0; i < count; ++i) {
            SharedRoomInfo info;
            info.app = "1.0";
            info.name = prefix + std::to_string(i);
            info.maxMembers = size;
            // Even rooms are red and odd ones blue, so a claim that expects mode=blue can use half
            // of them.
            info.lobbyProperties = {{"mode", std::string(i % 2 == 0 ? "red" : "blue")}};
            nodes[static_cast<std::size_t>(i) % nodes.size()].rooms->publish(
                info, [&](SharedRooms::Published, const std::string&) { ++answered; });
        }
        // Each answer counts, whatever its outcome. The callbacks write to a local of this call,
        // which is why it waits here for all of them.
        loop.runUntil([&] { return answered == count; }, kWait);
    }

    // Claims from each node in turn, all in flight at once; answers how many got a seat.
    int storm(std::vector<Node>& nodes, int claims) {
        // Every answer ends the wait sooner, but only a Claimed one adds to the seats, so the two
        // counts differ when rooms run out.
        int answered = 0;
        int seated = 0;
        for (int i = 0; i < claims; ++i) {
            nodes[static_cast<std::size_t>(i) % nodes.size()].rooms->claimRandom(
                "1.0", {}, 4, [&](const SharedRooms::ClaimResult& r) {
                    ++answered;
                    seated += r.status == SharedRooms::ClaimStatus::Claimed ? 1 : 0;
                });
        }
        loop.runUntil([&] { return answered == claims; }, kWait);
        return seated;
    }

    static double usecPerCall(const std::string& stats, const std::string& command) {
        // Finds the command's own line first and searches on from there, since each line of
        // commandstats has a usec_per_call. For
        // "cmdstat_evalsha:calls=2,usec=60,usec_per_call=30.00" it skips the 14 characters of the
        // label and reads 30.
        const auto at = stats.find("cmdstat_" + command + ":");
        const auto per = stats.find("usec_per_call=", at);
        return at == std::string::npos ? 0.0 : std::stod(stats.substr(per + 14));
    }
};

// Times single claims, one at a time, against a standing stock of rooms. The two request kinds
// take 4,000 seats in all and none is given back, so the stock must be larger: 10 rooms of 1,000
// hold 10,000 seats, 5,000 of them blue, which is enough even if the first 2,000 claims all took
// blue ones.
void matchWhileRoomsWait(Bench& bench, int waiting, std::int32_t size) {
    std::vector<Node> nodes;
    for (const char* id : {"a", "b", "c"}) {
        nodes.push_back(bench.node(id));
    }
    const int kRooms = waiting;
    const auto publishStart = Clock::now();
    bench.publishRooms(nodes, kRooms, size, "waiting");
    const double publishSeconds =
        std::chrono::duration<double>(Clock::now() - publishStart).count();
    // The time per room is the total divided by the count, not a round trip: 10,000 rooms in 0.5 s
    // print as 50 us each, though each one waited longer for its answer.
    std::printf("published %d rooms of %d from 3 nodes in %.3f s (%.1f us each, pipelined)\n",
                kRooms, size, publishSeconds, publishSeconds * 1e6 / kRooms);

    // Clears the command statistics after the set-up, so that the scripts run to register and
    // publish do not weigh on the time per call printed at the end.
    bench.call(*nodes[0].client, {"CONFIG", "RESETSTAT"});
    struct Request {
        const char* what;
        PropertyMap expected;
    };
    const std::vector<Request> requests = {
        {"any room", {}},
        {"mode=blue", {{"mode", std::string("blue")}}},
    };
    for (const Request& request : requests) {
        constexpr int kClaims = 2000;  // one at a time, far fewer than the seats waiting
        std::vector<double> micros;
        micros.reserve(kClaims);
        for (int i = 0; i < kClaims; ++i) {
            std::optional<SharedRooms::ClaimResult> result;
            const auto start = Clock::now();
            // All claims come from the second node, while the rooms are spread over three, so a
            // claim can land on a room another node published.
            nodes[1].rooms->claimRandom("1.0", request.expected, size,
                                        [&](const SharedRooms::ClaimResult& r) { result = r; });
            bench.loop.runUntil([&] { return result.has_value(); }, kWait);
            micros.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            // An empty result means the wait ran out. Redis is emptied before leaving, because the
            // next scenario uses the same server.
            if (!result || result->status != SharedRooms::ClaimStatus::Claimed) {
                std::printf("claim %d failed\n", i);
                bench.call(*nodes[0].client, {"FLUSHALL"});
                return;
            }
        }
        // Sorted so that percentiles are plain indexes: of 2,000 values p50 is at index 1000, p99
        // at 1980, and the last is the maximum.
        std::sort(micros.begin(), micros.end());
        double sum = 0;
        for (const double m : micros) {
            sum += m;
        }
        std::printf(
            "match into a room with %d rooms waiting (%s): round trip mean %.1f us, "
            "p50 %.1f us, p99 %.1f us, max %.1f us over %d claims\n",
            kRooms, request.what, sum / kClaims, micros[kClaims / 2], micros[kClaims * 99 / 100],
            micros.back(), kClaims);
    }
    // The statistics were reset once, before both request kinds, so this figure is an average over
    // the two.
    const std::string stats = bench.call(*nodes[0].client, {"INFO", "commandstats"}).text;
    std::printf("  Redis's own time per script call: %.2f us\n",
                Bench::usecPerCall(stats, "evalsha"));
    bench.call(*nodes[0].client, {"FLUSHALL"});
}

void matchAfterANodeDied(Bench& bench) {
    std::vector<Node> dying;
    // An expiry of 0.3 s instead of 3 s lets this node count as dead soon after it goes. It
    // publishes first, which makes its rooms the oldest.
    dying.push_back(bench.node("dying", 0.3));
    bench.publishRooms(dying, 1000, 4, "old");
    std::vector<Node> living;
    living.push_back(bench.node("living"));
    bench.publishRooms(living, 1000, 4, "new");
    // Only its keys stay behind; the other node's heartbeat is kept from sweeping them,
    // so that the match meets all 1,000 of them.
    dying.clear();
    // Longer than the dying node's 0.3 s expiry, so its registration has time to lapse before the
    // claim.
    bench.loop.runFor(0.5);
    std::optional<SharedRooms::ClaimResult> result;
    const auto start = Clock::now();
    living[0].rooms->claimRandom("1.0", {}, 4,
                                 [&](const SharedRooms::ClaimResult& r) { result = r; });
    bench.loop.runUntil([&] { return result.has_value(); }, kWait);
    std::printf(
        "first match after a node holding the 1,000 oldest rooms died: %.1f ms "
        "(%s; its rooms cleaned on the way)\n",
        std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
        result && result->status == SharedRooms::ClaimStatus::Claimed ? "matched" : "NOT matched");
    bench.call(*living[0].client, {"FLUSHALL"});
}

void joinStorm(Bench& bench, int claims) {
    std::vector<Node> nodes;
    for (const char* id : {"a", "b", "c"}) {
        nodes.push_back(bench.node(id));
    }
    const int rooms = claims / 4;
    bench.publishRooms(nodes, rooms, 4, "storm");
    const int pid = bench.redisPid(*nodes[0].client);
    const double before = bench.cpu(*nodes[0].client);
    const double procBefore = kaz::tools::processCpuSeconds(pid);
    const auto start = Clock::now();
    const int seated = bench.storm(nodes, claims);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double used = bench.cpu(*nodes[0].client) - before;
    // The kernel's count too, for the same span (ticks of 10 ms: coarse on short storms).
    const double procUsed = kaz::tools::processCpuSeconds(pid) - procBefore;
    std::printf(
        "join storm: %d claims from 3 nodes into %d rooms of 4: %d seated in %.3f s; "
        "Redis CPU %.3f s (%.1f us per claim, %.0f%% of one core); /proc/%d/stat: %.2f s\n",
        claims, rooms, seated, wall, used, used * 1e6 / claims, 100.0 * used / wall, pid, procUsed);
    bench.call(*nodes[0].client, {"FLUSHALL"});
}

}  // namespace

int main() {
    // A machine without redis-server ends with success, as there is nothing to measure; a server
    // that fails to start is an error.
    if (kaz::test::RedisServer::program().empty()) {
        std::printf("redis-server is not installed: nothing to measure\n");
        return 0;
    }
    Bench bench;
    if (!bench.server.start()) {
        std::printf("redis-server did not start\n");
        return 1;
    }
    // The same 10,000 seats are first held in few large rooms, then the count of rooms grows a
    // thousandfold, which shows what the number of waiting rooms costs.
    matchWhileRoomsWait(bench, 10, 1000);
    matchWhileRoomsWait(bench, 10000, 4);
    matchAfterANodeDied(bench);
    joinStorm(bench, 300);
    joinStorm(bench, 3000);
    joinStorm(bench, 10000);
    joinStorm(bench, 30000);
    return 0;
}
