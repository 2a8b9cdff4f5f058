#include "HarnessClient.h"

#include <chrono>
#include <utility>

#include "platform/App.h"

namespace kaz {

HarnessClient::HarnessClient(App& app, const NetClientSettings& settings, FrameTally& retired,
                             HarnessClient*& live, std::string versionTag)
    : mApp(app),
      mInner(std::make_unique<NetClient>(settings, &app)),
      mRetired(retired),
      mLive(live),
      mVersionTag(std::move(versionTag)) {
    mLive = this;
    forwardEvents();
    // After the inner client's own hook: what it raises in the frame is raised in it too.
    mHook = mApp.addFrameHook(FramePhase::Network, [this, alive = std::weak_ptr<bool>(mAlive)] {
        // A handler may end the session and this client with it.
        while (!alive.expired() && !mHeld.empty()) {
            // Moved out of the queue before it is raised: a handler that leaves the room clears
            // the queue, and one that ends the session destroys it, yet the function being run
            // must outlive both.
            Held next = std::move(mHeld.front());
            mHeld.pop_front();
            mHeard = std::move(next.room);
            mRaising = true;
            next.raise();
        }
        if (!alive.expired()) {
            mRaising = false;
        }
    });
}

HarnessClient::~HarnessClient() {
    mApp.removeFrameHook(mHook);
    mForwards.clear();
    const FrameTally last = frames();
    if (onClosing) {
        onClosing(*mInner);
    }
    onClosing = nullptr;
    onCallSent = nullptr;
    onCallsResent = nullptr;
    onCallHeard = nullptr;
    onNumbered = nullptr;
    mInner.reset();
    mRetired.written += last.written;
    mRetired.read += last.read;
    mRetired.resumes += last.resumes;
    mRetired.drops += last.drops;
    if (mLive == this) {
        mLive = nullptr;
    }
}

void HarnessClient::poll() {
    // Must come before the inner poll: the first event held makes view() answer from mHeard at
    // once. If events already wait, the older picture stays, since the session has not caught up
    // with it.
    if (mHeld.empty() && !mRaising) {
        mHeard = snapshot();  // what the session knows before it hears of this poll
    }
    mInner->poll();
}

HarnessClient::RoomView HarnessClient::snapshot() const {
    RoomView room;
    room.inRoom = mInner->inRoom();
    room.isMaster = mInner->isMasterClient();
    room.members = mInner->members();
    room.local = mInner->localMember();
    room.master = mInner->masterClient();
    return room;
}

// Clearing mRaising as well makes the getters read the inner client again at once, even when a
// handler running from the frame hook is what left the room.
void HarnessClient::forgetHeld() {
    mHeld.clear();
    mRaising = false;
}

FrameTally HarnessClient::frames() const {
    // Filled by position, so the order has to match the fields of FrameTally.
    return {mInner->framesWritten(), mInner->framesRead(), mInner->resumes(), mInner->drops()};
}

bool HarnessClient::inject(const std::string& method, std::vector<CallValue> args,
                           CallTarget target, std::int32_t targetActor) {
    // Counted even if the client refuses the call. It goes round `call`, so onCallSent never hears
    // of it and events it causes are held.
    ++injected;
    return mInner->call(method, std::move(args), target, targetActor);
}

bool HarnessClient::connect(const std::string& gameVersion) {
    const bool asked = mInner->connect(gameVersion + mVersionTag);
    // A refused second request leaves an attempt already under way marked as such.
    mConnecting = mConnecting || asked;
    return asked;
}

bool HarnessClient::call(const std::string& method, std::vector<CallValue> args, CallTarget target,
                         std::int32_t targetActor) {
    if (withhold && withhold(method, args)) {
        return true;
    }
    ++mInCall;
    const std::uint64_t before = mInner->lastCallSeq();
    const std::uint64_t roomRead = mInner->roomSeq();
    // Who the call goes to is read before it is sent, and only when someone listens.
    std::vector<std::shared_ptr<RoomMember>> members;
    std::shared_ptr<RoomMember> master;
    if (onCallSent) {
        members = mInner->members();
        master = mInner->masterClient();
    }
    const bool sent = mInner->call(method, std::move(args), target, targetActor);
    --mInCall;
    if (sent && onCallSent && mInner->lastCallSeq() != before && mInner->localMember()) {
        const std::int32_t self = mInner->localMember()->actorNumber;
        std::vector<std::int32_t> to;
        if (target == CallTarget::Member) {
            to.push_back(targetActor);
        } else if (target == CallTarget::MasterClient) {
            if (master && master->actorNumber != self) {
                to.push_back(master->actorNumber);
            }
        } else {
            for (const auto& member : members) {
                if (member->actorNumber != self) {
                    to.push_back(member->actorNumber);
                }
            }
        }
        if (mInner->resuming()) {
            mUnsent.push_back(
                {mInner->roomInstance(), mInner->lastCallSeq(), std::move(to), roomRead});
        } else {
            onCallSent(mInner->roomInstance(), mInner->lastCallSeq(), to, roomRead);
        }
    }
    return sent;
}

void HarnessClient::deliver(std::function<void()> raise) {
    if (mInCall > 0) {
        raise();
    } else {
        mHeld.push_back(Held{std::move(raise), snapshot()});
    }
}

void HarnessClient::noteNumber() {
    const std::uint64_t seq = mInner->roomSeq();
    if (onNumbered && mInner->inRoom() && seq != 0) {
        onNumbered(mInner->roomInstance(), seq);
    }
}

void HarnessClient::forwardEvents() {
    NetClient& in = *mInner;
    auto plain = [this](Event<>& from, Event<>& to) {
        mForwards.push_back(from.subscribe([this, &to] { deliver([&to] { to.raise(); }); }));
    };
    auto text = [this](Event<const std::string&>& from, Event<const std::string&>& to) {
        mForwards.push_back(from.subscribe(
            [this, &to](const std::string& cause) { deliver([&to, cause] { to.raise(cause); }); }));
    };
    auto member = [this](Event<const std::shared_ptr<RoomMember>&>& from,
                         Event<const std::shared_ptr<RoomMember>&>& to) {
        mForwards.push_back(from.subscribe([this, &to](const std::shared_ptr<RoomMember>& m) {
            noteNumber();
            deliver([&to, m] { to.raise(m); });
        }));
    };
    // Whether a connection is under way is known at once, not when the session hears.
    mForwards.push_back(in.onConnected.subscribe([this] { mConnecting = false; }));
    mForwards.push_back(
        in.onConnectAttemptFailed.subscribe([this](const std::string&) { mConnecting = false; }));
    mForwards.push_back(
        in.onConnectionFailed.subscribe([this](const std::string&) { mConnecting = false; }));
    plain(in.onConnected, onConnected);
    text(in.onConnectAttemptFailed, onConnectAttemptFailed);
    text(in.onConnectionFailed, onConnectionFailed);
    plain(in.onLobbyJoined, onLobbyJoined);
    plain(in.onLobbyLeft, onLobbyLeft);
    plain(in.onRoomJoined, onRoomJoined);
    text(in.onJoinRoomFailed, onJoinRoomFailed);
    text(in.onJoinRandomRoomFailed, onJoinRandomRoomFailed);
    text(in.onCreateRoomFailed, onCreateRoomFailed);
    member(in.onMemberJoined, onMemberJoined);
    member(in.onMemberLeft, onMemberLeft);
    member(in.onMasterClientChanged, onMasterClientChanged);
    member(in.onMemberPropertiesChanged, onMemberPropertiesChanged);
    mForwards.push_back(in.onResuming.subscribe([this](bool resuming) {
        if (resuming) {
            droppedAt = clock ? clock()
                              : std::chrono::duration<double>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
            gaveUp = false;
        } else {
            gaveUp = !mInner->inRoom();
            // Back in its place, the client has just sent what it kept: what the server
            // did not have yet, and what was made while the connection was down.
            if (!gaveUp && onCallsResent) {
                onCallsResent(mInner->roomInstance(), mInner->acknowledgedSeq());
            }
            for (const Unsent& call : mUnsent) {
                if (!gaveUp && onCallSent) {
                    onCallSent(call.room, call.seq, call.to, call.roomRead);
                }
            }
            mUnsent.clear();
        }
        deliver([this, resuming] { onResuming.raise(resuming); });
    }));
    member(in.onMemberAway, onMemberAway);
    member(in.onMemberBack, onMemberBack);
    plain(in.onRoomLeft, onRoomLeft);
    mForwards.push_back(in.onRemoteCall.subscribe([this](const RemoteCall& call) {
        const bool own = mInner->localMember() && call.sender == mInner->localMember()->actorNumber;
        if (!own) {
            noteNumber();
        }
        if (!own && call.senderSeq != 0 && onCallHeard) {
            onCallHeard(mInner->roomInstance(), call);
        }
        deliver([this, call] { onRemoteCall.raise(call); });
    }));
}

}  // namespace kaz
