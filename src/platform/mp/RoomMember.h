// The multiplayer service's record of one participant of a room, as the game sees it:
// actor number (given in joining order from 1), whether it stands for this device,
// whether it is the master client, its nickname and its custom properties. The client
// keeps these records up to date and shares them with the seats that refer to them;
// computer seats are records made locally and never sent.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kaz {

using PropertyValue = std::variant<bool, std::int32_t, std::string>;
using Properties = std::map<std::string, PropertyValue, std::less<>>;

struct RoomMember {
    std::int32_t actorNumber = 0;
    bool isLocal = false;
    bool isMaster = false;
    // Its connection dropped and the service keeps its place while it comes back.
    bool isAway = false;
    std::string nickname;
    Properties customProperties;

    // The value of a property of that kind; none when absent or of another kind.
    [[nodiscard]] std::optional<bool> boolProperty(std::string_view key) const;
    [[nodiscard]] std::optional<std::int32_t> intProperty(std::string_view key) const;
    [[nodiscard]] std::optional<std::string> stringProperty(std::string_view key) const;

    // A record made on this device, for a participant the service never sees.
    static std::shared_ptr<RoomMember> makeLocal(std::int32_t actorNumber, std::string nickname,
                                                 Properties properties = {});
};

}  // namespace kaz
