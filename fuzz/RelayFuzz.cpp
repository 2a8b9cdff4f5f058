// libFuzzer target: one client's frames, as the fuzzer makes them, against a relay in
// which two well-behaved members already share a room. Whatever the frames, the relay
// must not crash or leak, must answer only with decodable messages, must never overfill
// a room, and must leave the other members' room sound.
//
// Input: a first byte of options (bit 0: greet and join the room first), then frames,
// each a little-endian 16-bit length and that many bytes; the byte after each frame adds
// tenths of a second to the clock.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "kaz/kaz.pb.h"
#include "relay/Relay.h"

namespace {

using kaz::server::ConnectionId;
using kaz::server::Frame;

struct CheckedPeer : kaz::server::Peer {
    bool closed = false;
    void send(Frame frame) override {
        kaz::wire::ServerMessage message;
        if (closed || !message.ParseFromString(*frame) ||
            message.kind_case() == kaz::wire::ServerMessage::KIND_NOT_SET) {
            std::abort();  // nothing may follow a close, and every answer must decode
        }
        if (message.has_room_joined() &&
            message.room_joined().members_size() > message.room_joined().max_members()) {
            std::abort();
        }
    }
    void close(std::string_view) override { closed = true; }
    void setSilenceLimit(double seconds) override {
        if (!(seconds > 0)) {
            std::abort();
        }
    }
};

void receive(kaz::server::Relay& relay, ConnectionId id, const kaz::wire::ClientMessage& m) {
    relay.receive(id, m.SerializeAsString(), 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    kaz::server::Limits limits;
    limits.maxMessageBytes = 2048;
    limits.maxBufferedCalls = 16;
    limits.maxMembersPerRoom = 4;
    kaz::server::LocalRoomDirectory directory;
    kaz::server::Relay relay(limits, directory, "fuzz");
    CheckedPeer owner, mate, fuzzed;

    kaz::wire::ClientMessage hello;
    hello.mutable_hello()->set_game_version("v2.3");
    kaz::wire::ClientMessage create;
    create.mutable_create_room()->set_name("room");
    create.mutable_create_room()->set_max_members(3);
    create.mutable_create_room()->set_is_open(true);
    create.mutable_create_room()->set_is_visible(true);
    (*create.mutable_create_room()->mutable_custom_properties())["KAZ"].set_int_value(3);
    create.mutable_create_room()->add_lobby_properties("KAZ");
    kaz::wire::ClientMessage join;
    join.mutable_join_room()->set_name("room");
    kaz::wire::ClientMessage buffered;
    buffered.mutable_call()->set_method("onProfileInfoUpdate");
    buffered.mutable_call()->set_target(kaz::wire::TARGET_OTHERS_BUFFERED);

    const ConnectionId ownerId = relay.open(owner);
    const ConnectionId mateId = relay.open(mate);
    const ConnectionId fuzzedId = relay.open(fuzzed);
    receive(relay, ownerId, hello);
    receive(relay, ownerId, create);
    receive(relay, ownerId, buffered);
    receive(relay, mateId, hello);
    receive(relay, mateId, join);
    if ((data[0] & 1) != 0) {
        receive(relay, fuzzedId, hello);
        receive(relay, fuzzedId, join);
    }

    double now = 0;
    std::size_t at = 1;
    while (at + 2 <= size) {
        const std::size_t length = data[at] | (static_cast<std::size_t>(data[at + 1]) << 8);
        at += 2;
        const std::size_t take = std::min(length, size - at);
        relay.receive(fuzzedId, std::string_view(reinterpret_cast<const char*>(data + at), take),
                      now);
        at += take;
        if (at < size) {
            now += data[at++] / 10.0;
        }
    }

    // The well-behaved members still play.
    if (owner.closed || mate.closed) {
        std::abort();
    }
    kaz::wire::ClientMessage ping;
    ping.mutable_call()->set_method("still");
    ping.mutable_call()->set_target(kaz::wire::TARGET_ALL);
    receive(relay, mateId, ping);
    if (owner.closed || mate.closed || relay.stats().members < 2) {
        std::abort();
    }
    relay.closed(fuzzedId);
    relay.closed(mateId);
    relay.closed(ownerId);
    if (relay.stats().rooms != 0 || relay.stats().members != 0 || directory.size() != 0) {
        std::abort();
    }
    return 0;
}
