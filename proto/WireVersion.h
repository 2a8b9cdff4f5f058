// The version of the wire schema (kaz.proto) that this server and this client speak. A
// server meets only clients of its own version; any change of the wire gives a new one.
#pragma once

#include <cstdint>

namespace kaz::wire {

inline constexpr std::uint32_t kWireVersion = 2;

}  // namespace kaz::wire
