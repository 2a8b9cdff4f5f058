#include "LoadWorker.h"

#include <time.h>

#include <algorithm>
#include <deque>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "WireVersion.h"
#include "kaz/kaz.pb.h"
#include "platform/mp/WireLink.h"

namespace kaz::load {

namespace {

// The machine's monotonic clock, the same in every process: a call's send time travels
// in the call and is compared where it arrives.
std::int64_t monotonicNs() {
    // The wall clock would not do here: it can be set during a run, which would distort the
    // latencies.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double monotonicSeconds() {
    return static_cast<double>(monotonicNs()) / 1e9;
}

// The usual path is Connecting, then Matching once the lobby is joined, then Seated once in a
// room. Failed is entered through fail() and counts as finished for seatedAll, so one broken
// client does not hold up the start.
enum class Stage { Connecting, Matching, Seated, Failed };

// A client's state on its way to a seat and while sending. members counts the client itself,
// because seatedAll compares it with the full room size.
struct Client {
    int index = 0;
    int server = 0;  // index into LoadPlan::urls
    bool opener = false;
    std::unique_ptr<WireLink> link;
    Stage stage = Stage::Connecting;
    int members = 0;
    double nextSend = 0;
    double retryAt = 0;
};

class Worker {
public:
    explicit Worker(const LoadPlan& plan) : mPlan(plan) {
        // One entry per url from the start, so figures() can index by server and servers without
        // clients still get a line.
        mResult.servers.resize(mPlan.urls.size());
    }

    LoadResult run() {
        const double start = monotonicSeconds();
        mClients.resize(mPlan.clients);
        // Opens connections a few hundred at a time, so the listen queue never overflows.
        int opened = 0;
        while (true) {
            const double now = monotonicSeconds();
            while (opened < mPlan.clients && opened - mReady < 500) {
                open(opened++);
            }
            retry(now);
            mLoop.runFor(0.001);
            if (seatedAll()) {
                break;
            }
            // Every room needs all of its members: one client failed, and a room stays
            // short for the rest of the run. The run ends here rather than wait for it.
            if (mSetupFailure) {
                if (mPlan.runStopped != nullptr) {
                    mPlan.runStopped->store(1);
                }
                stopSetup();
                return finish();
            }
            if (stoppedElsewhere()) {
                // Another worker's clients were refused: its cause is on the log already.
                stopSetup(false);
                return finish();
            }
            if (now - start > mPlan.matchTimeout) {
                for (Client& c : mClients) {
                    if (c.stage != Stage::Seated && c.stage != Stage::Failed) {
                        fail(c, "not seated in time");
                    }
                }
                break;
            }
        }

        // The measured part.
        mMeasuring = true;
        const double begin = monotonicSeconds();
        for (Client& c : mClients) {
            c.nextSend = begin + (static_cast<double>(c.index % 1000) / 1000.0) / mPlan.rate;
        }
        while (monotonicSeconds() - begin < mPlan.seconds && !stoppedElsewhere()) {
            const double now = monotonicSeconds();
            for (Client& c : mClients) {
                while (c.stage == Stage::Seated && c.members > 1 && c.nextSend <= now) {
                    sendCall(c);
                    c.nextSend += 1.0 / mPlan.rate;
                }
            }
            // Waits on the network between sends instead of spinning, so that the tool's
            // workers leave the machine's cores to the servers; arrivals are handled (and
            // timed) as they come either way.
            mLoop.runFor(0.0005);
        }
        mSending = false;
        // Lets the calls in flight arrive.
        const double drain = monotonicSeconds();
        while (monotonicSeconds() - drain < 1.0) {
            mLoop.runFor(0.005);
        }
        mMeasuring = false;
        return finish();
    }

private:
    // Closes every connection and gives the figures.
    LoadResult finish() {
        mEnding = true;
        for (Client& c : mClients) {
            if (c.link) {
                c.link->close("load test over");
            }
        }
        const double closing = monotonicSeconds();
        while (monotonicSeconds() - closing < 0.5) {
            mLoop.runFor(0.005);
        }
        return mResult;
    }

    [[nodiscard]] bool stoppedElsewhere() const {
        return mPlan.runStopped != nullptr && mPlan.runStopped->load() != 0;
    }

    // A client failed before every room was full: what it ran into, with what the
    // operator can do about it (`told`: this worker's client failed), and the clients not
    // yet seated count as failed too.
    void stopSetup(bool told = true) {
        if (told) {
            tellSetupFailure(*mSetupFailure);
        }
        for (Client& c : mClients) {
            if (c.stage != Stage::Seated && c.stage != Stage::Failed) {
                c.stage = Stage::Failed;
                ++figures(c).errors;
            }
        }
    }

    static void tellSetupFailure(const std::string& cause) {
        std::cerr << "kaz-load: stopping before the measured part: " << cause << "\n";
        if (cause.find("too many connections from this address") != std::string::npos) {
            std::cerr << "kaz-load: the server caps the connections of one client address "
                         "(max_connections_per_address) and every client of kaz-load has the "
                         "same one: start it with --max-connections-per-address 0, or one above "
                         "--clients, for the run\n";
        } else if (cause.find("could not be created") != std::string::npos) {
            std::cerr << "kaz-load: the server refused to create a room: it holds max_rooms "
                         "rooms, the address spent its creates_per_minute_per_address, or its "
                         "shared directory (Redis) is down; its log and status page say which\n";
        }
    }

    void open(int index) {
        Client& c = mClients[index];
        c.index = index;
        // Whole rooms go round the servers: with rooms of 4, three urls and firstServer 1, clients
        // 0 to 3 use server 1, clients 4 to 7 server 2 and clients 8 to 11 server 0. Both the room
        // size and the number of urls must be above zero.
        c.server = static_cast<int>((static_cast<std::size_t>(index / mPlan.roomSize) +
                                     static_cast<std::size_t>(mPlan.firstServer)) %
                                    mPlan.urls.size());
        // The first client of each block of roomSize creates the room, so there is one opener for
        // each room's worth of seats.
        c.opener = index % mPlan.roomSize == 0;
        ++figures(c).clients;
        // The handlers capture the index and look the client up when they fire.
        c.link = std::make_unique<WireLink>(
            mLoop, WireLink::Handlers{
                       [this, index] { onOpen(mClients[index]); },
                       [this, index](std::string_view frame) { onFrame(mClients[index], frame); },
                       [this, index](const std::string& cause, bool) {
                           Client& client = mClients[index];
                           if (!mEnding) {
                               fail(client, cause);
                           }
                       }});
        LinkSettings settings;
        settings.connectTimeout = 30;
        c.link->open(mPlan.urls[static_cast<std::size_t>(c.server)], settings);
    }

    void send(Client& c, const wire::ClientMessage& message) {
        c.link->send(message.SerializeAsString());
    }

    void onOpen(Client& c) {
        wire::ClientMessage hello;
        hello.mutable_hello()->set_game_version("kaz-load");
        hello.mutable_hello()->set_wire_version(kaz::wire::kWireVersion);
        hello.mutable_hello()->set_can_resume(mPlan.canResume);
        send(c, hello);
    }

    // Rooms stay within one worker, which counts all of their calls, and on one server: with
    // a directory the servers share, a joiner never matches a room that lives elsewhere.
    [[nodiscard]] std::string group(const Client& c) const {
        return mPlan.tag + "/" + std::to_string(c.server);
    }

    void match(Client& c) {
        wire::ClientMessage message;
        // The two properties an opener sets are the ones a joiner asks for, so size and group must
        // be written the same way in both branches or no joiner would find a room.
        if (c.opener) {
            auto& create = *message.mutable_create_room();
            create.set_name("load-" + mPlan.tag + "-" + std::to_string(c.index));
            create.set_max_members(mPlan.roomSize);
            (*create.mutable_custom_properties())["size"].set_int_value(mPlan.roomSize);
            (*create.mutable_custom_properties())["group"].set_string_value(group(c));
            create.add_lobby_properties("size");
            create.add_lobby_properties("group");
            create.set_is_open(true);
            create.set_is_visible(true);
            create.set_cleanup_cache_on_leave(true);
        } else {
            auto& join = *message.mutable_join_random_room();
            (*join.mutable_expected_properties())["size"].set_int_value(mPlan.roomSize);
            (*join.mutable_expected_properties())["group"].set_string_value(group(c));
            join.set_expected_max_members(mPlan.roomSize);
        }
        send(c, message);
    }

    void retry(double now) {
        // Every retry is queued with the same delay on a clock that does not go back, so the queue
        // is in time order and checking the front is enough.
        while (!mRetries.empty() && mRetries.front().first <= now) {
            Client& c = mClients[mRetries.front().second];
            mRetries.pop_front();
            // The client may have failed while its retry was waiting, and then it must not ask
            // again.
            if (c.stage == Stage::Matching) {
                match(c);
            }
        }
    }

    void onFrame(Client& c, std::string_view frame) {
        wire::ServerMessage message;
        if (!message.ParseFromArray(frame.data(), static_cast<int>(frame.size()))) {
            fail(c, "undecodable message");
            return;
        }
        switch (message.kind_case()) {
            case wire::ServerMessage::kLobbyJoined:
                c.stage = Stage::Matching;
                ++mReady;
                match(c);
                break;
            case wire::ServerMessage::kRequestFailed:
                if (c.opener) {
                    fail(c, message.request_failed().cause());
                } else {
                    mRetries.emplace_back(monotonicSeconds() + 0.02, c.index);
                }
                break;
            case wire::ServerMessage::kRoomJoined:
                c.stage = Stage::Seated;
                c.members = message.room_joined().members_size();
                if (c.opener) {
                    ++figures(c).rooms;
                }
                break;
            case wire::ServerMessage::kMemberJoined:
                ++c.members;
                break;
            case wire::ServerMessage::kMemberLeft:
                --c.members;
                if (mSending) {
                    ++figures(c).errors;
                }
                break;
            case wire::ServerMessage::kCall:
                if (mMeasuring && message.call().name() == "load" &&
                    message.call().args_size() == 2) {
                    const std::int64_t sent =
                        (static_cast<std::int64_t>(message.call().args(0).int_value()) << 32) |
                        static_cast<std::uint32_t>(message.call().args(1).int_value());
                    const std::int64_t late = monotonicNs() - sent;
                    LoadFigures& f = figures(c);
                    ++f.callsDelivered;
                    ++f.latency[static_cast<std::uint32_t>(std::max<std::int64_t>(0, late) /
                                                           10000)];
                }
                break;
            case wire::ServerMessage::kError:
                if (message.error().fatal()) {
                    fail(c, message.error().text());
                }
                break;
            default:
                break;
        }
    }

    void sendCall(Client& c) {
        wire::ClientMessage message;
        wire::Call& call = *message.mutable_call();
        call.set_name("load");
        call.set_target(wire::TARGET_OTHERS);
        const std::int64_t now = monotonicNs();
        call.add_args()->set_int_value(static_cast<std::int32_t>(now >> 32));
        call.add_args()->set_int_value(static_cast<std::int32_t>(now & 0xffffffff));
        send(c, message);
        ++figures(c).callsSent;
    }

    void fail(Client& c, const std::string& cause) {
        if (c.stage == Stage::Failed) {
            return;
        }
        if (mErrorsLogged++ < 5) {
            std::cerr << "kaz-load: client " << c.index << " ("
                      << mPlan.urls[static_cast<std::size_t>(c.server)] << "): " << cause << "\n";
        }
        if (c.stage != Stage::Seated && !mSetupFailure) {
            mSetupFailure = "client " + std::to_string(c.index) + ": " + cause;
        }
        c.stage = Stage::Failed;
        ++figures(c).errors;
    }

    LoadFigures& figures(const Client& c) {
        return mResult.servers[static_cast<std::size_t>(c.server)];
    }

    [[nodiscard]] bool seatedAll() {
        int done = 0;
        for (const Client& c : mClients) {
            // A seated client is done only when its room is full, so if clients is not a multiple
            // of roomSize the last room keeps the wait going until matchTimeout.
            if (c.stage == Stage::Failed ||
                (c.stage == Stage::Seated && c.members == mPlan.roomSize)) {
                ++done;
            }
        }
        return done == mPlan.clients;
    }

    LoadPlan mPlan;
    IoLoop mLoop;
    std::vector<Client> mClients;
    std::deque<std::pair<double, int>> mRetries;
    LoadResult mResult;
    int mReady = 0;
    int mErrorsLogged = 0;
    std::optional<std::string> mSetupFailure;  // the first client that failed before seated
    bool mMeasuring = false;
    bool mSending = true;
    bool mEnding = false;
};

}  // namespace

void LoadFigures::merge(const LoadFigures& other) {
    clients += other.clients;
    rooms += other.rooms;
    callsSent += other.callsSent;
    callsDelivered += other.callsDelivered;
    errors += other.errors;
    for (const auto& [bucket, count] : other.latency) {
        latency[bucket] += count;
    }
}

double LoadFigures::percentileMs(double fraction) const {
    return load::percentileMs(latency, fraction);
}

void LoadResult::merge(const LoadResult& other) {
    // Servers are matched by position, so both results must come from the same list of urls; a
    // result with fewer entries, such as an empty one, grows to fit.
    if (servers.size() < other.servers.size()) {
        servers.resize(other.servers.size());
    }
    for (std::size_t s = 0; s < other.servers.size(); ++s) {
        servers[s].merge(other.servers[s]);
    }
}

LoadFigures LoadResult::total() const {
    LoadFigures all;
    for (const LoadFigures& server : servers) {
        all.merge(server);
    }
    return all;
}

double percentileMs(const LatencyBuckets& latency, double fraction) {
    // Walks the buckets from the lowest up, which relies on the map's order, until more than the
    // wanted number of samples is seen. With 50 samples in bucket 5 and 50 in bucket 20, fraction
    // 0.5 wants 50; bucket 5 reaches only 50, so the answer is bucket 20's edge, 0.21 ms.
    std::uint64_t total = 0;
    for (const auto& [bucket, count] : latency) {
        total += count;
    }
    if (total == 0) {
        return 0;
    }
    const auto wanted = static_cast<std::uint64_t>(fraction * static_cast<double>(total));
    std::uint64_t seen = 0;
    for (const auto& [bucket, count] : latency) {
        seen += count;
        if (seen > wanted) {
            return (bucket + 1) * 0.01;  // the bucket's upper edge, in ms
        }
    }
    // Reached when the fraction is 1, since the running count can equal the total but not exceed
    // it; the slowest bucket is the answer.
    return (latency.rbegin()->first + 1) * 0.01;
}

void writeLatency(std::ostream& out, const LatencyBuckets& latency) {
    for (const auto& [bucket, count] : latency) {
        out << ' ' << bucket << ':' << count;
    }
}

void readLatency(std::istream& in, LatencyBuckets& latency) {
    std::string pair;
    while (in >> pair) {
        const auto colon = pair.find(':');
        if (colon != std::string::npos) {
            // Adds rather than assigns, so a bucket that appears twice, or is already in the
            // histogram, keeps all its samples.
            latency[static_cast<std::uint32_t>(std::stoul(pair.substr(0, colon)))] +=
                std::stoull(pair.substr(colon + 1));
        }
    }
}

std::string LoadResult::encode() const {
    std::ostringstream out;
    for (const LoadFigures& f : servers) {
        out << f.clients << ' ' << f.rooms << ' ' << f.callsSent << ' ' << f.callsDelivered << ' '
            << f.errors;
        writeLatency(out, f.latency);
        out << '\n';
    }
    return out.str();
}

LoadResult LoadResult::decode(const std::string& text) {
    LoadResult result;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The line's position is the server's index, so encode writes a line for every server,
        // even one with no samples.
        LoadFigures& f = result.servers.emplace_back();
        std::istringstream in(line);
        in >> f.clients >> f.rooms >> f.callsSent >> f.callsDelivered >> f.errors;
        readLatency(in, f.latency);
    }
    return result;
}

LoadResult runLoad(const LoadPlan& plan) {
    return Worker(plan).run();
}

}  // namespace kaz::load
