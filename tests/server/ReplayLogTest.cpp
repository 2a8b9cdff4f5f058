// The rooms' replay logs: the ring keeps every frame's bytes, receivers and sequence number
// whole across its wrap, grows and shrinks with what it keeps and holds nothing when
// empty; and what a room keeps: nothing where nobody can resume, what a member whose
// connection died or stalled unnoticed may have missed, and everything (to the limit)
// while a member is away.
#include <gtest/gtest.h>

#include <map>

#include "RelayFixture.h"
#include "relay/ReplayLog.h"

namespace kaz::server {
namespace {

struct Kept {
    ReplayLog::Entry entry;
    std::string frame;
};

std::vector<Kept> keptIn(const ReplayLog& log) {
    std::vector<Kept> out;
    log.forEach([&](const ReplayLog::Entry& e, std::string frame) {
        out.push_back({e, std::move(frame)});
    });
    return out;
}

std::string frameOf(std::uint64_t seq, std::size_t size) {
    std::string frame(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        frame[i] = static_cast<char>('a' + (seq * 7 + i) % 26);
    }
    return frame;
}

// Frames of these sizes pushed and popped in a sliding window: every frame read back is
// the one pushed, wherever the ring's end fell.
TEST(ReplayLog, FramesComeBackWholeAcrossTheRingsWrap) {
    const struct {
        const char* name;
        std::size_t size;
        std::size_t window;  // frames kept at once
    } cases[] = {
        {"small frames", 7, 40},
        {"frames near the header's size", 16, 33},
        {"frames larger than a ring's first size", 1500, 5},
        {"empty frames", 0, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayLog log;
        std::uint64_t front = 1;
        for (std::uint64_t seq = 1; seq <= 400; ++seq) {
            const std::int32_t only = seq % 3 == 0 ? static_cast<std::int32_t>(seq % 5 + 1) : 0;
            const std::int32_t except = only == 0 ? static_cast<std::int32_t>(seq % 4) : 0;
            log.push({seq, only, except, static_cast<double>(seq) / 10.0}, frameOf(seq, c.size));
            while (log.size() > c.window) {
                log.popFront();
                ++front;
            }
            ASSERT_EQ(log.front().seq, front);
        }
        const std::vector<Kept> kept = keptIn(log);
        ASSERT_EQ(kept.size(), c.window);
        std::size_t bytes = 0;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const std::uint64_t seq = front + k;
            EXPECT_EQ(kept[k].entry.seq, seq);
            EXPECT_EQ(kept[k].frame, frameOf(seq, c.size));
            const std::int32_t only = seq % 3 == 0 ? static_cast<std::int32_t>(seq % 5 + 1) : 0;
            EXPECT_EQ(kept[k].entry.only, only);
            EXPECT_EQ(kept[k].entry.except, only == 0 ? static_cast<std::int32_t>(seq % 4) : 0);
            EXPECT_DOUBLE_EQ(kept[k].entry.at, static_cast<double>(seq) / 10.0);
            bytes += kept[k].frame.size();
        }
        EXPECT_EQ(log.frameBytes(), bytes);
    }
}

TEST(ReplayLog, GrowsToWhatItKeepsShrinksAgainAndHoldsNothingEmpty) {
    ReplayLog log;
    EXPECT_EQ(log.capacity(), 0U);
    for (std::uint64_t seq = 1; seq <= 1000; ++seq) {
        log.push({seq, 0, 0, 0.0}, frameOf(seq, 60));
    }
    // 1,000 frames of 60 bytes and their headers, and a margin below half as much again.
    EXPECT_GE(log.capacity(), 60'000U);
    EXPECT_LT(log.capacity(), 60'000U * 3 / 2 + 16'000U);
    while (log.size() > 10) {
        log.popFront();
    }
    EXPECT_LT(log.capacity(), 4096U) << "a log that keeps little holds little";
    EXPECT_EQ(keptIn(log).front().frame, frameOf(991, 60));
    while (!log.empty()) {
        log.popFront();
    }
    EXPECT_EQ(log.capacity(), 0U);
    EXPECT_EQ(log.frameBytes(), 0U);
    // And it starts again from any number.
    log.push({5000, 2, 0, 1.0}, "again");
    ASSERT_EQ(keptIn(log).size(), 1U);
    EXPECT_EQ(keptIn(log).front().entry.seq, 5000U);
}

// A room of two that can resume (or not), on the test's own clock.
class RoomReplay : public RelayTest {
protected:
    static Limits limits() {
        Limits l;
        l.resumeWindow = 30.0;
        l.replayBytes = 64 * 1024;
        return l;
    }
    RoomReplay() : RelayTest(limits()) {}

    void seatPair(bool canResume) {
        clientsCanResume = canResume;
        ida = connect(a);
        create(ida, "room", 4, now);
        idb = connect(b);
        joinNamed(idb, "room", now);
        ASSERT_NE(b.joined(), nullptr);
        bJoined = *b.joined();
    }
    void call(ConnectionId id, const std::string& method) {
        wire::ClientMessage m = callOf(method, wire::TARGET_OTHERS, std::string(40, 'x'));
        m.set_seq(++seqs[id]);
        receive(id, m, now);
    }
    void keepAlive(ConnectionId id) {
        wire::ClientMessage m;
        m.mutable_keep_alive();
        receive(id, m, now);
    }
    // b comes back on a new connection, saying it has everything up to `lastSeq`.
    FakePeer& resumeB(std::uint64_t lastSeq) {
        idb2 = connect(b2);
        wire::ClientMessage m;
        m.mutable_resume()->set_room("room");
        m.mutable_resume()->set_actor(bJoined.actor());
        m.mutable_resume()->set_token(bJoined.resume_token());
        m.mutable_resume()->set_last_seq(lastSeq);
        receive(idb2, m, now);
        return b2;
    }
    [[nodiscard]] std::uint64_t lastSeqOf(const FakePeer& peer) const {
        return peer.got.back().seq();
    }

    double now = 0.0;
    FakePeer a, b, b2;
    ConnectionId ida = 0, idb = 0, idb2 = 0;
    std::map<ConnectionId, std::uint64_t> seqs;
    wire::RoomJoined bJoined;
};

TEST_F(RoomReplay, ARoomWhereNobodyCanResumeKeepsNothing) {
    seatPair(false);
    for (int i = 0; i < 50; ++i) {
        now += 0.1;
        call(ida, "from-a-" + std::to_string(i));
        call(idb, "from-b-" + std::to_string(i));
    }
    EXPECT_EQ(b.calls().size(), 50U);
    EXPECT_EQ(relay.stats().replayBytes, 0U);
}

TEST_F(RoomReplay, WhatAMemberHeardLongAgoMayHaveMissedIsKeptForItsResume) {
    seatPair(true);
    call(ida, "seen");
    const std::uint64_t seen = lastSeqOf(b);
    // b's link dies unnoticed at 1 s: it hears nothing more, says nothing more.
    now = 1.0;
    keepAlive(idb);
    for (int i = 0; i < 20; ++i) {
        now = 2.0 + i * 0.25;
        call(ida, "missed" + std::to_string(i));
    }
    now = 8.0;
    FakePeer& back = resumeB(seen);
    ASSERT_EQ(back.count(wire::ServerMessage::kResumed), 1U);
    const std::vector<std::string> calls = back.calls();
    ASSERT_EQ(calls.size(), 20U);
    EXPECT_EQ(calls.front(), "missed0");
    EXPECT_EQ(calls.back(), "missed19");
}

TEST_F(RoomReplay, WhatAStalledLinkDeliversLateIsNoSignThatTheMemberHasWhatItMissed) {
    seatPair(true);
    call(ida, "seen");
    const std::uint64_t seen = lastSeqOf(b);
    // b's link stalls at 1 s: it hears nothing, and what it says waits on the way.
    now = 1.0;
    keepAlive(idb);
    for (int i = 0; i < 20; ++i) {
        now = 2.0 + i * 0.25;
        call(ida, "missed" + std::to_string(i));
    }
    // At 9 s the stall ends: b's old keep-alives arrive at last, while b itself has given
    // the link up and comes back on a new one.
    now = 9.0;
    keepAlive(idb);
    keepAlive(idb);
    call(ida, "after");
    now = 9.5;
    FakePeer& back = resumeB(seen);
    ASSERT_EQ(back.count(wire::ServerMessage::kResumed), 1U);
    const std::vector<std::string> calls = back.calls();
    ASSERT_EQ(calls.size(), 21U);
    EXPECT_EQ(calls.front(), "missed0");
    EXPECT_EQ(calls.back(), "after");
}

TEST_F(RoomReplay, WhatEveryMemberHasSinceIsGivenBack) {
    seatPair(true);
    const std::uint64_t old = lastSeqOf(b);
    for (int i = 0; i < 20; ++i) {
        call(ida, "early" + std::to_string(i));
    }
    EXPECT_GT(relay.stats().replayBytes, 0U);
    // Both keep speaking, well past those calls: the room keeps none of them any more.
    for (now = 1.0; now <= 10.0; now += 1.0) {
        keepAlive(ida);
        keepAlive(idb);
    }
    EXPECT_EQ(relay.stats().replayBytes, 0U);
    // A resume that claims to miss them is refused, as one past the limit is: a clean leave.
    FakePeer& back = resumeB(old);
    EXPECT_EQ(back.count(wire::ServerMessage::kResumeRefused), 1U);
    EXPECT_EQ(a.count(wire::ServerMessage::kMemberLeft), 1U);
}

TEST_F(RoomReplay, WhileAMemberIsAwayEverythingIsKeptHoweverLongAgo) {
    seatPair(true);
    const std::uint64_t seen = lastSeqOf(b);
    relay.dropped(idb, "gone", now, false);
    for (int i = 0; i < 25; ++i) {
        now = 1.0 + i;
        if (i < 20) {
            call(ida, "while-away" + std::to_string(i));
        }
        keepAlive(ida);
    }
    FakePeer& back = resumeB(seen);
    ASSERT_EQ(back.count(wire::ServerMessage::kResumed), 1U);
    EXPECT_EQ(back.calls().size(), 20U);
    EXPECT_GT(relay.stats().replayBytes, 0U);
    // Back, and both heard from since: the room lets go of what both have.
    for (now = 26.0; now <= 30.0; now += 1.0) {
        keepAlive(ida);
        keepAlive(idb2);
    }
    EXPECT_EQ(relay.stats().replayBytes, 0U);
}

}  // namespace
}  // namespace kaz::server
