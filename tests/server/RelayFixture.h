// A relay with no network and peers that keep what they are sent, on the test's clock.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WireProperties.h"
#include "WireVersion.h"
#include "kaz/kaz.pb.h"
#include "relay/Relay.h"

namespace kaz::server {

struct FakePeer : Peer {
    std::vector<wire::ServerMessage> got;
    bool closed = false;
    bool goingAway = false;  // closed as the server going away
    double silenceLimit = 0;

    std::size_t bytes = 0;
    std::size_t largest = 0;

    void send(Frame frame) override {
        wire::ServerMessage message;
        EXPECT_TRUE(message.ParseFromString(*frame));
        got.push_back(message);
        bytes += frame->size();
        largest = std::max(largest, frame->size());
    }
    // The code of the last error, fatal or not; empty when none came.
    [[nodiscard]] std::string lastError() const {
        for (auto it = got.rbegin(); it != got.rend(); ++it) {
            if (it->has_error()) {
                return it->error().code();
            }
        }
        return "";
    }
    [[nodiscard]] std::size_t count(wire::ServerMessage::KindCase kind) const {
        return static_cast<std::size_t>(std::count_if(
            got.begin(), got.end(), [kind](const auto& m) { return m.kind_case() == kind; }));
    }
    // The last message of that kind (one must have come).
    [[nodiscard]] const wire::ServerMessage& last(wire::ServerMessage::KindCase kind) const {
        for (auto it = got.rbegin(); it != got.rend(); ++it) {
            if (it->kind_case() == kind) {
                return *it;
            }
        }
        ADD_FAILURE() << "no message of kind " << kind;
        static const wire::ServerMessage none;
        return none;
    }
    // The methods of the calls it got, in order.
    [[nodiscard]] std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const auto& m : got) {
            if (m.has_call()) {
                out.push_back(m.call().name());
            }
        }
        return out;
    }
    // Its first room joined, if any.
    [[nodiscard]] const wire::RoomJoined* joined() const {
        for (const auto& m : got) {
            if (m.has_room_joined()) {
                return &m.room_joined();
            }
        }
        return nullptr;
    }
    void close(std::string_view) override { closed = true; }
    void closeGoingAway(std::string_view) override {
        closed = true;
        goingAway = true;
    }
    void setSilenceLimit(double seconds) override { silenceLimit = seconds; }
};

class RelayTest : public ::testing::Test {
public:
    static wire::ClientMessage callOf(const std::string& method, wire::Target target,
                                      const std::string& text = "") {
        wire::ClientMessage message;
        message.mutable_call()->set_name(method);
        message.mutable_call()->set_target(target);
        if (!text.empty()) {
            message.mutable_call()->add_args()->set_string_value(text);
        }
        return message;
    }
    static wire::ClientMessage propertiesOf(const PropertyMap& properties) {
        wire::ClientMessage message;
        wire_properties::toWire(properties,
                                *message.mutable_set_properties()->mutable_properties());
        return message;
    }

protected:
    explicit RelayTest(Limits limits = {}) : relay(limits, directory, "test") {}

    ConnectionId connect(FakePeer& peer, const std::string& address = "", double now = 0) {
        const ConnectionId id = relay.open(peer, address, now);
        wire::ClientMessage hello;
        hello.mutable_hello()->set_game_version("v2.3");
        hello.mutable_hello()->set_wire_version(kaz::wire::kWireVersion);
        hello.mutable_hello()->set_can_resume(clientsCanResume);
        hello.mutable_hello()->set_delivery_numbers(clientsWantDeliveryNumbers);
        receive(id, hello, 0);
        return id;
    }
    void receive(ConnectionId id, const wire::ClientMessage& message, double now) {
        relay.receive(id, message.SerializeAsString(), now);
    }
    void joinNamed(ConnectionId id, const std::string& name, double now) {
        wire::ClientMessage join;
        join.mutable_join_room()->set_name(name);
        receive(id, join, now);
    }

    void create(ConnectionId id, const std::string& name, std::int32_t maxMembers = 4,
                double now = 0, const PropertyMap& properties = {},
                const std::vector<std::string>& lobby = {}) {
        wire::ClientMessage create;
        auto& request = *create.mutable_create_room();
        request.set_name(name);
        request.set_max_members(maxMembers);
        request.set_is_open(true);
        request.set_is_visible(true);
        request.set_cleanup_cache_on_leave(true);
        for (const auto& [key, value] : properties) {
            wire_properties::toWire(value, (*request.mutable_custom_properties())[key]);
        }
        for (const std::string& key : lobby) {
            request.add_lobby_properties(key);
        }
        receive(id, create, now);
    }
    // Whether the clients that connect say they can take their place back after a drop.
    bool clientsCanResume = false;
    bool clientsWantDeliveryNumbers = false;
    LocalRoomDirectory directory;
    Relay relay;
};

}  // namespace kaz::server
