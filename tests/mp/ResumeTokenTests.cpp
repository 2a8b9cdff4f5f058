// A resume token against the real server: it takes a member's place back once. Whoever
// saw an earlier one (a captured resume, plain ws:// traffic) is refused like a guesser
// once the member has resumed, and the member keeps its connection and its calls; the
// game's client resumes each time with the newest token it was given.
#include <gtest/gtest.h>

#include <string>

#include "MpFixture.h"
#include "RawPeer.h"
#include "WireVersion.h"
#include "kaz/kaz.pb.h"

namespace kaz::test {
namespace {

// A protocol connection that can resume: greeted, and either joined or resuming.
struct ResumingPeer : RawPeer {
    explicit ResumingPeer(const std::string& url) : RawPeer(url) {
        wire::ClientMessage hello;
        hello.mutable_hello()->set_game_version("v2.3");
        hello.mutable_hello()->set_wire_version(kaz::wire::kWireVersion);
        hello.mutable_hello()->set_can_resume(true);
        send(hello);
    }
    // Sends the resume; true once the server answered it (either way).
    bool resume(const std::string& room, std::int32_t actor, const std::string& token,
                std::uint64_t lastSeq, const Peers& others) {
        wire::ClientMessage m;
        m.mutable_resume()->set_room(room);
        m.mutable_resume()->set_actor(actor);
        m.mutable_resume()->set_token(token);
        m.mutable_resume()->set_last_seq(lastSeq);
        send(m);
        return pumpUntil(
            [&] {
                return has(wire::ServerMessage::kResumed) ||
                       has(wire::ServerMessage::kResumeRefused);
            },
            others);
    }
    [[nodiscard]] const wire::ServerMessage* first(wire::ServerMessage::KindCase kind) const {
        for (const auto& m : got) {
            if (m.kind_case() == kind) {
                return &m;
            }
        }
        return nullptr;
    }
    [[nodiscard]] std::uint64_t lastSeq() const {
        std::uint64_t seq = 0;
        for (const auto& m : got) {
            seq = std::max(seq, m.seq());
        }
        return seq;
    }
    [[nodiscard]] std::size_t callsNamed(const std::string& method) const {
        return static_cast<std::size_t>(std::count_if(got.begin(), got.end(), [&](const auto& m) {
            return m.has_call() && m.call().name() == method;
        }));
    }
};

TEST(ResumeToken, ACapturedTokenIsRefusedOnceTheMemberHasResumedAndThrowsNobodyOff) {
    TestServer server;
    Peer host(server.url());
    connectAll({&host});
    ASSERT_TRUE(host->createRoom("room", roomOf(4)));
    ASSERT_TRUE(pumpUntil({&host}, [&] { return host->inRoom(); }));

    ResumingPeer member(server.url());
    ASSERT_TRUE(member.pumpUntil([&] { return member.has(wire::ServerMessage::kLobbyJoined); }));
    member.join("room");
    const wire::RoomJoined joined = member.first(wire::ServerMessage::kRoomJoined)->room_joined();
    const std::string& captured = joined.resume_token();
    ASSERT_FALSE(captured.empty());
    ASSERT_TRUE(pumpUntil({&host}, [&] { return host->members().size() == 2; }));

    // The member's link is in doubt; it resumes on a new one and is given a new token,
    // then speaks there (a keep-alive, answered).
    ResumingPeer back(server.url());
    ASSERT_TRUE(back.resume("room", joined.actor(), captured, member.lastSeq(), {&host}));
    const wire::ServerMessage* resumed = back.first(wire::ServerMessage::kResumed);
    ASSERT_NE(resumed, nullptr) << "the member's own resume";
    const std::string renewed = resumed->resumed().resume_token();
    EXPECT_EQ(renewed.size(), captured.size());
    EXPECT_NE(renewed, captured);
    wire::ClientMessage keepAlive;
    keepAlive.mutable_keep_alive();
    back.send(keepAlive);
    ASSERT_TRUE(back.pumpUntil([&] { return back.has(wire::ServerMessage::kKeepAliveAck); }));

    // Whoever captured the first token, now or much later: refused as a guess, the
    // member's place and connection untouched.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ResumingPeer taker(server.url());
        ASSERT_TRUE(taker.resume("room", joined.actor(), captured, 0, {&host}));
        const wire::ServerMessage* refused = taker.first(wire::ServerMessage::kResumeRefused);
        ASSERT_NE(refused, nullptr) << "attempt " << attempt;
        EXPECT_EQ(refused->resume_refused().cause(), "no such member to resume");
        EXPECT_FALSE(taker.has(wire::ServerMessage::kResumed));
    }
    ASSERT_TRUE(host->call("forTheMember", {}, CallTarget::Member, joined.actor()));
    ASSERT_TRUE(back.pumpUntil([&] { return back.callsNamed("forTheMember") == 1; }, {&host}));
    EXPECT_FALSE(back.closed) << back.closeCause;
    EXPECT_FALSE(host.sawPrefix("memberLeft:"));
    EXPECT_EQ(host.actors().size(), 2U);
    EXPECT_EQ(server.server().stats().resumes, 1U);
}

// The game's client resumes twice: the second resume must show the token the first one
// gave (the one from joining is spent by then).
TEST(ResumeToken, TheClientResumesAgainWithTheNewestToken) {
    server::Limits limits;
    limits.pingTimeout = 0.3;  // a client that stops answering is let go quickly
    TestServer server(limits);
    Peer host(server.url()), member(server.url());
    connectAll({&host, &member});
    seat({&host, &member}, "room");
    const std::int32_t actor = member->localMember()->actorNumber;
    const std::string away = "away:" + std::to_string(actor);
    const std::string back = "back:" + std::to_string(actor);

    for (int drop = 1; drop <= 2; ++drop) {
        // The member's client stops answering: the server lets its link go and keeps its
        // place; polled again, the client takes the place back.
        const auto aways = std::count(host.events.begin(), host.events.end(), away);
        ASSERT_TRUE(pumpUntil(
            {&host},
            [&] { return std::count(host.events.begin(), host.events.end(), away) > aways; }))
            << "drop " << drop;
        const auto backs = std::count(host.events.begin(), host.events.end(), back);
        ASSERT_TRUE(pumpUntil({&host, &member},
                              [&] {
                                  return std::count(host.events.begin(), host.events.end(), back) >
                                             backs &&
                                         !member->resuming();
                              }))
            << "drop " << drop << ": " << ::testing::PrintToString(member.events);
        EXPECT_EQ(member->resumes(), static_cast<std::uint64_t>(drop));
        roundTrip(member);
    }
    EXPECT_FALSE(member.sawPrefix("lost:")) << ::testing::PrintToString(member.events);
    EXPECT_FALSE(host.sawPrefix("memberLeft:"));
    EXPECT_EQ(member->localMember()->actorNumber, actor);
    EXPECT_EQ(server.server().stats().resumes, 2U);
}

}  // namespace
}  // namespace kaz::test
