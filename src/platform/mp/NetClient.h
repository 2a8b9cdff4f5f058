// The game's multiplayer client over kaz-server: the MultiplayerClient contract spoken
// as one protobuf message per WebSocket frame. With an app it polls itself in the app's
// network step and tells the server when the app goes to the background; without one
// its owner calls `poll` (tools and tests).
//
// Lobby: after the version greeting the server puts the client in the default lobby
// (`onLobbyJoined`); joining a room leaves the lobby (`onLobbyLeft`), and leaving the room
// does not re-enter it. Leaving a room, and disconnecting while in one, raise
// `onRoomLeft` from the next poll; a lost connection raises `onConnectionFailed` only.
//
// Resume: a connection in a room that drops without a close (or goes silent: the client
// sends a keep-alive every few seconds and counts the server gone when it hears nothing
// for the silence limit) is not a failure at first. The client stays connected and in the
// room as far as its user can tell, reconnects by itself and takes its place back; what
// the room sent meanwhile is replayed by the server, and the calls it made meanwhile (and
// any the old connection lost) are sent again, numbered, so the server drops those it
// already has. Only when the service refuses, or the resume window passes, does
// `onConnectionFailed` come. Its timers run on the app's clock (the steady clock without
// an app).
//
// Redirect: a server whose directory is shared with other nodes may answer a join with the
// address of the node that holds the room. The client then connects there, greets and
// joins with the claim of its seat by itself; its user sees only the usual events (the
// room joined, or the join failed). At most a few redirects follow one request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Event.h"
#include "platform/mp/MultiplayerClient.h"
#include "platform/mp/WireLink.h"

namespace kaz {

namespace wire {
class ServerMessage;
class RequestFailed;
class RoomJoined;
class MemberJoined;
class MemberLeft;
class PropertiesChanged;
class Call;
class Error;
class ClientMessage;
class Resumed;
class Welcome;
class ResumeRefused;
class Redirect;
}  // namespace wire

struct NetClientSettings {
    std::string url = "ws://127.0.0.1:7350/";
    double connectTimeout = 10.0;  // from connect to the server's welcome
    // Failure detection: a link silent for resendInterval * (resend limit + 1) seconds is
    // lost (with the game's limit of 5 and this default: 6 s).
    double resendInterval = 1.0;
    int resendLimit = 5;
    std::size_t maxMessageBytes = 1024 * 1024;
    std::string tlsCaFile;           // wss: trusted certificates (PEM); empty: the system's
    bool resume = true;              // take a room's place back after a dropped connection
    double keepAliveInterval = 2.0;  // seconds between keep-alives in a room or lobby
    double resumeRetry = 0.5;        // first wait between reconnect attempts, doubling to 2 s
    // The app's clock runs this many times faster than the server's (tools that play fast):
    // the resume window, which is the server's, lasts that many times longer here.
    double serverTimeRate = 1.0;
    std::string localAddress;  // the address connections leave from; empty: any
    // Relayed calls carry their senders' own numbers (RemoteCall::senderSeq), for tools that
    // check delivery; a game leaves it off and its calls are that much smaller.
    bool deliveryNumbers = false;
    // The loop the client's connections run on, shared with other clients (a tool that
    // runs thousands of them waits on one loop for whichever has something); its owner
    // polls it, the client's own poll does not. None: the client has a loop of its own.
    std::shared_ptr<IoLoop> loop;
};

class NetClient final : public MultiplayerClient {
public:
    explicit NetClient(NetClientSettings settings, App* app = nullptr);
    ~NetClient() override;

    // Runs what the network has ready and raises the events; never blocks.
    void poll();
    // When the client goes, it goes as a device that dies: no leave, no close (tools that
    // kill devices).
    void abandon() { mAbandoned = true; }

    bool connect(const std::string& gameVersion) override;
    void disconnect() override;
    [[nodiscard]] bool isConnected() const override;
    [[nodiscard]] bool inRoom() const override { return mInRoom; }
    void setResendLimit(int resends) override;
    void setBackgroundKeepAlive(double seconds) override;
    void setNickname(const std::string& nickname) override;

    bool joinRandomRoom(const Properties& expectedProperties,
                        std::int32_t expectedMaxMembers) override;
    bool createRoom(const std::string& name, const RoomOptions& options) override;
    bool joinRoom(const std::string& name) override;
    bool leaveRoom() override;
    bool setRoomOpen(bool open) override;
    bool setRoomVisible(bool visible) override;

    [[nodiscard]] std::vector<std::shared_ptr<RoomMember>> members() const override {
        return mMembers;
    }
    [[nodiscard]] std::shared_ptr<RoomMember> localMember() const override { return mLocal; }
    [[nodiscard]] std::shared_ptr<RoomMember> masterClient() const override;
    [[nodiscard]] bool isMasterClient() const override;
    [[nodiscard]] Properties roomProperties() const override { return mRoomProperties; }
    bool setLocalProperties(const Properties& properties) override;

    void numberMethods(const std::vector<std::string>& names) override;
    bool call(const std::string& method, std::vector<CallValue> args, CallTarget target,
              std::int32_t targetActor = 0) override;

    // The name of the room this client is in (empty outside one).
    [[nodiscard]] const std::string& roomName() const { return mRoomName; }
    // The room as one instance: its name and the server's number of it (a room made later
    // under the same name differs).
    [[nodiscard]] std::string roomInstance() const {
        return mInRoom ? mRoomName + "#" + std::to_string(mRoomId) : std::string();
    }
    // The last error text the server sent (a refused call, a broken limit).
    [[nodiscard]] const std::string& lastServerError() const { return mLastError; }
    [[nodiscard]] bool serverWentAway() const override { return mWentAway; }
    // Message frames handed to a link for the server, and frames read from one (a link
    // being closed included), since the client was made: a harness balances them against
    // the server's own counts to know when every frame sent has been read.
    [[nodiscard]] std::uint64_t framesWritten() const { return mFramesWritten; }
    [[nodiscard]] std::uint64_t framesRead() const { return mFramesRead; }
    // The room's number of the last room message handled (what a resume asks to follow).
    [[nodiscard]] std::uint64_t roomSeq() const { return mRoomSeq; }
    // The last of this member's numbered messages the server has said it has.
    [[nodiscard]] std::uint64_t acknowledgedSeq() const { return mAcknowledged; }
    // The room this client was in last, as it stood when the client left it: how far it
    // had read the room and how far the server had its messages.
    struct RoomEnd {
        std::string instance;
        std::uint64_t roomSeq = 0;
        std::uint64_t acknowledged = 0;
    };
    [[nodiscard]] const RoomEnd& lastRoomEnd() const { return mLastRoomEnd; }
    // The number the last call sent got (its `senderSeq` at the receivers).
    [[nodiscard]] std::uint64_t lastCallSeq() const { return mLastCallSeq; }
    // The connection dropped and the client is taking its place back.
    [[nodiscard]] bool resuming() const { return mResuming; }
    [[nodiscard]] bool linkInDoubt() const override;
    // A link to the server is open and greeted; one is being made.
    [[nodiscard]] bool linkUp() const { return mLink != nullptr && mLinkOpen && mWelcomed; }
    [[nodiscard]] bool linkPending() const { return mLink != nullptr && !mWelcomed; }
    // Resumes that succeeded, and connections dropped in a room, since the client was made.
    [[nodiscard]] std::uint64_t resumes() const { return mResumes; }
    [[nodiscard]] std::uint64_t drops() const { return mDrops; }

private:
    void openLink();
    void onOpened();
    // The current link is gone, closed or silent past the limit: a redirect goes back (or
    // fails), a resume begins or tries again, or the connection fails.
    void linkLost(const std::string& cause);
    void dropLink();
    // Closes the link, if any, and keeps it until the close is done.
    void closeLink(const std::string& reason);
    // Resume (NetClientResume.cpp).
    void forgetLink();  // the link only: the room stays
    [[nodiscard]] bool canResume() const;
    void beginResume(const std::string& cause);
    void retryResume(const std::string& cause);
    void giveUpResume(const std::string& cause);
    void runTimers();
    void sendNumbered(wire::ClientMessage& message);
    void trimOutbox(std::uint64_t handled);
    void onResumed(const wire::Resumed& resumed);
    void onResumeRefused(const wire::ResumeRefused& refused);
    void onMemberAwayMessage(std::int32_t actor, bool away);
    [[nodiscard]] double clockNow() const;
    // Redirect (NetClientRedirect.cpp).
    void onRedirect(const wire::Redirect& redirect);
    void sendRedirectedJoin();
    // The redirected request failed: its failure event, and `lost` the connection too.
    void redirectFailed(const std::string& cause, bool lost);
    // One handler per kind of server message.
    void handle(const wire::ServerMessage& message);
    void onWelcome(const wire::Welcome& welcome);
    void onLobbyJoinedMessage();
    void onRequestFailed(const wire::RequestFailed& failed);
    // The failure event of that request (a `wire::Request`).
    void raiseRequestFailed(int request, const std::string& cause);
    void onRoomJoinedMessage(const wire::RoomJoined& joined);
    void onMemberJoinedMessage(const wire::MemberJoined& joined);
    void onMemberLeftMessage(const wire::MemberLeft& left);
    void onPropertiesChanged(const wire::PropertiesChanged& changed);
    void onCall(const wire::Call& in);
    void onError(const wire::Error& error);
    void sendMessage(const std::string& bytes);
    void resetRoom();
    [[nodiscard]] double silenceTimeout() const;
    [[nodiscard]] std::shared_ptr<RoomMember> member(std::int32_t actor) const;
    void log(const std::string& line) const;

    NetClientSettings mSettings;
    App* mApp;
    std::shared_ptr<IoLoop> mLoop;
    std::unique_ptr<WireLink> mLink;
    std::uint64_t mGeneration = 0;  // of mLink; events of older links are dropped
    std::vector<std::pair<std::uint64_t, std::unique_ptr<WireLink>>> mClosingLinks;
    std::deque<std::function<void()>> mPending;  // events to raise after the network step
    std::uint64_t mHook = 0;
    Subscription mPauseSubscription;

    std::string mGameVersion;
    // The game's methods by number, and their numbers by name.
    std::vector<std::string> mMethods;
    std::unordered_map<std::string, std::uint32_t> mMethodNumbers;
    std::string mNickname;
    double mBackgroundKeepAlive = 0;
    double mConnectDeadline = 0;
    bool mLinkOpen = false;
    bool mWelcomed = false;
    bool mInLobby = false;
    bool mInRoom = false;
    std::string mFatalCause;
    bool mWentAway = false;  // the current link's server said it is going away
    std::string mLastError;
    std::string mRoomName;
    Properties mRoomProperties;  // as the room was joined
    std::vector<std::shared_ptr<RoomMember>> mMembers;
    std::shared_ptr<RoomMember> mLocal;
    std::int32_t mMaster = 0;
    std::uint64_t mFramesWritten = 0;
    std::uint64_t mFramesRead = 0;

    // Resume.
    std::string mResumeToken;
    std::uint64_t mRoomId = 0;
    double mResumeWindow = 0.0;    // as the server said; 0: it keeps no places
    std::uint64_t mRoomSeq = 0;    // the last room sequence number handled
    std::uint64_t mClientSeq = 0;  // the last number given to a message of this member
    std::uint64_t mLastCallSeq = 0;
    std::deque<std::pair<std::uint64_t, std::string>> mOutbox;  // numbered, not known handled
    std::uint64_t mAcknowledged = 0;  // the last numbered message known handled
    RoomEnd mLastRoomEnd;
    bool mResuming = false;
    bool mAbandoned = false;
    double mResumeDeadline = 0.0;
    double mNextAttemptAt = 0.0;
    double mRetryWait = 0.0;
    double mLastHeard = 0.0;
    double mLastSent = 0.0;  // the last frame this client gave its link
    // The last number of a message this link carried in the room (0: none yet).
    std::uint64_t mSeqShown = 0;
    double mNextKeepAliveAt = 0.0;
    std::string mDropCause;
    std::uint64_t mResumes = 0;
    std::uint64_t mDrops = 0;

    // Redirect: the server connected to now (the settings' at first), and the request
    // being carried to another node.
    std::string mUrl;
    std::string mHomeUrl;  // the node a redirect left, to go back to when the room's fails
    bool mRedirecting = false;
    bool mReturning = false;  // on the way back to mHomeUrl
    std::string mRedirectCause;
    std::string mRedirectRoom;
    std::string mRedirectToken;
    int mRedirectRequest = 0;
    int mRedirects = 0;  // followed for the request now on its way
};

// Installs a factory of NetClients for this server URL and these settings as the app's
// multiplayer service.
void installNetClient(App& app, NetClientSettings settings);

}  // namespace kaz
