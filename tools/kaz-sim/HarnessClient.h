// The multiplayer client a networked harness gives each of its devices: a NetClient that
// it forwards everything to, with three additions. Events the inner client raises while
// the harness polls it between frames are held and raised in the app's next network step,
// so the session always hears of the network inside a frame, as on a device; a call this
// device runs on itself is still raised inside `call`. The inner client has moved on by
// then (it handles each message as it reads it), so every held event carries the room as
// it was when the event was raised, and while held events wait or are raised the session
// reads the room from that picture: a call of the master that leaves right after it is
// still the master's call. When the session itself leaves the room or the server, the
// events still held belong to what it left and are dropped, as the client would. The frames the
// client wrote and read are kept by the device when the client goes, so the harness can still
// balance the totals. A test may inject extra calls that the honest session never makes. And a
// version tag may follow the game version the client greets the server with: the server
// matches and names rooms per version, so tagged devices only ever meet each other.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mp/NetClient.h"

namespace kaz {

class App;

// The frames of the clients a device has had, gone ones included.
struct FrameTally {
    std::uint64_t written = 0;
    std::uint64_t read = 0;
    std::uint64_t resumes = 0;  // places taken back after a drop
    std::uint64_t drops = 0;    // connections that dropped in a room
};

class HarnessClient final : public MultiplayerClient {
public:
    // `retired` outlives the client and receives its frame counts when it goes;
    // `live` points at this client while it lives.
    HarnessClient(App& app, const NetClientSettings& settings, FrameTally& retired,
                  HarnessClient*& live, std::string versionTag = {});
    ~HarnessClient() override;

    // Reads what the network has ready; the events wait for the app's next frame.
    void poll();
    // Events read but not raised yet.
    [[nodiscard]] bool hasPendingEvents() const { return !mHeld.empty(); }
    [[nodiscard]] NetClient& inner() { return *mInner; }
    [[nodiscard]] FrameTally frames() const;

    // Every call this device sends and every call it hears from another member, with the
    // room it was in: the harness counts calls lost or heard twice. A sent call names the
    // members it must reach. A call is sent once it leaves the device: at once when the
    // client hands it to its connection, and when the client takes its place back and
    // sends it again for one made while the connection was down (one the device drops
    // by leaving the room or dying first never left it). A call is heard once it has
    // reached the device, though the session hears of it in the app's next frame. With a
    // sent call comes how far the sender had read the room when it made the call: the
    // server numbers the call in the room after that.
    // Follows the name of every matchmaking room this client makes (empty: nothing).
    std::string roomSuffix;
    std::function<void(const std::string& room, std::uint64_t seq,
                       const std::vector<std::int32_t>& to, std::uint64_t roomRead)>
        onCallSent;
    // Back in its place after a drop, the client sent again every call numbered past
    // `handled`, the last the server said it had: those calls leave the device anew.
    std::function<void(const std::string& room, std::uint64_t handled)> onCallsResent;
    // Told just before the client goes, while its inner client can still be read.
    std::function<void(const NetClient& inner)> onClosing;
    std::function<void(const std::string& room, const RemoteCall& call)> onCallHeard;
    // Every message of the room this client reads, by the room's number it came under.
    std::function<void(const std::string& room, std::uint64_t seq)> onNumbered;
    // When the connection last dropped (by `clock`; none: real seconds), and whether the
    // client then gave its place up: what it sent from the drop on went with it.
    double droppedAt = -1.0;
    std::function<double()> clock;
    bool gaveUp = false;

    // A modified client: a call of the session's own play for which this says true is
    // never sent, though the session takes it as sent.
    std::function<bool(const std::string& method, const std::vector<CallValue>& args)> withhold;
    // Sends a call outside the session's own play, exactly as given.
    bool inject(const std::string& method, std::vector<CallValue> args, CallTarget target,
                std::int32_t targetActor = 0);
    std::uint64_t injected = 0;

    bool connect(const std::string& gameVersion) override;
    // A connection was asked for and neither made nor refused yet.
    [[nodiscard]] bool connecting() const { return mConnecting; }
    void disconnect() override {
        mConnecting = false;
        forgetHeld();
        mUnsent.clear();
        mInner->disconnect();
    }
    [[nodiscard]] bool isConnected() const override { return mInner->isConnected(); }
    [[nodiscard]] bool inRoom() const override {
        return view() != nullptr ? view()->inRoom : mInner->inRoom();
    }
    void setResendLimit(int resends) override { mInner->setResendLimit(resends); }
    void setBackgroundKeepAlive(double seconds) override {
        mInner->setBackgroundKeepAlive(seconds);
    }
    void setNickname(const std::string& nickname) override { mInner->setNickname(nickname); }
    bool joinRandomRoom(const Properties& expected, std::int32_t maxMembers) override {
        return mInner->joinRandomRoom(expected, maxMembers);
    }
    bool createRoom(const std::string& name, const RoomOptions& options) override {
        if (!roomSuffix.empty() && !options.lobbyProperties.empty()) {
            // A matchmaking room's name comes from the frame length, alike on every
            // device in lockstep: the harness makes it the device's own.
            return mInner->createRoom(name + roomSuffix + "." + std::to_string(++mRoomsCreated),
                                      options);
        }
        return mInner->createRoom(name, options);
    }
    bool joinRoom(const std::string& name) override { return mInner->joinRoom(name); }
    bool leaveRoom() override {
        forgetHeld();
        mUnsent.clear();
        return mInner->leaveRoom();
    }
    bool setRoomOpen(bool open) override { return mInner->setRoomOpen(open); }
    bool setRoomVisible(bool visible) override { return mInner->setRoomVisible(visible); }
    [[nodiscard]] std::vector<std::shared_ptr<RoomMember>> members() const override {
        return view() != nullptr ? view()->members : mInner->members();
    }
    [[nodiscard]] std::shared_ptr<RoomMember> localMember() const override {
        return view() != nullptr ? view()->local : mInner->localMember();
    }
    [[nodiscard]] std::shared_ptr<RoomMember> masterClient() const override {
        return view() != nullptr ? view()->master : mInner->masterClient();
    }
    [[nodiscard]] bool isMasterClient() const override {
        return view() != nullptr ? view()->isMaster : mInner->isMasterClient();
    }
    [[nodiscard]] Properties roomProperties() const override { return mInner->roomProperties(); }
    [[nodiscard]] bool linkInDoubt() const override { return mInner->linkInDoubt(); }
    [[nodiscard]] bool serverWentAway() const override { return mInner->serverWentAway(); }
    bool setLocalProperties(const Properties& properties) override {
        return mInner->setLocalProperties(properties);
    }
    bool call(const std::string& method, std::vector<CallValue> args, CallTarget target,
              std::int32_t targetActor = 0) override;
    void numberMethods(const std::vector<std::string>& names) override {
        mInner->numberMethods(names);
    }

private:
    // The room as the inner client had it at one moment.
    struct RoomView {
        bool inRoom = false;
        bool isMaster = false;
        std::vector<std::shared_ptr<RoomMember>> members;
        std::shared_ptr<RoomMember> local;
        std::shared_ptr<RoomMember> master;
    };
    struct Held {
        std::function<void()> raise;
        RoomView room;
    };

    [[nodiscard]] RoomView snapshot() const;
    // The room the session has heard of, while it differs from the inner client's.
    [[nodiscard]] const RoomView* view() const {
        return mHeld.empty() && !mRaising ? nullptr : &mHeard;
    }
    void forgetHeld();
    // Raises now inside a call of this device's own, else at the next network step.
    void deliver(std::function<void()> raise);
    void forwardEvents();
    void noteNumber();

    App& mApp;
    std::unique_ptr<NetClient> mInner;
    FrameTally& mRetired;
    HarnessClient*& mLive;
    std::deque<Held> mHeld;
    RoomView mHeard;
    // Calls made while the connection was down, until the client sends them.
    struct Unsent {
        std::string room;
        std::uint64_t seq = 0;
        std::vector<std::int32_t> to;
        std::uint64_t roomRead = 0;
    };
    std::vector<Unsent> mUnsent;
    bool mRaising = false;
    std::uint64_t mHook = 0;
    int mInCall = 0;
    bool mConnecting = false;
    std::string mVersionTag;
    std::uint64_t mRoomsCreated = 0;
    std::vector<Subscription> mForwards;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

}  // namespace kaz
