// The table's chat panel as nodes: the panel that slides in from the right edge under the
// chat control, with its title, the scrolling log, the text field and the send control;
// the marker of its open position; and on the table's chat control its two looks (closed
// and open) and the unread badge with its child "count". The names are unique in a table
// scene, so tools and tests reach each part through `App::findObject`.
#pragma once

#include <string_view>

namespace kaz {

class ChatComp;
class Node;

struct ChatLayout {
    static constexpr std::string_view CHAT = "Chat";               // holds the chat component
    static constexpr std::string_view PANEL = "ChatPanel";         // the part that slides
    static constexpr std::string_view IN_TARGET = "ChatInTarget";  // its open position
    static constexpr std::string_view LOG = "ChatLog";             // the scroll view
    static constexpr std::string_view LOG_TEXT = "ChatArea";       // the log's label
    static constexpr std::string_view INPUT = "ChatInput";         // the text field
    static constexpr std::string_view SEND = "ChatSend";           // the send control
    static constexpr std::string_view CLOSED_LOOK = "ChatClosed";  // on the chat control
    static constexpr std::string_view OPENED_LOOK = "ChatOpened";
    static constexpr std::string_view BADGE = "ChatTicker";  // the unread badge
    static constexpr std::string_view BADGE_COUNT = "count";

    // Pictures.
    static constexpr std::string_view PANEL_ART = "dialog/panel";
    static constexpr std::string_view LOG_ART = "panel/list";
    static constexpr std::string_view INPUT_ART = "field";
    static constexpr std::string_view SEND_ART = "icon/send";
    static constexpr std::string_view CLOSED_ART = "icon/chat";
    static constexpr std::string_view OPENED_ART = "icon/chat_open";
    static constexpr std::string_view BADGE_ART = "badge/unread";
};

// Builds the panel under `root` (the table's root, in front of what is there already) and
// dresses `chatControl`, the table's chat button, with its looks and the badge. The panel
// starts closed, off the right edge.
ChatComp& buildChatPanel(Node& root, Node& chatControl);

}  // namespace kaz
