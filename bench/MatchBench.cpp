// kaz-bench-match: the time a client takes to match into a room while many rooms wait, as
// the game's own client sees it. Opens --waiting rooms of 4 (one member each, a room at a
// time round the --server nodes), then, one after the other, --probes clients of the
// game's kind (NetClient) connect to the nodes in turn, ask for a random room and leave
// again once seated; prints the time from the request to the seat, and from the connect
// to the seat. With nodes sharing their rooms through Redis a probe may be seated on
// another node than the one it asked (the client follows the redirect by itself); the
// line says how many were.
#include <time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "ServerOptions.h"
#include "WireVersion.h"
#include "kaz/kaz.pb.h"
#include "platform/mp/NetClient.h"
#include "platform/mp/WireLink.h"

namespace {

constexpr const char* kVersion = "kaz-bench-match";

double nowSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The members that hold the waiting rooms open: raw links on one loop (a NetClient has a
// loop, and so open files, of its own).
class WaitingRooms {
public:
    WaitingRooms(const std::vector<std::string>& urls, int rooms, std::string tag)
        : mUrls(urls), mTag(std::move(tag)), mHolders(static_cast<std::size_t>(rooms)) {}

    // Opens them a few hundred at a time; true once all are created.
    bool open(double timeout) {
        const double until = nowSeconds() + timeout;
        std::size_t started = 0;
        while (mCreated + mFailed < mHolders.size()) {
            while (started < mHolders.size() && started - mCreated - mFailed < 500) {
                start(started++);
            }
            mLoop.runFor(0.001);
            if (nowSeconds() > until) {
                break;
            }
        }
        return mCreated == mHolders.size();
    }
    void poll() { mLoop.poll(); }
    [[nodiscard]] std::size_t created() const { return mCreated; }
    // The node a room of this tool lives on, from its name; -1 for another's.
    [[nodiscard]] int nodeOf(const std::string& room) const {
        const std::string lead = "wait-" + mTag + "-";
        if (room.rfind(lead, 0) != 0) {
            return -1;
        }
        return static_cast<int>(std::stoul(room.substr(lead.size())) % mUrls.size());
    }

private:
    struct Holder {
        std::unique_ptr<kaz::WireLink> link;
        bool done = false;
    };

    void start(std::size_t index) {
        Holder& h = mHolders[index];
        h.link = std::make_unique<kaz::WireLink>(
            mLoop, kaz::WireLink::Handlers{
                       [this, index] {
                           kaz::wire::ClientMessage hello;
                           hello.mutable_hello()->set_game_version(kVersion);
                           hello.mutable_hello()->set_wire_version(kaz::wire::kWireVersion);
                           mHolders[index].link->send(hello.SerializeAsString());
                       },
                       [this, index](std::string_view frame) { onFrame(index, frame); },
                       [this, index](const std::string& cause, bool) { finish(index, cause); }});
        kaz::LinkSettings settings;
        settings.connectTimeout = 30;
        h.link->open(mUrls[index % mUrls.size()], settings);
    }

    void onFrame(std::size_t index, std::string_view frame) {
        kaz::wire::ServerMessage m;
        if (!m.ParseFromArray(frame.data(), static_cast<int>(frame.size()))) {
            return;
        }
        if (m.has_lobby_joined()) {
            kaz::wire::ClientMessage create;
            auto& c = *create.mutable_create_room();
            c.set_name("wait-" + mTag + "-" + std::to_string(index));
            c.set_max_members(4);
            c.set_is_open(true);
            c.set_is_visible(true);
            c.set_cleanup_cache_on_leave(true);
            (*c.mutable_custom_properties())["mode"].set_string_value(mTag);
            c.add_lobby_properties("mode");
            mHolders[index].link->send(create.SerializeAsString());
        } else if (m.has_room_joined() && !mHolders[index].done) {
            mHolders[index].done = true;
            ++mCreated;
        } else if (m.has_request_failed()) {
            finish(index, m.request_failed().cause());
        }
    }

    void finish(std::size_t index, const std::string& cause) {
        if (!mHolders[index].done) {
            mHolders[index].done = true;
            ++mFailed;
            if (mFailed <= 3) {
                std::fprintf(stderr, "kaz-bench-match: waiting room %zu: %s\n", index,
                             cause.c_str());
            }
        }
    }

    std::vector<std::string> mUrls;
    std::string mTag;
    kaz::IoLoop mLoop;
    std::vector<Holder> mHolders;
    std::size_t mCreated = 0;
    std::size_t mFailed = 0;
};

struct Probe {
    double connectMs = 0;
    double matchMs = 0;
    int node = -1;  // where it was seated
    bool seated = false;
};

Probe probe(WaitingRooms& rooms, const std::string& url, const std::string& tag) {
    kaz::NetClientSettings settings;
    settings.url = url;
    settings.connectTimeout = 10;
    kaz::NetClient client(settings);
    Probe result;
    bool lobby = false;
    bool joined = false;
    bool failed = false;
    client.onLobbyJoined.add([&] { lobby = true; });
    client.onRoomJoined.add([&] { joined = true; });
    client.onJoinRandomRoomFailed.add([&](const std::string&) { failed = true; });
    client.onConnectAttemptFailed.add([&](const std::string&) { failed = true; });
    client.onConnectionFailed.add([&](const std::string&) { failed = true; });
    const auto until = [&](const auto& done, double seconds) {
        const double end = nowSeconds() + seconds;
        while (!done() && !failed && nowSeconds() < end) {
            client.poll();
            rooms.poll();
        }
        return done();
    };
    const double start = nowSeconds();
    client.connect(kVersion);
    if (!until([&] { return lobby; }, 10)) {
        return result;
    }
    const double asked = nowSeconds();
    kaz::Properties expected;
    expected["mode"] = tag;
    client.joinRandomRoom(expected, 4);
    if (!until([&] { return joined; }, 10)) {
        return result;
    }
    const double seated = nowSeconds();
    result.seated = true;
    result.connectMs = (seated - start) * 1000;
    result.matchMs = (seated - asked) * 1000;
    result.node = rooms.nodeOf(client.roomName());
    client.leaveRoom();
    client.disconnect();
    until([] { return false; }, 0.002);
    return result;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(
                                                  fraction * static_cast<double>(values.size())))];
}

int run(int argc, char** argv) {
    CLI::App cli("kaz-bench-match: time to match into a room while many rooms wait",
                 "kaz-bench-match");
    std::vector<std::string> urls;
    int waiting = 10000;
    int probes = 200;
    int redisPid = 0;
    kaz::tools::addServerOption(cli, urls, "a node's URL; the rooms and probes go round them");
    cli.add_option("--waiting", waiting, "rooms of 4 waiting, one member each")
        ->check(CLI::Range(1, 19000));
    cli.add_option("--probes", probes, "clients that match, one after the other")
        ->check(CLI::Range(1, 100000));
    cli.add_option("--redis-pid", redisPid, "the redis-server's process, for its CPU time");
    CLI11_PARSE(cli, argc, argv);

    const std::string tag = std::to_string(getpid());
    WaitingRooms rooms(urls, waiting, tag);
    const double openStart = nowSeconds();
    if (!rooms.open(120)) {
        std::printf("waiting_rooms=%zu of %d: the nodes did not take them all\n", rooms.created(),
                    waiting);
        return 1;
    }
    std::printf("waiting_rooms=%d opened in %.2f s over %zu node(s)\n", waiting,
                nowSeconds() - openStart, urls.size());
    std::vector<double> match;
    std::vector<double> connect;
    int elsewhere = 0;
    int failed = 0;
    const double cpuBefore = kaz::tools::processCpuSeconds(redisPid);
    const double start = nowSeconds();
    for (int p = 0; p < probes; ++p) {
        const std::size_t asked = static_cast<std::size_t>(p) % urls.size();
        const Probe r = probe(rooms, urls[asked], tag);
        if (!r.seated) {
            ++failed;
            continue;
        }
        match.push_back(r.matchMs);
        connect.push_back(r.connectMs);
        elsewhere += r.node >= 0 && static_cast<std::size_t>(r.node) != asked ? 1 : 0;
    }
    const double wall = nowSeconds() - start;
    const double cpu = kaz::tools::processCpuSeconds(redisPid) - cpuBefore;
    double sum = 0;
    for (const double m : match) {
        sum += m;
    }
    std::printf(
        "probes=%d seated=%zu failed=%d seated_elsewhere=%d waiting_rooms=%d "
        "match_mean_ms=%.3f match_p50_ms=%.3f match_p99_ms=%.3f match_max_ms=%.3f "
        "connect_to_seat_p50_ms=%.3f connect_to_seat_p99_ms=%.3f redis_cpu_percent=%.1f\n",
        probes, match.size(), failed, elsewhere, waiting,
        match.empty() ? 0.0 : sum / static_cast<double>(match.size()), percentile(match, 0.5),
        percentile(match, 0.99), percentile(match, 1.0), percentile(connect, 0.5),
        percentile(connect, 0.99), redisPid > 0 ? 100.0 * cpu / wall : 0.0);
    return failed == 0 ? 0 : 1;
}

}  // namespace

// What the program throws ends it with its message, not with an abort.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kaz-bench-match: %s\n", error.what());
        return 1;
    }
}
