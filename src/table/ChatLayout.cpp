// Placement on the canvas (Canvas.h; origin at the centre, y up): the chat control sits
// at the top-right corner; the panel hangs below it along the right edge, 400 wide, and
// waits closed just past that edge.
#include "table/ChatLayout.h"

#include <string>

#include "net/ChatComp.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/render/Canvas.h"
#include "platform/widgets/Build.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/ScrollView.h"
#include "platform/widgets/TextField.h"

namespace kaz {

namespace {

using build::child;
using build::label;
using build::picture;

using C = ChatLayout;

constexpr Vec2 kPanelSize{400.0F, 600.0F};
constexpr float kPanelY = -4.0F;
constexpr float kOpenX = Canvas::HALF.x - kPanelSize.x / 2.0F - 12.0F;
constexpr float kClosedX = Canvas::HALF.x + kPanelSize.x / 2.0F + 24.0F;  // its shadow off-screen too
constexpr Vec2 kLogGround{0.0F, 18.0F};
constexpr Vec2 kLogGroundSize{356.0F, 448.0F};
constexpr float kLogInset = 6.0F;
constexpr float kLogFont = 18.0F;
constexpr float kInputY = -248.0F;
constexpr Vec2 kInputSize{284.0F, 56.0F};
constexpr Vec2 kSendSize{60.0F, 60.0F};
constexpr Color kInputText{0.10F, 0.13F, 0.22F, 1.0F};
constexpr Vec2 kBadgeAt{16.0F, 16.0F};
constexpr Vec2 kBadgeSize{22.0F, 22.0F};

}  // namespace

ChatComp& buildChatPanel(Node& root, Node& chatControl) {
    Node& holder = child(root, C::CHAT);
    ChatComp& chat = holder.addComponent<ChatComp>();

    Node& target = child(holder, C::IN_TARGET, {kOpenX, kPanelY});
    chat.mChatInTarget = &target;

    Node& panel = picture(holder, C::PANEL, {kClosedX, kPanelY}, kPanelSize, C::PANEL_ART);
    panel.setInteractive(true);  // taps on the panel stay off the table below
    chat.mChatRoot = &panel;
    label(panel, "Title", {0.0F, kPanelSize.y / 2.0F - 40.0F}, "Chat", 24.0F, true);

    Node& ground = picture(panel, "LogGround", kLogGround, kLogGroundSize, C::LOG_ART);
    ScrollView& log =
        ScrollView::build(ground, std::string(C::LOG),
                          kLogGroundSize - Vec2{2.0F * kLogInset, 2.0F * kLogInset}, false, true);
    Text& area =
        label(log.content(), C::LOG_TEXT, {}, "", kLogFont, false, log.node().size().x - 16.0F);
    area.setAlign(Text::Align::Left);
    chat.mScorllRect = &log;
    chat.mChatArea = &area;

    const float inputX = -kPanelSize.x / 2.0F + 22.0F + kInputSize.x / 2.0F;
    Node& inputGround = picture(panel, "InputGround", {inputX, kInputY}, kInputSize, C::INPUT_ART);
    TextField& input = TextField::build(inputGround, std::string(C::INPUT), kInputSize, 20.0F);
    input.setTextColor(kInputText);
    input.setPlaceholder("Type a message");
    input.setCharacterLimit(ChatComp::MAX_LINE_BYTES);
    chat.mChatInput = &input;

    const float sendX = kPanelSize.x / 2.0F - 22.0F - kSendSize.x / 2.0F;
    Node& send = picture(panel, C::SEND, {sendX, kInputY}, kSendSize, C::SEND_ART);
    send.addComponent<Button>([&chat] { chat.onChatSubmit(); });

    // The control's two looks stand over its own picture, which they replace.
    if (auto* own = chatControl.getComponent<Image>()) {
        own->setSprite("");
    }
    Node& closed = picture(chatControl, C::CLOSED_LOOK, {}, chatControl.size(), C::CLOSED_ART);
    Node& opened = picture(chatControl, C::OPENED_LOOK, {}, chatControl.size(), C::OPENED_ART);
    opened.setActive(false);
    chat.mChatClosedImage = &closed;
    chat.mChatOpenedImage = &opened;

    Node& badge = picture(chatControl, C::BADGE, kBadgeAt, kBadgeSize, C::BADGE_ART);
    label(badge, C::BADGE_COUNT, {0.0F, 0.5F}, "0", 12.0F, true, kBadgeSize.x + 8.0F);
    badge.setActive(false);
    chat.mTicker = &badge;
    return chat;
}

}  // namespace kaz
