// The secret a member shows to take back its place in a room over a new connection.
#pragma once

#include <string>
#include <string_view>

namespace kaz::server {

// 128 bits from the system's random source, as hex.
std::string newResumeToken();
// Compares in time that does not depend on where the two differ.
bool sameToken(std::string_view a, std::string_view b);

}  // namespace kaz::server
