// A multiplayer client for tests that stands for the service without a network: it
// connects at once when asked, holds a room of members the test gives it, and records
// every remote call sent, for asserting on what a connected session would send.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/App.h"
#include "platform/mp/MultiplayerClient.h"

namespace kaz::testing {

struct SentCall {
    std::string method;
    std::vector<CallValue> args;
    CallTarget target;
};

class RecordingClient final : public MultiplayerClient {
public:
    std::vector<SentCall>* sent = nullptr;  // where the calls go; owned by the test
    bool connected = false;
    bool master = true;
    std::vector<std::shared_ptr<RoomMember>> room;

    bool connect(const std::string& /*gameVersion*/) override {
        connected = true;
        return true;
    }
    void disconnect() override { connected = false; }
    [[nodiscard]] bool isConnected() const override { return connected; }
    [[nodiscard]] bool inRoom() const override { return connected && !room.empty(); }
    void setResendLimit(int /*resends*/) override {}
    double* keepAlive = nullptr;  // where the keep-alive asked for goes, if anywhere
    void setBackgroundKeepAlive(double seconds) override {
        if (keepAlive != nullptr) {
            *keepAlive = seconds;
        }
    }
    void setNickname(const std::string& /*nickname*/) override {}
    bool joinRandomRoom(const Properties& /*expected*/, std::int32_t /*maxMembers*/) override {
        return connected;
    }
    bool createRoom(const std::string& /*name*/, const RoomOptions& /*options*/) override {
        return connected;
    }
    bool joinRoom(const std::string& /*name*/) override { return connected; }
    bool leaveRoom() override {
        room.clear();
        return connected;
    }
    bool setRoomOpen(bool /*open*/) override { return connected; }
    bool setRoomVisible(bool /*visible*/) override { return connected; }
    [[nodiscard]] std::vector<std::shared_ptr<RoomMember>> members() const override { return room; }
    [[nodiscard]] std::shared_ptr<RoomMember> localMember() const override {
        for (const auto& member : room) {
            if (member->isLocal) {
                return member;
            }
        }
        return nullptr;
    }
    [[nodiscard]] std::shared_ptr<RoomMember> masterClient() const override {
        return room.empty() ? nullptr : room.front();
    }
    [[nodiscard]] bool isMasterClient() const override { return master; }
    bool inDoubt = false;  // the link has been silent too long to be sure of
    [[nodiscard]] bool linkInDoubt() const override { return inDoubt; }
    bool setLocalProperties(const Properties& /*properties*/) override { return connected; }
    // As the service's client does, a call to all (and one to the master, on the master)
    // runs on this device too as it is sent; off, the calls are only recorded.
    bool runsOwnCalls = false;
    bool call(const std::string& method, std::vector<CallValue> args, CallTarget target,
              std::int32_t /*targetActor*/) override {
        const bool runHere = runsOwnCalls && (target == CallTarget::All ||
                                              (target == CallTarget::MasterClient && master));
        std::vector<CallValue> here;
        if (runHere) {
            here = args;
        }
        if (sent != nullptr) {
            sent->push_back({method, std::move(args), target});
        }
        if (const auto me = localMember(); runHere && me != nullptr) {
            onRemoteCall.raise(RemoteCall{method, std::move(here), me->actorNumber});
        }
        return connected;
    }
};

// Makes the app's multiplayer service hand out a RecordingClient that writes what it sends
// into `sent`; `client` points at it once the session has made it.
inline void installRecordingClient(App& app, std::vector<SentCall>& sent,
                                   RecordingClient*& client) {
    app.global<MultiplayerService>().factory = [&sent, &client](App& /*app*/) {
        auto made = std::make_unique<RecordingClient>();
        made->sent = &sent;
        client = made.get();
        return made;
    };
}

// A room of people at actors 1 to `count`, actor `local` being this device.
inline std::vector<std::shared_ptr<RoomMember>> roomOfPeople(std::int32_t count,
                                                             std::int32_t local) {
    std::vector<std::shared_ptr<RoomMember>> room;
    for (std::int32_t actor = 1; actor <= count; ++actor) {
        auto member = RoomMember::makeLocal(actor, "p", {{"isRealPlayer", true}});
        member->isLocal = actor == local;
        room.push_back(member);
    }
    return room;
}

}  // namespace kaz::testing
