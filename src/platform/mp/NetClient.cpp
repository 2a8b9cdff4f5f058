#include "platform/mp/NetClient.h"

#include <algorithm>
#include <chrono>

#include "WireProperties.h"
#include "WireVersion.h"
#include "kaz/kaz.pb.h"
#include "platform/App.h"

namespace kaz {

namespace {

// The WebSocket close code of a server that is going away.
constexpr std::uint16_t kGoingAway = 1001;

// Seconds on a clock that wall-clock changes do not move; its zero point is arbitrary, so only
// differences mean anything.
double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

using wire_properties::fromWire;
using wire_properties::toWire;

wire::Target toWire(CallTarget target) {
    switch (target) {
        case CallTarget::All:
            return wire::TARGET_ALL;
        case CallTarget::Others:
            return wire::TARGET_OTHERS;
        case CallTarget::MasterClient:
            return wire::TARGET_MASTER_CLIENT;
        case CallTarget::OthersBuffered:
            return wire::TARGET_OTHERS_BUFFERED;
        case CallTarget::Member:
            return wire::TARGET_MEMBER;
    }
    // Reached only by a value outside the enumeration, which then goes to the others and is not
    // buffered.
    return wire::TARGET_OTHERS;
}

// The local and master flags are not read from the message but worked out by comparing actor
// numbers, so the caller must pass the room's current master.
std::shared_ptr<RoomMember> makeMember(const wire::Member& in, std::int32_t localActor,
                                       std::int32_t master) {
    auto member = std::make_shared<RoomMember>();
    member->actorNumber = in.actor();
    member->isLocal = in.actor() == localActor;
    member->isMaster = in.actor() == master;
    member->nickname = in.nickname();
    member->customProperties = fromWire(in.properties());
    return member;
}

}  // namespace

NetClient::NetClient(NetClientSettings settings, App* app)
    : mSettings(std::move(settings)),
      mApp(app),
      mLoop(mSettings.loop ? mSettings.loop : std::make_shared<IoLoop>()) {
    if (mApp != nullptr) {
        mHook = mApp->addFrameHook(FramePhase::Network, [this] { poll(); });
        mPauseSubscription = mApp->onPause.subscribe([this](bool paused) {
            if (!isConnected() || mResuming) {
                return;
            }
            if (!paused) {
                // No frames ran in the background: the silence counts from now.
                mLastHeard = clockNow();
                mNextKeepAliveAt = mLastHeard;
            }
            // Said before the app stops running frames, so it is flushed here.
            wire::ClientMessage message;
            message.mutable_background()->set_keep_alive_ms(
                paused ? static_cast<std::uint32_t>(std::max(0.0, mBackgroundKeepAlive) * 1000)
                       : 0);
            sendMessage(message.SerializeAsString());
            mLoop->poll();
        });
    }
}

NetClient::~NetClient() {
    if (mApp != nullptr) {
        mApp->removeFrameHook(mHook);
    }
    // The last frames go out in a few polls of the loop, or not at all.
    const auto drain = [this](const auto& writing) {
        for (int i = 0; i < 50 && writing(); ++i) {
            mLoop->poll();
        }
        mLoop->poll();
    };
    if (mLink && linkUp() && mInRoom && !mAbandoned) {
        // Going away on purpose (the table closes): a leave, not a drop the server would
        // keep the place for.
        wire::ClientMessage leave;
        leave.mutable_leave_room();
        sendMessage(leave.SerializeAsString());
        mLink->close("client gone");
        drain([this] { return mLink->queuedBytes() > 0; });
    }
    // A link closed just before (a leave and a disconnect, and the client goes in the same
    // frame) may still hold its last frames, the leave among them: without it the server
    // would take the going for a drop and keep the place.
    const auto stillWriting = [this] {
        return std::any_of(mClosingLinks.begin(), mClosingLinks.end(),
                           [](const auto& closing) { return closing.second->queuedBytes() > 0; });
    };
    if (!mAbandoned && stillWriting()) {
        drain(stillWriting);
    }
    mLink.reset();
}

void NetClient::log(const std::string& line) const {
    if (mApp != nullptr) {
        mApp->log(line);
    }
}

// How long the link may be silent before it counts as lost: the first wait plus one for each
// resend. An interval of 2 seconds and a limit of 5 give 2 * (5 + 1) = 12 seconds; a negative
// limit counts as 0 and gives one interval.
double NetClient::silenceTimeout() const {
    return mSettings.resendInterval * (std::max(0, mSettings.resendLimit) + 1);
}

double NetClient::clockNow() const {
    return mApp != nullptr ? mApp->realTime() : steadyNow();
}

void NetClient::poll() {
    if (!mSettings.loop) {
        mLoop->poll();
    }
    if (mLink && !mWelcomed && mConnectDeadline > 0 && clockNow() > mConnectDeadline) {
        // Connected but never greeted: a link lost as any other.
        linkLost(mRedirecting ? "no answer from the room's server" : "no answer from the server");
    }
    while (!mPending.empty()) {
        auto next = std::move(mPending.front());
        mPending.pop_front();
        next();
    }
    runTimers();
}

// True means only that an attempt was started; its outcome comes as an event. Refused while a link
// exists or a lost place is being taken back.
bool NetClient::connect(const std::string& gameVersion) {
    if (mLink || mResuming) {
        return false;
    }
    mGameVersion = gameVersion;
    // Starts again from the configured address with a fresh redirect count, whatever the previous
    // connection ended up using.
    mUrl = mSettings.url;
    mRedirects = 0;
    openLink();
    return true;
}

void NetClient::openLink() {
    mWelcomed = false;
    mInLobby = false;
    mFatalCause.clear();
    mWentAway = false;
    // On the app's clock, as every other timer of the client: a paused or stepped app
    // waits in its own time.
    mConnectDeadline = clockNow() + mSettings.connectTimeout;
    const std::uint64_t generation = ++mGeneration;
    // Events are raised in arrival order from the poll, and only while their link is the
    // current one.
    auto current = [this, generation] { return generation == mGeneration; };
    mLink = std::make_unique<WireLink>(
        *mLoop,
        WireLink::Handlers{[this, current] {
                               if (current()) {
                                   onOpened();
                               }
                           },
                           [this, current](std::string_view frame) {
                               ++mFramesRead;
                               if (current()) {
                                   mLastHeard = clockNow();
                               }
                               auto message = std::make_shared<wire::ServerMessage>();
                               if (!message->ParseFromArray(frame.data(),
                                                            static_cast<int>(frame.size()))) {
                                   log("multiplayer: dropped a message that could not be decoded");
                                   return;
                               }
                               mPending.emplace_back([this, current, message] {
                                   if (current()) {
                                       handle(*message);
                                   }
                               });
                           },
                           [this, current, generation](const std::string& cause, bool) {
                               // A close that says the server is going away (1001).
                               if (current() && mLink && mLink->closeCode() == kGoingAway) {
                                   mWentAway = true;
                               }
                               mPending.emplace_back([this, current, generation, cause] {
                                   if (current()) {
                                       linkLost(cause);
                                   } else {
                                       std::erase_if(mClosingLinks, [generation](const auto& c) {
                                           return c.first == generation;
                                       });
                                   }
                               });
                           }});
    LinkSettings link;
    link.connectTimeout = mSettings.connectTimeout;
    link.silenceTimeout = silenceTimeout();
    link.maxMessageBytes = mSettings.maxMessageBytes;
    link.tlsCaFile = mSettings.tlsCaFile;
    link.localAddress = mSettings.localAddress;
    mLink->open(mUrl, link);
}

void NetClient::onOpened() {
    mLinkOpen = true;
    mSeqShown = 0;
    mLastHeard = clockNow();
    mNextKeepAliveAt = mLastHeard + mSettings.keepAliveInterval;
    wire::ClientMessage hello;
    hello.mutable_hello()->set_game_version(mGameVersion);
    hello.mutable_hello()->set_nickname(mNickname);
    hello.mutable_hello()->set_can_resume(mSettings.resume);
    hello.mutable_hello()->set_wire_version(wire::kWireVersion);
    hello.mutable_hello()->set_delivery_numbers(mSettings.deliveryNumbers);
    sendMessage(hello.SerializeAsString());
    if (mResuming && mLocal) {
        wire::ClientMessage resume;
        wire::Resume& request = *resume.mutable_resume();
        request.set_room(mRoomName);
        request.set_actor(mLocal->actorNumber);
        request.set_token(mResumeToken);
        request.set_last_seq(mRoomSeq);
        sendMessage(resume.SerializeAsString());
    }
    if (mRedirecting && !mReturning) {
        sendRedirectedJoin();
    }
}

void NetClient::closeLink(const std::string& reason) {
    if (mLink) {
        mLink->close(reason);
        // Kept until its close is done; its late events are not this client's any more.
        mClosingLinks.emplace_back(mGeneration, std::move(mLink));
    }
}

void NetClient::dropLink() {
    forgetLink();
    resetRoom();
}

void NetClient::linkLost(const std::string& cause) {
    const bool welcomed = mWelcomed;
    const std::string why = mFatalCause.empty() ? cause : mFatalCause;
    if (mRedirecting) {
        redirectFailed(why, true);
        return;
    }
    if (mResuming) {
        forgetLink();
        if (mWentAway) {
            // The node that holds the place is going away: nothing to come back to.
            giveUpResume(why);
        } else {
            retryResume(why);
        }
        return;
    }
    // A server that ends the connection on purpose says why first (a fatal error), or
    // says in its close that it is going away.
    if (welcomed && mInRoom && mFatalCause.empty() && !mWentAway && canResume()) {
        forgetLink();
        beginResume(why);
        return;
    }
    dropLink();
    if (welcomed) {
        log(std::string("multiplayer: connection lost: ").append(why));
        onConnectionFailed.raise(why);
    } else {
        onConnectAttemptFailed.raise(why);
    }
}

void NetClient::disconnect() {
    if (!mLink && !mResuming) {
        return;
    }
    // Remembered before dropLink() clears the room, to choose the event below. A redirecting
    // client counts as in the lobby, because its user has not been told of leaving it.
    const bool wasInRoom = mInRoom;
    const bool wasInLobby = mInLobby || mRedirecting;
    mResuming = false;
    mRedirecting = false;
    mReturning = false;
    // Comes before dropLink(), so that frames already queued, such as a leave sent just before,
    // can still go out on the parked link.
    closeLink("client disconnected");
    dropLink();
    if (wasInRoom) {
        // Queued, not raised here, so the caller never gets the event from inside disconnect().
        mPending.emplace_back([this] { onRoomLeft.raise(); });
    } else if (wasInLobby) {
        mPending.emplace_back([this] { onLobbyLeft.raise(); });
    }
}

bool NetClient::isConnected() const {
    // While it takes its place back the client is still there for its user.
    return (mLink != nullptr && mLinkOpen && mWelcomed) || mResuming || mRedirecting;
}

void NetClient::setResendLimit(int resends) {
    mSettings.resendLimit = resends;
    // A live link takes the new limit at once; otherwise openLink() works it out from the
    // settings.
    if (mLink) {
        mLink->setSilenceTimeout(silenceTimeout());
    }
}

void NetClient::setBackgroundKeepAlive(double seconds) {
    mBackgroundKeepAlive = seconds;
}

// Can be called at any time: before a connection the name is only stored, and the hello carries it
// later.
void NetClient::setNickname(const std::string& nickname) {
    mNickname = nickname;
    if (mLocal) {
        mLocal->nickname = nickname;
    }
    if (isConnected()) {
        wire::ClientMessage message;
        message.mutable_set_nickname()->set_nickname(nickname);
        sendMessage(message.SerializeAsString());
    }
}

void NetClient::sendMessage(const std::string& bytes) {
    if (mLink) {
        ++mFramesWritten;
        mLastSent = clockNow();
        mLink->send(bytes);
    }
}

bool NetClient::joinRandomRoom(const Properties& expectedProperties,
                               std::int32_t expectedMaxMembers) {
    // isConnected() also holds during a redirect, so that state needs its own test: a join is
    // already on its way.
    if (!isConnected() || mInRoom || mRedirecting) {
        return false;
    }
    wire::ClientMessage message;
    auto& request = *message.mutable_join_random_room();
    toWire(expectedProperties, *request.mutable_expected_properties());
    request.set_expected_max_members(expectedMaxMembers);
    sendMessage(message.SerializeAsString());
    return true;
}

bool NetClient::createRoom(const std::string& name, const RoomOptions& options) {
    if (!isConnected() || mInRoom || mRedirecting) {
        return false;
    }
    wire::ClientMessage message;
    auto& request = *message.mutable_create_room();
    request.set_name(name);
    request.set_max_members(options.maxMembers);
    toWire(options.customProperties, *request.mutable_custom_properties());
    for (const std::string& key : options.lobbyProperties) {
        request.add_lobby_properties(key);
    }
    request.set_cleanup_cache_on_leave(options.cleanupCacheOnLeave);
    request.set_is_open(options.isOpen);
    request.set_is_visible(options.isVisible);
    sendMessage(message.SerializeAsString());
    return true;
}

bool NetClient::joinRoom(const std::string& name) {
    if (!isConnected() || mInRoom || mRedirecting) {
        return false;
    }
    wire::ClientMessage message;
    message.mutable_join_room()->set_name(name);
    sendMessage(message.SerializeAsString());
    return true;
}

bool NetClient::leaveRoom() {
    if (!isConnected() || !mInRoom) {
        return false;
    }
    if (mResuming) {
        // Nothing to tell the server yet: the place it keeps runs out by itself.
        mResuming = false;
        dropLink();
        mPending.emplace_back([this] { onRoomLeft.raise(); });
        return true;
    }
    wire::ClientMessage message;
    message.mutable_leave_room();
    sendMessage(message.SerializeAsString());
    // The room is left here without waiting for an answer. Member messages and calls still in
    // flight find mInRoom false and are ignored.
    resetRoom();
    mPending.emplace_back([this] { onRoomLeft.raise(); });
    return true;
}

bool NetClient::setRoomOpen(bool open) {
    if (!isConnected() || !mInRoom) {
        return false;
    }
    wire::ClientMessage message;
    message.mutable_set_room_flags()->set_open(open);
    sendNumbered(message);
    return true;
}

bool NetClient::setRoomVisible(bool visible) {
    if (!isConnected() || !mInRoom) {
        return false;
    }
    wire::ClientMessage message;
    message.mutable_set_room_flags()->set_visible(visible);
    sendNumbered(message);
    return true;
}

// Null when no member has this number, which callers must allow for: a message can name somebody
// who has left.
std::shared_ptr<RoomMember> NetClient::member(std::int32_t actor) const {
    const auto found = std::find_if(mMembers.begin(), mMembers.end(),
                                    [actor](const auto& m) { return m->actorNumber == actor; });
    return found == mMembers.end() ? nullptr : *found;
}

std::shared_ptr<RoomMember> NetClient::masterClient() const {
    return member(mMaster);
}

bool NetClient::isMasterClient() const {
    return mInRoom && mLocal && mLocal->actorNumber == mMaster;
}

bool NetClient::setLocalProperties(const Properties& properties) {
    if (!isConnected() || !mInRoom || !mLocal) {
        return false;
    }
    for (const auto& [key, value] : properties) {
        // Merged into the local record at once, without waiting for the server; keys not named
        // keep their values.
        mLocal->customProperties.insert_or_assign(key, value);
    }
    wire::ClientMessage message;
    toWire(properties, *message.mutable_set_properties()->mutable_properties());
    sendNumbered(message);
    return true;
}

void NetClient::numberMethods(const std::vector<std::string>& names) {
    mMethods = names;
    mMethodNumbers.clear();
    for (std::size_t i = 0; i < mMethods.size(); ++i) {
        mMethodNumbers.emplace(mMethods[i], static_cast<std::uint32_t>(i));
    }
}

bool NetClient::call(const std::string& method, std::vector<CallValue> args, CallTarget target,
                     std::int32_t targetActor) {
    if (!isConnected() || !mInRoom || !mLocal) {
        return false;
    }
    wire::ClientMessage message;
    wire::Call& out = *message.mutable_call();
    if (const auto number = mMethodNumbers.find(method); number != mMethodNumbers.end()) {
        out.set_number(number->second);
    } else {
        out.set_name(method);
    }
    const bool plainNumbers =
        !args.empty() && std::all_of(args.begin(), args.end(), [](const CallValue& arg) {
            return std::holds_alternative<std::int32_t>(arg);
        });
    for (const CallValue& arg : args) {
        if (plainNumbers) {
            out.add_numbers(std::get<std::int32_t>(arg));
            continue;
        }
        wire::Value& value = *out.add_args();
        if (const auto* number = std::get_if<std::int32_t>(&arg)) {
            value.set_int_value(*number);
        } else if (const auto* text = std::get_if<std::string>(&arg)) {
            value.set_string_value(*text);
        } else if (const auto* array = std::get_if<std::vector<std::int32_t>>(&arg)) {
            value.mutable_int_array()->mutable_values()->Add(array->begin(), array->end());
        } else {
            const auto& memberRef = std::get<std::shared_ptr<RoomMember>>(arg);
            if (!memberRef) {
                return false;
            }
            value.set_member(memberRef->actorNumber);
        }
    }
    out.set_target(toWire(target));
    if (target == CallTarget::Member) {
        out.set_target_actor(targetActor);
    }
    const bool runHere =
        target == CallTarget::All || (target == CallTarget::MasterClient && isMasterClient());
    std::uint64_t seq = 0;
    if (!(target == CallTarget::MasterClient && runHere)) {
        sendNumbered(message);
        seq = mClientSeq;
        mLastCallSeq = seq;
    }
    if (runHere) {
        RemoteCall local{method, std::move(args), mLocal->actorNumber, seq};
        onRemoteCall.raise(local);
    }
    return true;
}

void NetClient::resetRoom() {
    if (mInRoom) {
        mLastRoomEnd = RoomEnd{roomInstance(), mRoomSeq, mAcknowledged};
    }
    mInRoom = false;
    mRoomName.clear();
    mRoomProperties.clear();
    mMembers.clear();
    mLocal.reset();
    mMaster = 0;
    mResumeToken.clear();
    mRoomSeq = 0;
    mClientSeq = 0;
    mSeqShown = 0;
    mAcknowledged = 0;
    mOutbox.clear();
}

void NetClient::handle(const wire::ServerMessage& message) {
    using wire::ServerMessage;
    // Only ever raised here: at 41, a message numbered 42 moves it to 42, while one without a
    // number reads as 0 and leaves it alone. onOpened() sends this value when resuming.
    mRoomSeq = std::max(mRoomSeq, message.seq());
    switch (message.kind_case()) {
        // clang-format off
        case ServerMessage::kWelcome: onWelcome(message.welcome()); break;
        case ServerMessage::kLobbyJoined: onLobbyJoinedMessage(); break;
        case ServerMessage::kRequestFailed: onRequestFailed(message.request_failed()); break;
        case ServerMessage::kRoomJoined: onRoomJoinedMessage(message.room_joined()); break;
        case ServerMessage::kMemberJoined: onMemberJoinedMessage(message.member_joined()); break;
        case ServerMessage::kMemberLeft: onMemberLeftMessage(message.member_left()); break;
        case ServerMessage::kPropertiesChanged: onPropertiesChanged(message.properties_changed()); break;
        case ServerMessage::kCall: onCall(message.call()); break;
        case ServerMessage::kError: onError(message.error()); break;
        case ServerMessage::kResumed: onResumed(message.resumed()); break;
        case ServerMessage::kResumeRefused: onResumeRefused(message.resume_refused()); break;
        case ServerMessage::kMemberAway: onMemberAwayMessage(message.member_away().actor(), true); break;
        case ServerMessage::kMemberBack: onMemberAwayMessage(message.member_back().actor(), false); break;
        case ServerMessage::kKeepAliveAck: trimOutbox(message.keep_alive_ack().last_client_seq()); break;
        case ServerMessage::kRedirect: onRedirect(message.redirect()); break;
        case ServerMessage::KIND_NOT_SET: break;
            // clang-format on
    }
}

void NetClient::onWelcome(const wire::Welcome& welcome) {
    mWelcomed = true;
    mConnectDeadline = 0;
    // Milliseconds to seconds; dividing by 1000.0 keeps the fraction, so 1500 gives 1.5.
    mResumeWindow = welcome.resume_window_ms() / 1000.0;
    if (mResuming || mRedirecting) {
        return;  // the answer to the resume comes next
    }
    onConnected.raise();
}

void NetClient::onLobbyJoinedMessage() {
    if (mResuming) {
        // The user of a resuming client still believes it is in the room, so a lobby event would
        // mislead.
        return;
    }
    if (mRedirecting) {
        mInLobby = true;  // its user is in the lobby already
        if (mReturning) {
            redirectFailed(mRedirectCause, false);  // back where it was: the join failed
        }
        return;
    }
    mInLobby = true;
    onLobbyJoined.raise();
}

void NetClient::onRequestFailed(const wire::RequestFailed& failed) {
    const std::string& cause = failed.cause();
    if (mRedirecting) {
        // The request that failed here was made on the user's behalf during the redirect, so
        // redirectFailed() deals with it.
        redirectFailed(cause, false);
        return;
    }
    mRedirects = 0;
    raiseRequestFailed(failed.request(), cause);
}

void NetClient::raiseRequestFailed(int request, const std::string& cause) {
    switch (request) {
        case wire::REQUEST_JOIN_RANDOM_ROOM:
            onJoinRandomRoomFailed.raise(cause);
            break;
        case wire::REQUEST_CREATE_ROOM:
            onCreateRoomFailed.raise(cause);
            break;
        default:
            // Any other request kind is reported as a failed join of a named room.
            onJoinRoomFailed.raise(cause);
            break;
    }
}

void NetClient::onRoomJoinedMessage(const wire::RoomJoined& joined) {
    mRedirecting = false;
    mReturning = false;
    mRedirects = 0;
    resetRoom();
    mInRoom = true;
    mRoomName = joined.name();
    mMaster = joined.master();
    mResumeToken = joined.resume_token();
    mRoomSeq = joined.seq();
    mRoomId = joined.room_id();
    mRoomProperties = fromWire(joined.custom_properties());
    for (const wire::Member& in : joined.members()) {
        auto record = makeMember(in, joined.actor(), mMaster);
        if (record->isLocal) {
            record->nickname = mNickname;
            mLocal = record;
        }
        mMembers.push_back(std::move(record));
    }
    if (mInLobby) {
        mInLobby = false;
        onLobbyLeft.raise();
    }
    onRoomJoined.raise();
}

void NetClient::onMemberJoinedMessage(const wire::MemberJoined& joined) {
    if (!mInRoom) {
        return;
    }
    // 0 as the local actor, since a newcomer is another device's member.
    auto record = makeMember(joined.member(), 0, mMaster);
    mMembers.push_back(record);
    onMemberJoined.raise(record);
}

void NetClient::onMemberLeftMessage(const wire::MemberLeft& left) {
    const auto record = member(left.actor());
    if (!mInRoom || !record) {
        return;
    }
    // `record` still holds the member after it leaves the list, so the events below can hand it
    // on.
    std::erase(mMembers, record);
    record->isMaster = false;
    const std::int32_t master = left.master();
    // If master 1 leaves and the message names 2, mMaster becomes 2 and member 2 is flagged;
    // handlers hear of the new master before they hear that 1 has left. A number with no record is
    // stored without an event.
    if (master != mMaster) {
        mMaster = master;
        const auto newMaster = member(master);
        if (newMaster) {
            newMaster->isMaster = true;
            onMasterClientChanged.raise(newMaster);
        }
    }
    onMemberLeft.raise(record);
}

void NetClient::onPropertiesChanged(const wire::PropertiesChanged& changed) {
    const auto record = member(changed.actor());
    if (!mInRoom || !record) {
        return;
    }
    // The server sends the changed keys only.
    for (auto& [key, value] : fromWire(changed.properties())) {
        record->customProperties.insert_or_assign(key, std::move(value));
    }
    onMemberPropertiesChanged.raise(record);
}

void NetClient::onCall(const wire::Call& in) {
    if (!mInRoom) {
        return;
    }
    RemoteCall received;
    if (in.method_case() == wire::Call::kNumber) {
        if (in.number() < mMethods.size()) {
            received.method = mMethods[in.number()];
        } else {
            received.method = std::string("#").append(std::to_string(in.number()));
        }
    } else {
        received.method = in.name();
    }
    // A relayed call leaves out a sender that its first number names already.
    received.sender = in.sender() != 0 || in.numbers_size() == 0 ? in.sender() : in.numbers(0);
    received.senderSeq = in.sender_seq();
    received.args.reserve(static_cast<std::size_t>(in.numbers_size() + in.args_size()));
    for (const std::int32_t number : in.numbers()) {
        received.args.emplace_back(number);
    }
    for (const wire::Value& value : in.args()) {
        switch (value.kind_case()) {
            case wire::Value::kIntValue:
                received.args.emplace_back(value.int_value());
                break;
            case wire::Value::kStringValue:
                received.args.emplace_back(value.string_value());
                break;
            case wire::Value::kIntArray:
                received.args.emplace_back(std::vector<std::int32_t>(
                    value.int_array().values().begin(), value.int_array().values().end()));
                break;
            case wire::Value::kMember: {
                auto record = member(value.member());
                if (!record) {
                    // A member who has left: its number is all that is known.
                    record = std::make_shared<RoomMember>();
                    record->actorNumber = value.member();
                }
                received.args.emplace_back(std::move(record));
                break;
            }
            case wire::Value::KIND_NOT_SET:
                log(std::string("multiplayer: dropped call ")
                        .append(received.method)
                        .append(": an argument of no kind"));
                return;
        }
    }
    onRemoteCall.raise(received);
}

void NetClient::onError(const wire::Error& error) {
    mLastError = error.text();
    if (error.fatal()) {
        mFatalCause = error.text();
        if (error.code() == "server_stopping" || error.code() == "server_going_away") {
            mWentAway = true;
        }
    }
    log(std::string("multiplayer: server says: ").append(error.text()));
}

void installNetClient(App& app,
                      NetClientSettings settings) {  // NOLINT(performance-unnecessary-value-param)
    app.global<MultiplayerService>().factory = [settings](App& owner) {
        return std::make_unique<NetClient>(settings, &owner);
    };
}

}  // namespace kaz
