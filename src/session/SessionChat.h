// What the session needs of the table's chat panel: somewhere to put a line that another
// device of the room sent. The panel implements it and shows the line with the sender's
// name; the session never sees the panel itself.
#pragma once

#include <string_view>

namespace kaz {

class SessionChat {
public:
    SessionChat() = default;
    SessionChat(const SessionChat&) = delete;
    SessionChat& operator=(const SessionChat&) = delete;
    virtual ~SessionChat() = default;

    // A line from another device: the sender's name and the message, both as typed.
    virtual void onChatFrom(std::string_view name, std::string_view message) = 0;
};

}  // namespace kaz
