// Custom properties between their form in memory (a map from key to a bool, an int32 or a
// text) and their form on the wire. The server and the client both convert through here,
// so a kind added to one side cannot be forgotten on the other.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "kaz/kaz.pb.h"

namespace kaz::wire_properties {

using Value = std::variant<bool, std::int32_t, std::string>;
using Map = std::map<std::string, Value, std::less<>>;
using WireMap = google::protobuf::Map<std::string, wire::PropertyValue>;

inline void toWire(const Value& value, wire::PropertyValue& out) {
    if (const auto* flag = std::get_if<bool>(&value)) {
        out.set_bool_value(*flag);
    } else if (const auto* number = std::get_if<std::int32_t>(&value)) {
        out.set_int_value(*number);
    } else {
        out.set_string_value(std::get<std::string>(value));
    }
}

inline void toWire(const Map& properties, WireMap& out) {
    for (const auto& [key, value] : properties) {
        toWire(value, out[key]);
    }
}

// None when the wire value carries no kind.
inline std::optional<Value> fromWire(const wire::PropertyValue& value) {
    switch (value.kind_case()) {
        case wire::PropertyValue::kBoolValue:
            return value.bool_value();
        case wire::PropertyValue::kIntValue:
            return value.int_value();
        case wire::PropertyValue::kStringValue:
            return value.string_value();
        case wire::PropertyValue::KIND_NOT_SET:
            break;
    }
    return std::nullopt;
}

// Entries that carry no kind are left out.
inline Map fromWire(const WireMap& in) {
    Map out;
    for (const auto& [key, value] : in) {
        if (auto parsed = fromWire(value)) {
            out.insert_or_assign(key, std::move(*parsed));
        }
    }
    return out;
}

}  // namespace kaz::wire_properties
