/*
 * Typed reads of a member's custom properties, which share one lookup, and the making of records
 * on this device.
 */
#include "platform/mp/RoomMember.h"

namespace kaz {

namespace {

template <class T>
std::optional<T> propertyOf(const Properties& properties, std::string_view key) {
    const auto it = properties.find(key);
    if (it == properties.end()) {
        return std::nullopt;
    }
    // Nothing is converted between kinds: a property stored as the int32 1 and read as bool gives
    // nothing, just as an absent key does.
    if (const T* value = std::get_if<T>(&it->second)) {
        return *value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<bool> RoomMember::boolProperty(std::string_view key) const {
    return propertyOf<bool>(customProperties, key);
}

std::optional<std::int32_t> RoomMember::intProperty(std::string_view key) const {
    return propertyOf<std::int32_t>(customProperties, key);
}

std::optional<std::string> RoomMember::stringProperty(std::string_view key) const {
    return propertyOf<std::string>(customProperties, key);
}

std::shared_ptr<RoomMember> RoomMember::makeLocal(std::int32_t actorNumber, std::string nickname,
                                                  Properties properties) {
    // isLocal, isMaster and isAway keep their default of false, so a caller that needs another
    // value sets it on the returned record.
    auto member = std::make_shared<RoomMember>();
    member->actorNumber = actorNumber;
    member->nickname = std::move(nickname);
    member->customProperties = std::move(properties);
    return member;
}

}  // namespace kaz
