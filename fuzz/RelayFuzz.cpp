// libFuzzer target: four connections whose frames the fuzzer makes (greeting, creating
// and joining rooms, properties, buffered and other calls, leaving, closing and opening
// again), against a relay in which two well-behaved members already share a room. The
// fuzzed connections come from two client addresses. Whatever the frames, the relay must
// not crash or leak, must answer only with decodable messages no larger than it
// advertises, must never overfill a room or a room's buffer, and must leave the
// well-behaved members' room sound.
//
// Input: see RelayFuzzInput.h; option bit 0 greets the fuzzed connections and seats them
// in the well-behaved room first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "RelayFuzzInput.h"
#include "WireVersion.h"
#include "kaz/kaz.pb.h"
#include "relay/Relay.h"

namespace {

using kaz::server::ConnectionId;
using kaz::server::Frame;

kaz::server::Limits fuzzLimits() {
    kaz::server::Limits limits;
    limits.maxMessageBytes = 2048;
    limits.maxBufferedCalls = 16;
    limits.maxBufferedBytes = 8 * 1024;
    limits.maxMembersPerRoom = 4;
    limits.maxPropertyValueBytes = 200;
    limits.maxMemberPropertiesBytes = 600;
    limits.maxRoomPropertiesBytes = 1200;
    limits.maxRooms = 8;
    limits.failedJoinsPerMinutePerAddress = 8;
    limits.createsPerMinutePerAddress = 10;
    limits.maxConnectionsPerAddress = 3;
    return limits;
}

struct CheckedPeer : kaz::server::Peer {
    explicit CheckedPeer(std::size_t largest) : mLargest(largest) {}
    bool closed = false;
    std::size_t calls = 0;
    void send(Frame frame) override {
        kaz::wire::ServerMessage message;
        if (closed || frame->size() > mLargest || !message.ParseFromString(*frame) ||
            message.kind_case() == kaz::wire::ServerMessage::KIND_NOT_SET) {
            std::abort();  // nothing after a close, nothing too large, and all must decode
        }
        if (message.has_room_joined() &&
            message.room_joined().members_size() > message.room_joined().max_members()) {
            std::abort();
        }
        calls += message.has_call() ? 1 : 0;
    }
    void close(std::string_view) override { closed = true; }
    void setSilenceLimit(double seconds) override {
        if (!(seconds > 0)) {
            std::abort();
        }
    }

private:
    std::size_t mLargest;
};

void receive(kaz::server::Relay& relay, ConnectionId id, const kaz::wire::ClientMessage& m,
             double now) {
    relay.receive(id, m.SerializeAsString(), now);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const kaz::server::Limits limits = fuzzLimits();
    kaz::server::LocalRoomDirectory directory;
    kaz::server::Relay relay(limits, directory, "fuzz");
    CheckedPeer owner(limits.maxMessageBytes), mate(limits.maxMessageBytes);

    kaz::wire::ClientMessage hello;
    hello.mutable_hello()->set_game_version("v2.3");
    hello.mutable_hello()->set_wire_version(kaz::wire::kWireVersion);
    kaz::wire::ClientMessage create;
    create.mutable_create_room()->set_name("room");
    create.mutable_create_room()->set_max_members(4);
    create.mutable_create_room()->set_is_open(true);
    create.mutable_create_room()->set_is_visible(true);
    (*create.mutable_create_room()->mutable_custom_properties())["KAZ"].set_int_value(4);
    create.mutable_create_room()->add_lobby_properties("KAZ");
    kaz::wire::ClientMessage join;
    join.mutable_join_room()->set_name("room");
    kaz::wire::ClientMessage buffered;
    buffered.mutable_call()->set_name("onProfileInfoUpdate");
    buffered.mutable_call()->set_target(kaz::wire::TARGET_OTHERS_BUFFERED);

    const ConnectionId ownerId = relay.open(owner, "192.0.2.1", 0);
    const ConnectionId mateId = relay.open(mate, "192.0.2.2", 0);
    receive(relay, ownerId, hello, 0);
    receive(relay, ownerId, create, 0);
    receive(relay, ownerId, buffered, 0);
    receive(relay, mateId, hello, 0);
    receive(relay, mateId, join, 0);

    // The fuzzed connections: 0 and 1 from one address, 2 and 3 from another.
    std::vector<std::unique_ptr<CheckedPeer>> peers;  // every peer ever opened lives on
    ConnectionId ids[kaz::fuzz::kFuzzedConnections] = {};
    const auto open = [&](int index, double now) {
        peers.push_back(std::make_unique<CheckedPeer>(limits.maxMessageBytes));
        ids[index] = relay.open(*peers.back(), index < 2 ? "198.51.100.1" : "198.51.100.2", now);
    };
    for (int i = 0; i < kaz::fuzz::kFuzzedConnections; ++i) {
        open(i, 0);
        if ((data[0] & 1) != 0) {
            receive(relay, ids[i], hello, 0);
            receive(relay, ids[i], join, 0);
        }
    }

    double now = 0;
    for (const kaz::fuzz::Step& step : kaz::fuzz::decode(data, size)) {
        if (step.reopen) {
            relay.closed(ids[step.connection]);
            open(step.connection, now);
        }
        relay.receive(ids[step.connection], step.frame, now);
        now += step.tenths / 10.0;
        if (relay.stats().rooms > static_cast<std::uint64_t>(limits.maxRooms)) {
            std::abort();
        }
        if (const auto* room = directory.find("v2.3", "room");
            room != nullptr &&
            (room->buffered.size() > static_cast<std::size_t>(limits.maxBufferedCalls) ||
             room->bufferedBytes > limits.maxBufferedBytes ||
             room->members.size() > static_cast<std::size_t>(room->maxMembers))) {
            std::abort();
        }
    }

    // The well-behaved members still play.
    if (owner.closed || mate.closed) {
        std::abort();
    }
    kaz::wire::ClientMessage ping;
    ping.mutable_call()->set_name("still");
    ping.mutable_call()->set_target(kaz::wire::TARGET_ALL);
    const std::size_t before = owner.calls;
    receive(relay, mateId, ping, now);
    if (owner.closed || mate.closed || owner.calls != before + 1 || relay.stats().members < 2) {
        std::abort();
    }
    for (const ConnectionId id : ids) {
        relay.closed(id);
    }
    relay.closed(mateId);
    relay.closed(ownerId);
    if (relay.stats().rooms != 0 || relay.stats().members != 0 || directory.size() != 0 ||
        relay.stats().connections != 0) {
        std::abort();
    }
    return 0;
}
