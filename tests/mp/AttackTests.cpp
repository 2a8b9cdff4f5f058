// The server under attack, on a clock of the test's own: readers that stop reading,
// guessing room codes over many connections, property updates that would amplify,
// buffers filled to keep joiners out, matchmaking and messages in a loop, and more
// connections than an address may have. An honest room relays calls before, during and
// after each attack and must get every call, in order.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "MpFixture.h"
#include "RawPeer.h"
#include "WireVersion.h"
#include "net/ServerClock.h"

namespace kaz::test {
namespace {

// Three game clients in a room of their own, taking turns to call the other two.
class HonestRoom {
public:
    explicit HonestRoom(const std::string& url) : mA(url), mB(url), mC(url) {
        connectAll(peers());
        seat(peers(), "honest", 3);
    }

    [[nodiscard]] Peers peers() { return {&mA, &mB, &mC}; }

    // One call from the next member, and the others have it.
    void relayOne() {
        Peer& sender = *peers()[mSent % 3];
        ASSERT_TRUE(sender->call("honest", {std::int32_t{mSent}}, CallTarget::Others));
        ++mSent;
        ASSERT_TRUE(pumpUntil(peers(), [&] { return delivered() == 2 * mSent; }));
    }
    void pump() {
        for (Peer* p : peers()) {
            p->client->poll();
        }
    }

    // Every member has each other member's calls, each once and in order, and none lost
    // its connection.
    void expectEveryCallInOrder() {
        ASSERT_TRUE(pumpUntil(peers(), [&] { return delivered() == 2 * mSent; }));
        for (Peer* p : peers()) {
            EXPECT_TRUE(p->client->isConnected());
            EXPECT_FALSE(p->sawPrefix("lost:"));
            std::map<std::int32_t, std::int32_t> lastFrom;
            int got = 0;
            for (const RemoteCall& call : p->calls) {
                if (call.method != "honest") {
                    continue;
                }
                const auto number = std::get<std::int32_t>(call.args.at(0));
                EXPECT_EQ(number % 3, call.sender - 1) << "from the member whose turn it was";
                const auto last = lastFrom.find(call.sender);
                if (last != lastFrom.end()) {
                    EXPECT_EQ(number, last->second + 3) << "in order, none missing";
                }
                lastFrom[call.sender] = number;
                ++got;
            }
            EXPECT_EQ(got, expectedFor(p));
        }
    }

private:
    // The calls of the others so far.
    int expectedFor(Peer* p) {
        int expected = 0;
        for (int i = 0; i < mSent; ++i) {
            if (peers()[i % 3] != p) {
                ++expected;
            }
        }
        return expected;
    }
    [[nodiscard]] int delivered() {
        int count = 0;
        for (Peer* p : peers()) {
            count += static_cast<int>(
                std::count_if(p->calls.begin(), p->calls.end(),
                              [](const RemoteCall& c) { return c.method == "honest"; }));
        }
        return count;
    }

    Peer mA, mB, mC;
    int mSent = 0;
};

// What an attack gets to work with.
struct Scene {
    TestServer& server;
    server::ManualServerClock& clock;
    HonestRoom& honest;
    std::vector<std::string>& log;
    std::mutex& logMutex;

    [[nodiscard]] std::string url() const { return server.url(); }
    [[nodiscard]] std::size_t logLines() {
        const std::lock_guard lock(logMutex);
        return log.size();
    }
    // Pumps the honest room and these attackers until `done` (or 10 s of real time).
    bool until(const std::function<bool()>& done, const std::vector<RawPeer*>& attackers = {}) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            honest.pump();
            for (RawPeer* a : attackers) {
                a->loop.poll();
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
};

wire::ClientMessage callTo(std::int32_t actor, const std::string& text) {
    wire::ClientMessage message;
    message.mutable_call()->set_name("flood");
    message.mutable_call()->set_target(wire::TARGET_MEMBER);
    message.mutable_call()->set_target_actor(actor);
    message.mutable_call()->add_args()->set_string_value(text);
    return message;
}

wire::ClientMessage createOf(const std::string& name, std::int32_t maxMembers) {
    wire::ClientMessage message;
    auto& create = *message.mutable_create_room();
    create.set_name(name);
    create.set_max_members(maxMembers);
    create.set_is_open(true);
    create.set_is_visible(true);
    create.set_cleanup_cache_on_leave(true);
    return message;
}

std::int32_t actorOf(const RawPeer& peer) {
    for (const auto& m : peer.got) {
        if (m.has_room_joined()) {
            return m.room_joined().actor();
        }
    }
    return 0;
}

// A WebSocket client on a blocking socket with a small receive buffer: it greets, joins
// a room and then reads nothing more.
class StalledReader {
public:
    StalledReader(std::uint16_t port, const std::string& room) : mTcp(port, 4096, 5) {
        if (!mTcp.connected()) {
            return;
        }
        mTcp.write(
            "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        mTcp.readHead();
        wire::ClientMessage hello;
        hello.mutable_hello()->set_game_version("v2.3");
        hello.mutable_hello()->set_wire_version(kaz::wire::kWireVersion);
        sendFrame(hello.SerializeAsString());
        wire::ClientMessage join;
        join.mutable_join_room()->set_name(room);
        sendFrame(join.SerializeAsString());
        // Reads up to its own arrival in the room, then stops.
        for (int i = 0; i < 10 && actor == 0; ++i) {
            wire::ServerMessage message;
            if (!message.ParseFromString(readFrame())) {
                break;
            }
            if (message.has_room_joined()) {
                actor = message.room_joined().actor();
            }
        }
    }

    std::int32_t actor = 0;

private:
    // A masked binary frame, as a client must send it.
    void sendFrame(const std::string& payload) {
        std::string frame = {static_cast<char>(0x82)};
        if (payload.size() < 126) {
            frame.push_back(static_cast<char>(0x80 | payload.size()));
        } else {
            frame.push_back(static_cast<char>(0x80 | 126));
            frame.push_back(static_cast<char>(payload.size() >> 8));
            frame.push_back(static_cast<char>(payload.size() & 0xff));
        }
        const char mask[4] = {1, 2, 3, 4};
        frame.append(mask, 4);
        for (std::size_t i = 0; i < payload.size(); ++i) {
            frame.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
        }
        mTcp.write(frame);
    }
    std::string readFrame() {
        const std::string head = mTcp.readBytes(2);
        if (head.size() < 2) {
            return {};
        }
        std::size_t length = static_cast<unsigned char>(head[1]) & 0x7f;
        if (length == 126) {
            const std::string more = mTcp.readBytes(2);
            if (more.size() < 2) {
                return {};
            }
            length =
                (static_cast<unsigned char>(more[0]) << 8) | static_cast<unsigned char>(more[1]);
        } else if (length == 127) {
            const std::string more = mTcp.readBytes(8);
            length = 0;
            for (const char b : more) {
                length = (length << 8) | static_cast<unsigned char>(b);
            }
        }
        return mTcp.readBytes(length);
    }

    TcpProbe mTcp;
};

// ---- the attacks ----

// Three members of a room send a member more than it reads; `advance` moves the clock
// past the write deadline once the server's write to it has stalled.
void slowReader(Scene& scene, bool pastTheDeadline) {
    std::vector<std::unique_ptr<RawPeer>> senders;
    for (int i = 0; i < 3; ++i) {
        senders.push_back(std::make_unique<RawPeer>(scene.url()));
        senders.back()->greet();
    }
    senders[0]->send(createOf("slow", 4));
    ASSERT_TRUE(senders[0]->pumpUntil([&] { return actorOf(*senders[0]) != 0; }));
    for (int i = 1; i < 3; ++i) {
        senders[i]->join("slow");
    }
    StalledReader reader(scene.server.port(), "slow");
    ASSERT_EQ(reader.actor, 4);
    const auto connections = scene.server.server().stats().connections;
    const auto discardedBefore = scene.server.server().frames().discarded;

    // 8 MB for the reader: more than the kernel holds for it.
    const std::string chunk(8000, 'z');
    std::vector<RawPeer*> attackers;
    for (auto& s : senders) {
        attackers.push_back(s.get());
    }
    for (int round = 0; round < 10; ++round) {
        for (auto& s : senders) {
            for (int i = 0; i < 34; ++i) {
                s->send(callTo(reader.actor, chunk));
            }
        }
        scene.honest.relayOne();
        ASSERT_TRUE(scene.until(
            [&] {
                return std::all_of(senders.begin(), senders.end(),
                                   [](auto& s) { return s->link.queuedBytes() == 0; });
            },
            attackers));
    }
    // Each sender has been heard to the end: a call to itself comes back after its flood.
    for (auto& s : senders) {
        const auto self = actorOf(*s);
        s->send(callTo(self, "done"));
    }
    const auto heardAll = [&] {
        return std::all_of(senders.begin(), senders.end(), [](auto& s) {
            return std::any_of(s->got.begin(), s->got.end(), [](const auto& m) {
                return m.has_call() && m.call().args_size() == 1 &&
                       m.call().args(0).string_value() == "done";
            });
        });
    };
    ASSERT_TRUE(scene.until(heardAll, attackers));
    const auto gone = [&] { return scene.server.server().stats().connections < connections; };
    if (pastTheDeadline) {
        // Its writes have stalled; the queue is under its limit, so only the deadline
        // can end it.
        EXPECT_FALSE(gone());
        scene.honest.relayOne();
        EXPECT_FALSE(gone());
        scene.clock.advance(2.5);
    }
    // Gone within a second, and counted no more.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(scene.until(gone, attackers));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    EXPECT_EQ(scene.server.server().stats().connections, connections - 1);
    EXPECT_GT(scene.server.server().frames().discarded, discardedBefore) << "its queue freed";
    ASSERT_TRUE(scene.until(
        [&] {
            return std::any_of(senders[0]->got.begin(), senders[0]->got.end(),
                               [](const auto& m) { return m.has_member_left(); });
        },
        attackers));
    for (auto& s : senders) {
        EXPECT_FALSE(s->closed);
    }
    scene.honest.relayOne();
}

// New connections from one address, each guessing four codes until closed, for one
// minute of the clock: the answers that minute are the address's budget and its refill.
void guessCodes(Scene& scene) {
    int answered = 0;
    int sent = 0;
    int closed = 0;
    const std::size_t logBefore = scene.logLines();
    const Peers honest = scene.honest.peers();
    for (int second = 0; second < 60; ++second) {
        RawPeer guesser(scene.url());
        guesser.greet();
        for (int i = 0; i < 4 && !guesser.closed; ++i) {
            wire::ClientMessage join;
            join.mutable_join_room()->set_name(std::to_string(10000 + second * 4 + i));
            guesser.send(join);
            ++sent;
            const auto before = guesser.got.size();
            // The honest room answers the server's pings meanwhile.
            ASSERT_TRUE(guesser.pumpUntil(
                [&] { return guesser.closed || guesser.got.size() > before; }, honest));
            if (guesser.got.size() > before && guesser.got.back().has_request_failed()) {
                ++answered;
            }
        }
        if (!guesser.closed) {
            guesser.link.close("next");
        } else {
            ++closed;
        }
        if (second % 10 == 0) {
            scene.honest.relayOne();
        }
        scene.clock.advance(1.0);
    }
    // 20 at once and 20 more over the minute (the refill of one more may round up).
    EXPECT_GE(answered, 39);
    EXPECT_LE(answered, 41);
    EXPECT_GT(closed, 30);
    // The log counts them: a line or two of each kind per ten seconds, not one per guess.
    EXPECT_GT(sent, 100);
    EXPECT_LE(scene.logLines() - logBefore, 20U);
    EXPECT_GT(scene.server.server().stats().namedRefused, 39U);
}

// A member fills its properties and then updates one small key over and over: the
// server sends each member the change, never the whole set again.
void amplifyProperties(Scene& scene) {
    std::vector<std::unique_ptr<RawPeer>> room;
    for (int i = 0; i < 4; ++i) {
        room.push_back(std::make_unique<RawPeer>(scene.url()));
        room.back()->greet();
    }
    room[0]->send(createOf("amp", 4));
    ASSERT_TRUE(room[0]->pumpUntil([&] { return actorOf(*room[0]) != 0; }));
    for (int i = 1; i < 4; ++i) {
        room[i]->join("amp");
    }
    std::vector<RawPeer*> all;
    for (auto& p : room) {
        all.push_back(p.get());
    }
    RawPeer& attacker = *room[3];
    wire::ClientMessage fill;
    for (int k = 0; k < 4; ++k) {
        (*fill.mutable_set_properties()->mutable_properties())["key" + std::to_string(k)]
            .set_string_value(std::string(400, 'p'));
    }
    attacker.send(fill);
    ASSERT_TRUE(
        scene.until([&] { return room[0]->has(wire::ServerMessage::kPropertiesChanged); }, all));
    scene.honest.relayOne();

    const server::FrameCounts before = scene.server.server().frames();
    for (int i = 0; i < 199; ++i) {
        wire::ClientMessage tiny;
        (*tiny.mutable_set_properties()->mutable_properties())["n"].set_int_value(i);
        attacker.send(tiny);
    }
    const auto changes = [&](const RawPeer& p) {
        return std::count_if(p.got.begin(), p.got.end(),
                             [](const auto& m) { return m.has_properties_changed(); });
    };
    ASSERT_TRUE(scene.until([&] { return changes(*room[0]) == 200; }, all));
    const server::FrameCounts after = scene.server.server().frames();
    const double received = static_cast<double>(after.bytesRead - before.bytesRead);
    const double sent = static_cast<double>(after.bytesQueued - before.bytesQueued);
    // Each update goes to the four members, a few bytes larger than it came.
    EXPECT_GT(received, 199 * 5.0);
    EXPECT_LT(sent, 8 * received) << sent << " bytes sent for " << received << " received";
    scene.honest.relayOne();

    // Values the size of a frame are refused, and only their sender goes.
    wire::ClientMessage big;
    (*big.mutable_set_properties()->mutable_properties())["big"].set_string_value(
        std::string(12000, 'b'));
    attacker.send(big);
    ASSERT_TRUE(scene.until([&] { return attacker.closed; }, all));
    EXPECT_EQ(attacker.fatalError(), "bad_properties");
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(room[i]->closed);
    }
}

// A member fills the room's buffer with large buffered calls: it is refused without
// being closed, and joiners still get in.
void fillBuffer(Scene& scene) {
    RawPeer filler(scene.url());
    filler.greet();
    filler.send(createOf("buffer", 16));
    ASSERT_TRUE(filler.pumpUntil([&] { return actorOf(filler) != 0; }));
    wire::ClientMessage call;
    call.mutable_call()->set_name("onProfileInfoUpdate");
    call.mutable_call()->set_target(wire::TARGET_OTHERS_BUFFERED);
    call.mutable_call()->add_args()->set_string_value(std::string(15000, 'b'));
    for (int i = 0; i < 30; ++i) {
        filler.send(call);
    }
    ASSERT_TRUE(filler.pumpUntil([&] {
        return std::any_of(filler.got.begin(), filler.got.end(), [](const auto& m) {
            return m.has_error() && m.error().code() == "buffer_full";
        });
    }));
    EXPECT_FALSE(filler.closed);
    scene.honest.relayOne();
    for (int j = 0; j < 5; ++j) {
        RawPeer joiner(scene.url());
        joiner.greet();
        joiner.join("buffer");
        std::size_t replayed = 0;
        ASSERT_TRUE(joiner.pumpUntil([&] {
            replayed = 0;
            for (const auto& m : joiner.got) {
                replayed += m.has_call() ? m.ByteSizeLong() : 0;
            }
            return replayed >= 4 * 15000;
        }));
        EXPECT_LE(replayed, server::Limits{}.maxBufferedBytes);
        EXPECT_FALSE(joiner.closed);
        scene.honest.relayOne();
    }
    EXPECT_FALSE(filler.closed);
}

// Matchmaking in a loop, and messages of every kind outside a room: each counts in the
// rate limit, and the log does not grow by a line per message.
void loopRequests(Scene& scene, bool random) {
    const std::size_t logBefore = scene.logLines();
    RawPeer looper(scene.url());
    looper.greet();
    for (int i = 0; i < 500 && !looper.closed; ++i) {
        wire::ClientMessage message;
        if (random) {
            message.mutable_join_random_room();
        } else {
            switch (i % 3) {
                case 0:
                    message.mutable_call()->set_name("m");
                    break;
                case 1:
                    (*message.mutable_set_properties()->mutable_properties())["k"].set_int_value(i);
                    break;
                default:
                    message.mutable_leave_room();
                    break;
            }
        }
        looper.send(message);
        if (i % 100 == 0) {
            scene.honest.relayOne();
        }
    }
    ASSERT_TRUE(looper.pumpUntil([&] { return looper.closed; }));
    EXPECT_EQ(looper.fatalError(), "call_rate");
    const auto answers = std::count_if(looper.got.begin(), looper.got.end(), [](const auto& m) {
        return m.has_request_failed() || (m.has_error() && !m.error().fatal());
    });
    EXPECT_LE(answers, server::Limits{}.callsPerSecond);
    EXPECT_LE(scene.logLines() - logBefore, 2U);
}

// More connections from one address than it may have: those past the cap are refused.
void crowdOneAddress(Scene& scene) {
    std::vector<std::unique_ptr<RawPeer>> crowd;
    for (int i = 0; i < 4; ++i) {
        crowd.push_back(std::make_unique<RawPeer>(scene.url()));
        RawPeer& p = *crowd.back();
        wire::ClientMessage hello;
        hello.mutable_hello()->set_game_version("v2.3");
        hello.mutable_hello()->set_wire_version(kaz::wire::kWireVersion);
        p.send(hello);
        ASSERT_TRUE(
            p.pumpUntil([&] { return p.closed || p.has(wire::ServerMessage::kLobbyJoined); }));
    }
    // The honest room has three of the address's six.
    EXPECT_FALSE(crowd[0]->closed);
    EXPECT_FALSE(crowd[1]->closed);
    EXPECT_FALSE(crowd[2]->closed);
    EXPECT_TRUE(crowd[3]->closed);
    EXPECT_EQ(crowd[3]->fatalError(), "too_many_connections");
    scene.honest.relayOne();
    crowd[0]->link.close("make room");
    ASSERT_TRUE(scene.until([&] { return scene.server.server().stats().connections == 5; },
                            {crowd[0].get()}));
    RawPeer again(scene.url());
    again.greet();
    EXPECT_FALSE(again.closed);
}

struct Attack {
    const char* name;
    std::function<void(server::Limits&)> limits;
    std::function<void(Scene&)> run;
};

void PrintTo(const Attack& attack, std::ostream* out) {
    *out << attack.name;
}

class MpAttack : public ::testing::TestWithParam<Attack> {};

TEST_P(MpAttack, TheHonestRoomGetsEveryCallInOrder) {
    server::ManualServerClock clock;
    server::ServerSettings settings;
    settings.clock = &clock;
    GetParam().limits(settings.limits);
    std::mutex logMutex;
    std::vector<std::string> log;
    TestServer server(settings, [&](std::string_view line) {
        const std::lock_guard lock(logMutex);
        log.emplace_back(line);
    });
    HonestRoom honest(server.url());
    for (int i = 0; i < 3; ++i) {
        honest.relayOne();
    }
    Scene scene{server, clock, honest, log, logMutex};
    GetParam().run(scene);
    for (int i = 0; i < 3; ++i) {
        honest.relayOne();
    }
    honest.expectEveryCallInOrder();
}

void fastSenders(server::Limits& limits) {
    limits.callsPerSecond = 100000;
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, MpAttack,
    ::testing::Values(
        Attack{"slow reader over its send queue",
               [](server::Limits& l) {
                   fastSenders(l);
                   l.maxSendQueueBytes = 256 * 1024;
                   l.maxBufferedBytes = 64 * 1024;
               },
               [](Scene& s) { slowReader(s, false); }},
        Attack{"slow reader past the write deadline",
               [](server::Limits& l) {
                   fastSenders(l);
                   l.maxSendQueueBytes = 64 * 1024 * 1024;
                   l.writeTimeout = 2.0;
               },
               [](Scene& s) { slowReader(s, true); }},
        Attack{"guessing codes over many connections", [](server::Limits&) {}, guessCodes},
        Attack{"property updates", fastSenders, amplifyProperties},
        Attack{"a full buffer", fastSenders, fillBuffer},
        Attack{"random joins in a loop", [](server::Limits&) {},
               [](Scene& s) { loopRequests(s, true); }},
        Attack{"messages outside a room", [](server::Limits&) {},
               [](Scene& s) { loopRequests(s, false); }},
        Attack{"crowding one address", [](server::Limits& l) { l.maxConnectionsPerAddress = 6; },
               crowdOneAddress}),
    [](const ::testing::TestParamInfo<Attack>& caseInfo) {
        std::string name = caseInfo.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Out of open files, accepting fails: the server waits a moment on its clock instead of
// retrying at once, logs it once with a count, and accepts again by itself.
TEST(MpAttackFiles, OutOfFilesTheServerBacksOffAndResumesByItself) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime needs files of its own while the process runs: UBSan's type
    // check opens a pipe to test memory on a miss of its small cache, and with no file left
    // it reports a sound object as broken. Out of files is tested in the plain build.
    GTEST_SKIP() << "a process out of files trips the sanitizers' own checks";
#endif
    server::ManualServerClock clock;
    server::ServerSettings settings;
    settings.clock = &clock;
    std::mutex logMutex;
    std::vector<std::string> log;
    TestServer server(settings, [&](std::string_view line) {
        const std::lock_guard lock(logMutex);
        log.emplace_back(line);
    });
    const auto logLines = [&] {
        const std::lock_guard lock(logMutex);
        return log.size();
    };
    HonestRoom honest(server.url());
    honest.relayOne();

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    const auto open =
        static_cast<rlim_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator()));
    rlimit low = before;
    low.rlim_cur = open + 20;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const std::size_t logBefore = logLines();
    // Fifteen connections take fifteen of the twenty files; the server runs out of the
    // other five while accepting them.
    struct Restore {
        rlimit limit;
        ~Restore() { setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{before};
    std::vector<int> clients;
    for (int i = 0; i < 15; ++i) {
        clients.push_back(::socket(AF_INET, SOCK_STREAM, 0));
        ASSERT_GE(clients.back(), 0);
    }
    for (const int fd : clients) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ASSERT_TRUE(
        pumpUntil(honest.peers(), [&] { return server.server().frames().acceptFailures > 0; }));
    // With the clock still, it does not try again: no spinning, no flood of lines.
    const auto failures = server.server().frames().acceptFailures;
    honest.relayOne();
    pumpFor(honest.peers(), 0.2);
    EXPECT_EQ(server.server().frames().acceptFailures, failures);
    EXPECT_LE(logLines() - logBefore, 1U);
    // Still out of files, each step of the clock past the back-off is one more try.
    for (int i = 0; i < 3; ++i) {
        clock.advance(0.1);
        ASSERT_TRUE(pumpUntil(honest.peers(), [&] {
            return server.server().frames().acceptFailures == failures + 1 + i;
        }));
    }
    EXPECT_LE(logLines() - logBefore, 1U);

    // Files come back: the next step of the clock lets it accept by itself.
    for (const int fd : clients) {
        ::close(fd);
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
    clock.advance(0.1);
    Peer late(server.url());
    connectAll({&late});
    honest.relayOne();
    honest.expectEveryCallInOrder();
}

}  // namespace
}  // namespace kaz::test
