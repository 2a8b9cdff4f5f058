// The table's chat panel. It slides in from the side of the screen with a log of lines,
// a text field and a send control. A line typed here goes into the own log, right-aligned
// in light blue without a name, and out through the session to the other devices of the
// room; a line from another device (handed over by the session, shown with the sender's
// name) goes into the log left-aligned. While the panel is closed, arriving lines count up on
// the unread badge of the table's chat control, which punches and plays the tap sound.
//
// The log is one rich-text label that only grows; text typed here is escaped before it
// goes in, so that a "<b>" or "<#ff0000>" typed by a player shows as typed. The layout
// (the table's chat layout) builds the nodes and fills in the presentation fields; the
// table hands over the session, the sound player and the local player's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Component.h"
#include "platform/Event.h"
#include "platform/Tween.h"
#include "session/Messages.h"
#include "session/SessionChat.h"

namespace kaz {

class PhotonManager;
class ScrollView;
class SfxPlayer;
class Text;
class TextField;

class ChatComp : public Component, public SessionChat {
public:
    // A typed line is cut to this many bytes (on a character boundary), the text field's
    // limit; a name to this many. The session drops received lines longer than these, so
    // nothing longer is ever sent.
    static constexpr std::size_t MAX_LINE_BYTES = MAX_CHAT_BYTES;
    static constexpr std::size_t MAX_NAME_BYTES = kaz::MAX_NAME_BYTES;

    static constexpr float SLIDE_TIME = 0.3F;
    static constexpr float PUNCH_TIME = 0.5F;
    static constexpr float SCROLL_NUDGE = 100.0F;  // upward speed given on scrolling down

    // What the own and the others' lines look like in the log.
    static constexpr std::string_view OWN_LINE_OPEN = "<align=right><#85e6f2>";
    static constexpr std::string_view OWN_LINE_CLOSE = "</color></align></align>";
    static constexpr std::string_view OTHERS_LINE_OPEN = "<align=left>";
    static constexpr std::string_view OTHERS_LINE_CLOSE = "</align>";

    // A line from another device as the log shows it: the sender's name in bold, name and
    // message in yellow, both shown as typed (never read as markup).
    [[nodiscard]] static std::string othersLine(std::string_view name, std::string_view message);

    explicit ChatComp(Node& node);
    ~ChatComp() override;

    // --- Presentation, set by the layout ---------------------------------------------
    Text* mChatArea = nullptr;          // the log
    TextField* mChatInput = nullptr;    // the line being typed
    ScrollView* mScorllRect = nullptr;  // scrolls the log vertically
    Node* mChatRoot = nullptr;          // the part that slides
    Node* mChatInTarget = nullptr;      // its x is the open position
    Node* mChatClosedImage = nullptr;   // the chat control's look while closed
    Node* mChatOpenedImage = nullptr;   // ... and while open
    Node* mTicker = nullptr;            // the unread badge, with its child "count"
    Text* mMsgCounterText = nullptr;    // found at start

    // --- State -----------------------------------------------------------------------
    float mChatInitX = 0.0F;  // the closed position, taken at start
    bool isOpen = false;      // changes only when a slide has finished
    std::int32_t mUnReadMsg = 0;

    // --- Collaborators, set by the table ---------------------------------------------
    std::string mName;                    // the local player's name
    PhotonManager* mPhotonMgr = nullptr;  // none: lines stay in the own log
    SfxPlayer* mSoundMgr = nullptr;       // may be absent

    // --- Operations ------------------------------------------------------------------
    void toggleChat();
    void open();
    void close();
    void onChatSubmit();
    void onOthersChat(const std::string& chatText);
    // The session's line from another device: `othersLine` of it, through `onOthersChat`.
    void onChatFrom(std::string_view name, std::string_view message) override;
    void scroll();

    // The text cut to at most `limit` bytes without splitting a UTF-8 character.
    [[nodiscard]] static std::string capBytes(std::string_view text, std::size_t limit);

protected:
    void start() override;
    void onDestroy() override;

private:
    void slideTo(float x, bool opened);
    void append(const std::string& markup);
    // Sizes the log's label and the scrolled content to the log's text, so that its first
    // line stands at the top and its newest at the bottom of the content.
    void layoutLog();
    void onInputEnded();

    TweenHandle mSlide;
    Subscription mEndEdit;
};

}  // namespace kaz
