// Resume: a member whose connection drops without a close keeps its place (its actor
// number, its properties, the master role) for the resume window, the room hearing that
// it is away. A new connection that shows the member's token takes the place back; what
// the room sent since the last message the client has is replayed from the room's
// recent messages, and the client's numbered messages that had already arrived are not
// handled twice. Past the window, or when the room no longer keeps what is missing, the
// member leaves as any leaver does.
//
// A token works for one resume: the resume hands out a new one, and a resume that shows
// a spent token is refused as a guess is, touching nobody. The token shown stays good only
// until the server hears from the connection that showed it, which the client does as soon
// as it reads its new token: a link lost before that answer arrived is resumed with the
// same token again, instead of losing the seat.
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <stdexcept>

#include "kaz/kaz.pb.h"
#include "relay/Relay.h"
#include "relay/ResumeToken.h"

namespace kaz::server {

std::string newResumeToken() {
    // 128 bits from the kernel's generator in one call: std::random_device reads the
    // processor's own source here, a word at a time, at about 23 us a word, and a node
    // makes one token for every seat it claims.
    std::array<unsigned char, 16> bits{};
    std::size_t got = 0;
    while (got < bits.size()) {
        const ssize_t n = ::getrandom(bits.data() + got, bits.size() - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw std::runtime_error("no random bits for a token");
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    token.reserve(bits.size() * 2);
    for (const unsigned char byte : bits) {
        token.push_back(kHex[byte >> 4U]);
        token.push_back(kHex[byte & 0xFU]);
    }
    return token;
}

bool sameToken(std::string_view a, std::string_view b) {
    if (a.size() != b.size() || a.empty()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

namespace {

// A message sent this long before a member's message reached the server is taken to have
// reached that member: what a live connection may still have on its way to the client.
constexpr double kInFlightSeconds = 2.0;
// A member that can resume is heard at least this often (the game's clients send a
// keep-alive every 2 s): past a silence this long its link may have been lost, and what
// arrives after it may have been held on the way (a stalled link), so it is no sign that
// the member has what was sent meanwhile.
constexpr double kDoubtAfterSeconds = 3.0;

}  // namespace

Frame Relay::stamp(Room& room, wire::ServerMessage& message, std::int32_t only,
                   std::int32_t except) {
    message.set_seq(++room.seq);
    Frame frame = std::make_shared<const std::string>(message.SerializeAsString());
    const std::size_t held = room.replay.capacity();
    room.replay.push({room.seq, only, except, mLastNow}, *frame);
    trimReplay(room, held);
    return frame;
}

void Relay::heard(Connection& conn) {
    if (mLastNow - conn.lastHeard > kDoubtAfterSeconds) {
        // Heard again after a silence: until the member could have resumed on a new link,
        // the room keeps what was sent since the silence began.
        if (conn.doubtUntil <= mLastNow) {
            conn.doubtFrom = conn.lastHeard;
        }
        conn.doubtUntil = mLastNow + std::max(0.0, mLimits.resumeWindow);
    }
    conn.lastHeard = mLastNow;
    Room* room = conn.room;
    if (room != nullptr && !room->replay.empty() &&
        room->replay.front().at < mLastNow - kInFlightSeconds) {
        trimReplay(*room, room->replay.capacity());
    }
}

void Relay::trimReplay(Room& room, std::size_t held) {
    // What a member that resumes may be missing: while one is away, all that the limit
    // keeps; else what was sent since the earliest last message of a member that can
    // resume (its connection may have died unnoticed since), or since the start of a
    // recent silence of one, with what may still have been on its way; in a room where
    // nobody can resume, nothing.
    bool away = false;
    std::optional<double> since;
    for (const Connection* member : room.members) {
        if (member->peer == nullptr) {
            away = true;
            break;
        }
        if (!member->resumeToken.empty()) {
            double from = member->lastHeard;
            if (member->doubtUntil > mLastNow) {
                from = std::min(from, member->doubtFrom);
            }
            from -= kInFlightSeconds;
            since = since ? std::min(*since, from) : from;
        }
    }
    ReplayLog& replay = room.replay;
    while (!replay.empty()) {
        const bool over = replay.frameBytes() > mLimits.replayBytes;
        const bool unneeded = !away && (!since || replay.front().at < *since);
        if (!over && !unneeded) {
            break;
        }
        const ReplayLog::Entry& dropped = replay.front();
        for (const Connection* member : room.members) {
            const bool forIt =
                dropped.only != 0 ? dropped.only == member->actor : dropped.except != member->actor;
            if (forIt) {
                room.replayDroppedFor[member->actor] = dropped.seq;
            }
        }
        replay.popFront();
    }
    mReplayBytes = mReplayBytes - held + replay.capacity();
}

bool Relay::alreadyHandled(Connection& conn, wire::ClientMessage& message) {
    using wire::ClientMessage;
    const auto kind = message.kind_case();
    const bool numbered = kind == ClientMessage::kCall || kind == ClientMessage::kSetProperties ||
                          kind == ClientMessage::kSetRoomFlags;
    if (!numbered || conn.room == nullptr) {
        return false;
    }
    if (message.seq() == 0) {
        // A client that numbered a message on this connection numbers them all, in order:
        // one that leaves the number out is the next (a client that never numbers, never).
        if (!conn.seqShown) {
            return false;
        }
        message.set_seq(conn.lastClientSeq + 1);
    }
    conn.seqShown = true;
    if (message.seq() <= conn.lastClientSeq) {
        return true;
    }
    conn.lastClientSeq = message.seq();
    return false;
}

void Relay::keepAlive(Connection& conn) {
    wire::ServerMessage ack;
    ack.mutable_keep_alive_ack()->set_last_client_seq(conn.lastClientSeq);
    send(conn, ack);
}

void Relay::dropped(ConnectionId id, std::string_view reason, double now, bool stillOpen) {
    mLastNow = std::max(mLastNow, now);
    const auto found = mConnections.find(id);
    if (found == mConnections.end()) {
        return;
    }
    Connection& conn = found->second;
    if (conn.closing || conn.room == nullptr || !conn.canResume || mLimits.resumeWindow <= 0) {
        if (stillOpen) {
            fail(id, "ping_timeout", reason);  // the transport tells `closed` when it is done
        } else {
            closed(id);
        }
        return;
    }
    Peer* peer = conn.peer;
    conn.peer = nullptr;
    if (conn.address != nullptr) {
        // The address's connection is gone; the place is kept without it.
        mAddresses.detach(*conn.address, mLastNow);
        conn.address = nullptr;
    }
    conn.closing = true;  // nothing is sent to it while it is away
    conn.awaySince = mLastNow;
    Room& room = *conn.room;
    mAway.insert(mConnections.extract(found));
    wire::ServerMessage away;
    away.mutable_member_away()->set_actor(conn.actor);
    sendToRoom(room, stamp(room, away, 0, conn.actor), nullptr);
    if (stillOpen) {
        // The transport closes it and then tells `closed`, which finds nothing.
        peer->close(reason);
    }
}

void Relay::tick(double now) {
    mLastNow = std::max(mLastNow, now);
    std::vector<ConnectionId> over;
    for (const auto& [id, conn] : mAway) {
        if (mLastNow - conn.awaySince >= mLimits.resumeWindow) {
            over.push_back(id);
        }
    }
    for (const ConnectionId id : over) {
        expire(id);
    }
}

void Relay::expire(ConnectionId id) {
    const auto found = mAway.find(id);
    if (found == mAway.end()) {
        return;
    }
    if (found->second.room != nullptr) {
        leave(found->second);
    }
    mAway.erase(found);
}

void Relay::refuseResume(Connection& conn, std::string_view cause) {
    wire::ServerMessage refused;
    refused.mutable_resume_refused()->set_cause(std::string(cause));
    send(conn, refused);
}

void Relay::resume(Connection& conn, const wire::ClientMessage& message) {
    const wire::Resume& request = message.resume();
    if (conn.room != nullptr) {
        refuseResume(conn, "already in a room");
        return;
    }
    Room* room = validName(request.room()) ? mDirectory.held(conn.app, request.room()) : nullptr;
    const auto place =
        room == nullptr ? std::vector<Connection*>::iterator{}
                        : std::find_if(room->members.begin(), room->members.end(),
                                       [&](Connection* m) { return m->actor == request.actor(); });
    Connection* holder = room != nullptr && place != room->members.end() ? *place : nullptr;
    // Both compared, always: the time taken says nothing about which one was near.
    const bool current = holder != nullptr && sameToken(holder->resumeToken, request.token());
    const bool stillShown = holder != nullptr && sameToken(holder->shownToken, request.token());
    if (holder == nullptr || !(current || stillShown)) {
        // Nobody's place is touched on a wrong guess.
        refuseResume(conn, "no such member to resume");
        return;
    }
    Connection& old = **place;
    const bool wasAway = mAway.contains(old.id);
    // Only what was sent to it counts: the numbers between go to the others too, and a
    // member that read all of its own may lack every one of theirs.
    const auto droppedFor = room->replayDroppedFor.find(old.actor);
    const std::uint64_t lastDroppedForIt =
        droppedFor != room->replayDroppedFor.end() ? droppedFor->second : 0;
    if (request.last_seq() < lastDroppedForIt || request.last_seq() > room->seq) {
        // What it missed is no longer kept: the member leaves, cleanly.
        if (wasAway) {
            expire(old.id);
        } else {
            fail(old.id, "resume_refused", "the room no longer keeps what the member missed");
        }
        refuseResume(conn, "what was missed is no longer kept");
        return;
    }
    // The new connection takes the place over: same actor and properties, a new token.
    conn.room = room;
    conn.actor = old.actor;
    conn.nickname = old.nickname;
    conn.properties = std::move(old.properties);
    conn.propertyBytes = old.propertyBytes;
    conn.resumeToken = newResumeToken();
    conn.shownToken = request.token();
    conn.lastClientSeq = old.lastClientSeq;
    *place = &conn;
    old.room = nullptr;
    old.actor = 0;
    if (wasAway) {
        mAway.erase(old.id);
    } else {
        // The old connection has not been noticed dead yet: it goes now, quietly.
        old.closing = true;
        old.peer->close("resumed on another connection");
    }
    ++mResumes;

    wire::ServerMessage resumed;
    resumed.mutable_resumed()->set_last_client_seq(conn.lastClientSeq);
    resumed.mutable_resumed()->set_resume_token(conn.resumeToken);
    send(conn, resumed);
    room->replay.forEach([&](const ReplayLog::Entry& entry, std::string frame) {
        const bool forIt = entry.only != 0 ? entry.only == conn.actor : entry.except != conn.actor;
        if (entry.seq > request.last_seq() && forIt) {
            post(conn, std::make_shared<const std::string>(std::move(frame)));
        }
    });
    if (wasAway) {
        wire::ServerMessage back;
        back.mutable_member_back()->set_actor(conn.actor);
        sendToRoom(*room, stamp(*room, back, 0, conn.actor), &conn);
    }
}

}  // namespace kaz::server
