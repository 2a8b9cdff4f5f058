// The relay's resume rules on a clock of the test's own: a dropped member is away for the
// window and then leaves; a resume needs the member's token; what was missed is replayed
// from the room's recent messages, and refused as a clean leave when no longer kept;
// numbered messages sent again are handled once.
#include <gtest/gtest.h>

#include <algorithm>

#include "RelayFixture.h"

namespace kaz::server {
namespace {

class ResumeRelay : public RelayTest {
protected:
    static Limits limits() {
        Limits l;
        l.resumeWindow = 30.0;
        l.replayBytes = 600;
        return l;
    }
    ResumeRelay() : RelayTest(limits()) {
        clientsCanResume = true;
        clientsWantDeliveryNumbers = true;  // the calls show the numbers the server has
    }

    void call(ConnectionId id, const std::string& method, std::uint64_t seq) {
        wire::ClientMessage m = callOf(method, wire::TARGET_OTHERS);
        m.set_seq(seq);
        receive(id, m, now);
    }
    void resume(ConnectionId id, const wire::RoomJoined& as, std::uint64_t lastSeq,
                const std::string& token = {}) {
        wire::ClientMessage m;
        m.mutable_resume()->set_room("room");
        m.mutable_resume()->set_actor(as.actor());
        m.mutable_resume()->set_token(token.empty() ? as.resume_token() : token);
        m.mutable_resume()->set_last_seq(lastSeq);
        receive(id, m, now);
    }
    // A seated pair: a (the master) and b, both able to resume.
    void seatPair() {
        ida = connect(a);
        create(ida, "room");
        idb = connect(b);
        joinNamed(idb, "room", now);
        ASSERT_NE(b.joined(), nullptr);
        bJoined = *b.joined();
    }

    double now = 0.0;
    FakePeer a, b;
    ConnectionId ida = 0, idb = 0;
    wire::RoomJoined bJoined;
};

TEST_F(ResumeRelay, ADroppedMemberIsAwayForTheWindowThenLeaves) {
    seatPair();
    relay.dropped(idb, "gone", now, false);
    EXPECT_EQ(a.count(wire::ServerMessage::kMemberAway), 1U);
    EXPECT_EQ(a.count(wire::ServerMessage::kMemberLeft), 0U);
    EXPECT_EQ(relay.stats().members, 2U);
    EXPECT_EQ(relay.stats().awayMembers, 1U);
    relay.tick(now = 29.9);
    EXPECT_EQ(a.count(wire::ServerMessage::kMemberLeft), 0U);
    relay.tick(now = 30.0);
    EXPECT_EQ(a.count(wire::ServerMessage::kMemberLeft), 1U);
    EXPECT_EQ(relay.stats().members, 1U);
    EXPECT_EQ(relay.stats().awayMembers, 0U);
}

TEST_F(ResumeRelay, AClientThatCannotResumeLeavesAtOnce) {
    ida = connect(a);
    create(ida, "room");
    clientsCanResume = false;
    idb = connect(b);
    joinNamed(idb, "room", now);
    relay.dropped(idb, "gone", now, false);
    EXPECT_EQ(a.count(wire::ServerMessage::kMemberAway), 0U);
    EXPECT_EQ(a.count(wire::ServerMessage::kMemberLeft), 1U);
    EXPECT_EQ(b.joined()->resume_token(), "") << "no token for an older client";
}

TEST_F(ResumeRelay, AResumeTakesThePlaceBackAndGetsWhatItMissed) {
    seatPair();
    call(ida, "before", 1);
    const std::uint64_t seen = b.got.back().seq();
    relay.dropped(idb, "gone", now, false);
    call(ida, "missed1", 2);
    call(ida, "missed2", 3);
    FakePeer b2;
    const ConnectionId idb2 = connect(b2);
    now = 10.0;
    resume(idb2, bJoined, seen);
    ASSERT_EQ(b2.count(wire::ServerMessage::kResumed), 1U);
    EXPECT_EQ(b2.calls(), (std::vector<std::string>{"missed1", "missed2"}));
    EXPECT_EQ(a.count(wire::ServerMessage::kMemberBack), 1U);
    // The same member: its calls reach a stamped with its old actor number.
    call(idb2, "afterwards", 1);
    ASSERT_TRUE(a.got.back().has_call());
    EXPECT_EQ(a.got.back().call().sender(), bJoined.actor());
    // And the window no longer runs for it.
    relay.tick(now = 100.0);
    EXPECT_EQ(a.count(wire::ServerMessage::kMemberLeft), 0U);
}

TEST_F(ResumeRelay, NumberedMessagesSentAgainAreHandledOnce) {
    seatPair();
    call(idb, "one", 1);
    call(idb, "two", 2);
    relay.dropped(idb, "gone", now, false);
    FakePeer b2;
    const ConnectionId idb2 = connect(b2);
    resume(idb2, bJoined, bJoined.seq());
    ASSERT_EQ(b2.count(wire::ServerMessage::kResumed), 1U);
    const auto resumed =
        std::find_if(b2.got.begin(), b2.got.end(), [](const auto& m) { return m.has_resumed(); });
    ASSERT_NE(resumed, b2.got.end());
    EXPECT_EQ(resumed->resumed().last_client_seq(), 2U) << "the server has both";
    // The client sends again what it is not sure of, then goes on.
    call(idb2, "two", 2);
    call(idb2, "three", 3);
    EXPECT_EQ(a.calls(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(a.got.back().call().sender_seq(), 3U);
}

// A client that numbered a message may leave the next numbers out: the server counts on,
// over a resume too; one that never numbers is never numbered.
TEST_F(ResumeRelay, ALeftOutNumberIsTheNextOne) {
    seatPair();
    call(idb, "one", 1);
    call(idb, "two", 0);
    call(idb, "three", 0);
    relay.dropped(idb, "gone", now, false);
    FakePeer b2;
    const ConnectionId idb2 = connect(b2);
    resume(idb2, bJoined, bJoined.seq());
    const auto resumed =
        std::find_if(b2.got.begin(), b2.got.end(), [](const auto& m) { return m.has_resumed(); });
    ASSERT_NE(resumed, b2.got.end());
    EXPECT_EQ(resumed->resumed().last_client_seq(), 3U);
    // Sent again with its number, then on without.
    call(idb2, "three", 3);
    call(idb2, "four", 0);
    EXPECT_EQ(a.calls(), (std::vector<std::string>{"one", "two", "three", "four"}));
    std::vector<std::uint64_t> numbers;
    for (const auto& m : a.got) {
        if (m.has_call()) {
            numbers.push_back(m.call().sender_seq());
        }
    }
    EXPECT_EQ(numbers, (std::vector<std::uint64_t>{1, 2, 3, 4}));

    call(ida, "unnumbered", 0);
    call(ida, "unnumbered", 0);
    ASSERT_EQ(b2.calls().size(), 2U);
    EXPECT_EQ(b2.got.back().call().sender_seq(), 0U);
}

TEST_F(ResumeRelay, AWrongTokenTouchesNobody) {
    seatPair();
    relay.dropped(idb, "gone", now, false);
    FakePeer guesser;
    const ConnectionId id = connect(guesser);
    resume(id, bJoined, bJoined.seq(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(guesser.count(wire::ServerMessage::kResumeRefused), 1U);
    EXPECT_EQ(a.count(wire::ServerMessage::kMemberLeft), 0U);
    EXPECT_EQ(relay.stats().awayMembers, 1U) << "the place is still kept";
}

TEST_F(ResumeRelay, WhatIsNoLongerKeptRefusesTheResumeAsACleanLeave) {
    seatPair();
    const std::uint64_t seen = bJoined.seq();
    relay.dropped(idb, "gone", now, false);
    for (int i = 0; i < 20; ++i) {
        call(ida, "filler-" + std::to_string(i) + std::string(40, 'x'), 10U + i);
    }
    FakePeer b2;
    const ConnectionId idb2 = connect(b2);
    resume(idb2, bJoined, seen);
    EXPECT_EQ(b2.count(wire::ServerMessage::kResumeRefused), 1U);
    EXPECT_EQ(b2.count(wire::ServerMessage::kResumed), 0U);
    EXPECT_EQ(a.count(wire::ServerMessage::kMemberLeft), 1U);
    EXPECT_EQ(relay.stats().members, 1U);
}

// The room no longer keeps messages both members had time to get; those were the other's
// own calls, never sent to it, so nothing it was sent is missing and it takes its place back.
TEST_F(ResumeRelay, WhatNoLongerKeptWasNeverSentToTheMemberRefusesNoResume) {
    seatPair();
    call(ida, "for-b", 1);
    const std::uint64_t seen = b.got.back().seq();
    call(idb, "own-1", 1);
    call(idb, "own-2", 2);
    // Both members go on being heard, as their keep-alives have them.
    wire::ClientMessage alive;
    alive.mutable_keep_alive();
    for (now = 2.0; now <= 10.0; now += 2.0) {
        receive(ida, alive, now);
        receive(idb, alive, now);
    }
    relay.dropped(idb, "gone", now, false);
    FakePeer b2;
    const ConnectionId idb2 = connect(b2);
    resume(idb2, bJoined, seen);
    EXPECT_EQ(b2.count(wire::ServerMessage::kResumeRefused), 0U);
    ASSERT_EQ(b2.count(wire::ServerMessage::kResumed), 1U);
    EXPECT_TRUE(b2.calls().empty());
    EXPECT_EQ(a.count(wire::ServerMessage::kMemberLeft), 0U);
    EXPECT_EQ(relay.stats().members, 2U);
}

TEST_F(ResumeRelay, ANewConnectionTakesOverOneNotYetNoticedDead) {
    seatPair();
    FakePeer b2;
    const ConnectionId idb2 = connect(b2);
    resume(idb2, bJoined, bJoined.seq());
    EXPECT_EQ(b2.count(wire::ServerMessage::kResumed), 1U);
    EXPECT_TRUE(b.closed) << "the old connection goes";
    // Its end, when the transport reports it, is no departure.
    relay.closed(idb);
    EXPECT_EQ(a.count(wire::ServerMessage::kMemberLeft), 0U);
    EXPECT_EQ(relay.stats().members, 2U);
}

// A drain takes no new games, but a member of a room it holds is no new game: it comes back.
TEST_F(ResumeRelay, WhileDrainingADroppedMemberStillTakesItsPlaceBack) {
    seatPair();
    relay.setDraining(true);
    const std::uint64_t seen = b.got.back().seq();
    relay.dropped(idb, "gone", now, false);
    FakePeer b2;
    const ConnectionId idb2 = connect(b2);
    resume(idb2, bJoined, seen);
    EXPECT_EQ(b2.count(wire::ServerMessage::kResumed), 1U);
    EXPECT_FALSE(b2.closed);
    EXPECT_EQ(a.count(wire::ServerMessage::kMemberBack), 1U);
    EXPECT_TRUE(relay.holdsRooms());
}

// The token the last Resumed message to this peer gave.
std::string resumedToken(const FakePeer& peer) {
    for (auto m = peer.got.rbegin(); m != peer.got.rend(); ++m) {
        if (m->has_resumed()) {
            return m->resumed().resume_token();
        }
    }
    return "";
}

// A token takes the place back once. Until the server hears from the connection that
// showed it, the same token may come again (the answer with the new one was lost with
// that link); after that it is refused as a guess is, and nobody's place changes.
TEST_F(ResumeRelay, EachResumeGivesANewTokenAndTheShownOneIsSpentOnceTheClientSpeaks) {
    seatPair();
    relay.dropped(idb, "gone", now, false);
    FakePeer b2;
    const ConnectionId idb2 = connect(b2);
    resume(idb2, bJoined, bJoined.seq());
    ASSERT_EQ(b2.count(wire::ServerMessage::kResumed), 1U);
    const std::string second = resumedToken(b2);
    EXPECT_EQ(second.size(), bJoined.resume_token().size());
    EXPECT_NE(second, bJoined.resume_token());

    // Not heard from yet: its link drops, and the same token takes the place again.
    relay.dropped(idb2, "gone again", now, false);
    FakePeer b3;
    const ConnectionId idb3 = connect(b3);
    resume(idb3, bJoined, bJoined.seq());
    ASSERT_EQ(b3.count(wire::ServerMessage::kResumed), 1U);
    const std::string third = resumedToken(b3);
    EXPECT_NE(third, second);
    // The client speaks on its new link: the first token is spent, and so is the second
    // (handed out on a link that never read it).
    wire::ClientMessage keepAlive;
    keepAlive.mutable_keep_alive();
    receive(idb3, keepAlive, now);
    for (const std::string& spent : {bJoined.resume_token(), second}) {
        FakePeer taker;
        const ConnectionId idt = connect(taker);
        resume(idt, bJoined, bJoined.seq(), spent);
        EXPECT_EQ(taker.count(wire::ServerMessage::kResumeRefused), 1U);
        EXPECT_EQ(taker.count(wire::ServerMessage::kResumed), 0U);
    }
    EXPECT_FALSE(b3.closed) << "the member keeps its connection";
    EXPECT_EQ(a.count(wire::ServerMessage::kMemberLeft), 0U);
    call(ida, "toB", 5);
    EXPECT_EQ(b3.calls().back(), "toB");
    // The newest token works, once more.
    FakePeer b4;
    const ConnectionId idb4 = connect(b4);
    resume(idb4, bJoined, b3.got.back().seq(), third);
    EXPECT_EQ(b4.count(wire::ServerMessage::kResumed), 1U);
    EXPECT_TRUE(b3.closed);
}

}  // namespace
}  // namespace kaz::server
