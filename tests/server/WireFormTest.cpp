// What the relay puts on the wire for a call, and its own count of it: a call by its
// message number, integer arguments packed, the sender left out where the first argument
// names it, no target and no delivery numbers unless a member asked; a client of another
// wire version refused; every frame counted in and out by kind and message number.
#include <gtest/gtest.h>

#include "RelayFixture.h"
#include "WireVersion.h"
#include "relay/WireCounts.h"

namespace kaz::server {
namespace {

wire::ClientMessage numbered(std::uint32_t method, const std::vector<std::int32_t>& numbers,
                             wire::Target target = wire::TARGET_OTHERS) {
    wire::ClientMessage message;
    wire::Call& call = *message.mutable_call();
    call.set_number(method);
    call.set_target(target);
    for (const std::int32_t n : numbers) {
        call.add_numbers(n);
    }
    return message;
}

class WireForm : public RelayTest {
protected:
    void seat() {
        ida = connect(a);
        create(ida, "room");
        idb = connect(b);
        joinNamed(idb, "room", 0);
    }
    FakePeer a, b;
    ConnectionId ida = 0, idb = 0;
};

TEST_F(WireForm, ARelayedCallCarriesWhatTheReceiverNeedsAndNoMore) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> numbers;
        bool senderSent;
    };
    for (const Case& c :
         {Case{"first number names the sender", {1, 3, 7}, false},
          Case{"first number names another", {2, 3, 7}, true}, Case{"no numbers", {}, true}}) {
        SCOPED_TRACE(c.what);
        seat();
        wire::ClientMessage message = numbered(5, c.numbers);
        message.set_seq(1);
        receive(ida, message, 0);
        const wire::Call& got = b.last(wire::ServerMessage::kCall).call();
        EXPECT_EQ(got.number(), 5U);
        EXPECT_EQ(std::vector<std::int32_t>(got.numbers().begin(), got.numbers().end()), c.numbers);
        EXPECT_EQ(got.sender() != 0, c.senderSent);
        if (c.senderSent) {
            EXPECT_EQ(got.sender(), 1);
        }
        EXPECT_EQ(got.target(), wire::TARGET_OTHERS);  // the default: left out
        EXPECT_EQ(got.target_actor(), 0);
        EXPECT_EQ(got.sender_seq(), 0U) << "nobody asked for delivery numbers";
        relay.closed(ida);
        relay.closed(idb);
        b.got.clear();
    }
}

TEST_F(WireForm, AMemberThatAsksForDeliveryNumbersGetsThemForTheRoom) {
    ida = connect(a);
    create(ida, "room");
    clientsWantDeliveryNumbers = true;
    idb = connect(b);
    joinNamed(idb, "room", 0);
    wire::ClientMessage message = numbered(9, {1, 0}, wire::TARGET_ALL);
    message.set_seq(4);
    receive(ida, message, 0);
    EXPECT_EQ(b.last(wire::ServerMessage::kCall).call().sender_seq(), 4U);
}

TEST_F(WireForm, AClientOfAnotherWireVersionIsRefusedClearly) {
    for (const std::uint32_t version : {0U, wire::kWireVersion + 1}) {
        FakePeer peer;
        const ConnectionId id = relay.open(peer);
        wire::ClientMessage hello;
        hello.mutable_hello()->set_game_version("v2.3");
        hello.mutable_hello()->set_wire_version(version);
        receive(id, hello, 0);
        EXPECT_EQ(peer.lastError(), "wire_version");
        EXPECT_TRUE(peer.closed);
        EXPECT_EQ(peer.count(wire::ServerMessage::kWelcome), 0U);
    }
    EXPECT_EQ(relay.metrics().refusals.of("wire_version"), 2U);
}

TEST_F(WireForm, TheServerCountsEveryFrameByKindAndMessageNumber) {
    seat();
    using Way = WireCounts::Way;
    const WireCounts& counts = relay.wire();
    const WireTally inBefore = counts.total(Way::In);
    const WireTally outBefore = counts.total(Way::Out);
    wire::ClientMessage message = numbered(5, {1, 3, 7, 0, 7});
    message.set_seq(1);
    const std::string frame = message.SerializeAsString();
    relay.receive(ida, frame, 0);
    const WireTally in = counts.ofCall(Way::In, 5);
    EXPECT_EQ(in.frames, 1U);
    // The payload and the framing of a masked client frame.
    EXPECT_EQ(in.bytes, frame.size() + 6);
    EXPECT_EQ(counts.total(Way::In).bytes - inBefore.bytes, in.bytes);
    const WireTally out = counts.ofCall(Way::Out, 5);
    ASSERT_EQ(out.frames, 1U);
    const std::string relayed = b.last(wire::ServerMessage::kCall).SerializeAsString();
    EXPECT_EQ(out.bytes, relayed.size() + 2);
    EXPECT_EQ(counts.total(Way::Out).bytes - outBefore.bytes, out.bytes);
    EXPECT_EQ(counts.ofKind(Way::In, WireCounts::kCallKind).frames, 1U);

    wire::ClientMessage keepAlive;
    keepAlive.mutable_keep_alive();
    receive(ida, keepAlive, 0);
    EXPECT_EQ(counts.ofKind(Way::In, WireCounts::kKeepAliveKind).frames, 1U);
    EXPECT_EQ(counts.ofKind(Way::Out, WireCounts::kKeepAliveAckKind).frames, 1U);
}

TEST(WireFrames, ThePeekReadsKindAndMethodAndSurvivesBrokenFrames) {
    wire::ServerMessage named;
    named.set_seq(300);
    named.mutable_call()->set_name("ping");
    const std::string namedFrame = named.SerializeAsString();
    const FrameKind byName = peekFrame(namedFrame);
    EXPECT_EQ(byName.kind, WireCounts::kCallKind);
    EXPECT_EQ(byName.method, -1);
    EXPECT_EQ(byName.name, "ping");

    wire::ServerMessage joined;
    joined.set_seq(2);
    joined.mutable_member_back()->set_actor(3);
    EXPECT_EQ(peekFrame(joined.SerializeAsString()).kind,
              static_cast<std::uint32_t>(wire::ServerMessage::kMemberBack));

    const std::string call = numbered(17, {1}).SerializeAsString();
    EXPECT_EQ(peekFrame(call).method, 17);
    for (std::size_t cut = 0; cut < call.size(); ++cut) {
        const FrameKind part = peekFrame(std::string_view(call).substr(0, cut));
        EXPECT_TRUE(part.method == -1 || part.method == 17) << cut;
    }
    EXPECT_EQ(peekFrame("\xff\xff\xff").kind, 0U);
}

// A client chooses the names of its calls: the counts keep so many of them apart.
TEST(WireFrames, CallsByNameAreCountedUnderBoundedNames) {
    WireCounts counts;
    for (int i = 0; i < 100; ++i) {
        wire::ClientMessage message;
        message.mutable_call()->set_name(std::string("m").append(std::to_string(i)));
        counts.countIn(message.SerializeAsString());
    }
    const auto named = counts.namedCalls(WireCounts::Way::In);
    EXPECT_EQ(named.size(), WireCounts::kNames + 1);
    const auto other = named.find(std::string(WireCounts::kOtherNames));
    ASSERT_NE(other, named.end());
    EXPECT_EQ(other->second.frames, 100 - WireCounts::kNames);
    EXPECT_EQ(counts.total(WireCounts::Way::In).frames, 100U);
}

TEST(WireFrames, WebSocketFramingFollowsThePayloadLength) {
    struct Case {
        std::size_t bytes;
        bool masked;
        std::size_t header;
    };
    for (const Case& c : {Case{0, false, 2}, Case{125, false, 2}, Case{126, false, 4},
                          Case{65535, true, 8}, Case{65536, false, 10}, Case{20, true, 6}}) {
        EXPECT_EQ(webSocketHeader(c.bytes, c.masked), c.header) << c.bytes;
    }
}

}  // namespace
}  // namespace kaz::server
