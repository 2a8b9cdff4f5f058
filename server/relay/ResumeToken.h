// The secrets a client shows: a member's to take back its place in a room over a new
// connection, and a claimed seat's to join the room on the node that holds it.
#pragma once

#include <string>
#include <string_view>

namespace kaz::server {

// 128 bits from the system's random source, as hex.
std::string newResumeToken();
// Compares in time that does not depend on where the two differ.
bool sameToken(std::string_view a, std::string_view b);

}  // namespace kaz::server
