// The client's side of resume: the keep-alive and silence timers, the numbered messages
// kept until the server has them, and taking the room's place back over a new link.
#include <algorithm>

#include "kaz/kaz.pb.h"
#include "platform/App.h"
#include "platform/mp/NetClient.h"

namespace kaz {

namespace {

constexpr double kLongestRetry = 2.0;
constexpr std::size_t kOutboxBytes = 1024 * 1024;
// Messages the server has not said it has, past which a keep-alive asks it even while
// other traffic shows the link alive (its answer lets the outbox go).
constexpr std::size_t kOutboxUnanswered = 32;

}  // namespace

bool NetClient::linkInDoubt() const {
    if (mResuming) {
        return true;
    }
    // The server answers every keep-alive at once: past the next one and a margin, the
    // silence is suspect.
    return linkUp() && mSettings.keepAliveInterval > 0 && mResumeWindow > 0 &&
           clockNow() - mLastHeard > mSettings.keepAliveInterval * 1.25;
}

void NetClient::forgetLink() {
    ++mGeneration;
    mLink.reset();
    mLinkOpen = false;
    mWelcomed = false;
    mInLobby = false;
    mConnectDeadline = 0;
}

bool NetClient::canResume() const {
    return mSettings.resume && mResumeWindow > 0 && !mResumeToken.empty() && mLocal != nullptr;
}

void NetClient::beginResume(const std::string& cause) {
    ++mDrops;
    mResuming = true;
    mDropCause = cause;
    const double now = clockNow();
    mResumeDeadline = now + mResumeWindow * std::max(1.0, mSettings.serverTimeRate);
    mRetryWait = mSettings.resumeRetry;
    mNextAttemptAt = now;  // at once: most drops are a moment's
    log(std::string("multiplayer: connection dropped (").append(cause).append("), resuming"));
    onResuming.raise(true);
}

void NetClient::retryResume(const std::string& cause) {
    mDropCause = cause;
    mNextAttemptAt = clockNow() + mRetryWait;
    mRetryWait = std::min(kLongestRetry, mRetryWait * 2);
}

void NetClient::giveUpResume(const std::string& cause) {
    mResuming = false;
    closeLink("resume given up");
    dropLink();
    log(std::string("multiplayer: connection lost: ").append(cause));
    onResuming.raise(false);
    onConnectionFailed.raise(cause);
}

void NetClient::runTimers() {
    const double now = clockNow();
    if (mResuming) {
        if (now >= mResumeDeadline) {
            giveUpResume(std::string("could not come back in time: ").append(mDropCause));
        } else if (!mLink && now >= mNextAttemptAt) {
            openLink();
        }
        return;
    }
    // A server that keeps no places (an older one) knows no keep-alive either: the link's
    // own pings watch it as before.
    if (!mLink || !mLinkOpen || !mWelcomed || mResumeWindow <= 0) {
        return;
    }
    if (now - mLastHeard > silenceTimeout()) {
        // No packets and no close: the server is as good as gone from here, and the link
        // is dealt with as one that closed.
        linkLost("no answer from the server");
        return;
    }
    // Traffic both ways within the interval shows the link alive to both ends: a keep-alive
    // would add nothing but bytes.
    const double every = mSettings.keepAliveInterval;
    const bool trafficShowsLink =
        now - mLastSent < every && now - mLastHeard < every && mOutbox.size() < kOutboxUnanswered;
    if (now >= mNextKeepAliveAt && every > 0 && !trafficShowsLink) {
        mNextKeepAliveAt = now + every;
        wire::ClientMessage keepAlive;
        keepAlive.mutable_keep_alive();
        sendMessage(keepAlive.SerializeAsString());
    }
}

void NetClient::sendNumbered(wire::ClientMessage& message) {
    const std::uint64_t seq = ++mClientSeq;
    message.set_seq(seq);
    // Kept with its number: sent again on a new link, it shows where the numbers are.
    std::string bytes = message.SerializeAsString();
    if (!mResuming) {
        if (mSeqShown != 0 && mSeqShown + 1 == seq) {
            // The server counts on from the last number this link carried.
            message.clear_seq();
            sendMessage(message.SerializeAsString());
        } else {
            sendMessage(bytes);
        }
        mSeqShown = seq;
    }
    if (mSettings.resume) {
        mOutbox.emplace_back(seq, std::move(bytes));
        // Acknowledged every keep-alive; a server that never answers does not grow it.
        std::size_t kept = 0;
        for (const auto& entry : mOutbox) {
            kept += entry.second.size();
        }
        while (kept > kOutboxBytes && !mOutbox.empty()) {
            kept -= mOutbox.front().second.size();
            mOutbox.pop_front();
        }
    }
}

void NetClient::trimOutbox(std::uint64_t handled) {
    mAcknowledged = std::max(mAcknowledged, handled);
    while (!mOutbox.empty() && mOutbox.front().first <= handled) {
        mOutbox.pop_front();
    }
}

void NetClient::onResumed(const wire::Resumed& resumed) {
    if (!mResuming) {
        return;
    }
    mResuming = false;
    ++mResumes;
    // A token takes the place back once: the next resume shows the new one (a server that
    // gives none keeps the old one good).
    if (!resumed.resume_token().empty()) {
        mResumeToken = resumed.resume_token();
    }
    trimOutbox(resumed.last_client_seq());
    // What the old link lost or never got to send, in order; the server drops what it has.
    for (const auto& [seq, bytes] : mOutbox) {
        sendMessage(bytes);
        mSeqShown = seq;
    }
    // And a keep-alive at once: hearing from this link, the server knows the new token
    // arrived and stops taking the one just shown.
    wire::ClientMessage keepAlive;
    keepAlive.mutable_keep_alive();
    sendMessage(keepAlive.SerializeAsString());
    mNextKeepAliveAt = clockNow() + mSettings.keepAliveInterval;
    log(std::string("multiplayer: resumed in room ").append(mRoomName));
    onResuming.raise(false);
}

void NetClient::onResumeRefused(const wire::ResumeRefused& refused) {
    if (!mResuming) {
        return;
    }
    giveUpResume(std::string("the place was not kept: ").append(refused.cause()));
}

void NetClient::onMemberAwayMessage(std::int32_t actor, bool away) {
    const auto record = member(actor);
    if (!mInRoom || !record || record->isAway == away) {
        return;
    }
    record->isAway = away;
    if (away) {
        onMemberAway.raise(record);
    } else {
        onMemberBack.raise(record);
    }
}

}  // namespace kaz
