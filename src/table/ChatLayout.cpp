// Placement on the canvas (Canvas.h; origin at the centre, y up): the chat control sits
// at the top-right corner; the panel hangs below it along the right edge, 400 wide, and
// waits closed just past that edge.
#include "table/ChatLayout.h"

#include <string>

#include "platform/Canvas.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/widgets/Build.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/ScrollView.h"
#include "platform/widgets/TextField.h"
#include "table/ChatComp.h"

namespace kaz {

namespace {

using build::child;
using build::label;
using build::picture;

using C = ChatLayout;

constexpr Vec2 PANEL_SIZE{400.0F, 600.0F};
constexpr float PANEL_Y = -4.0F;
constexpr float OPEN_X = Canvas::HALF.x - PANEL_SIZE.x / 2.0F - 12.0F;
constexpr float CLOSED_X =
    Canvas::HALF.x + PANEL_SIZE.x / 2.0F + 24.0F;  // its shadow off-screen too
constexpr Vec2 LOG_GROUND{0.0F, 18.0F};
// Leaves (400 - 356) / 2 = 22 at each side, the margin the input row also uses. The bottom edge is
// at 18 - 224 = -206, which is 14 above the top of the input field at -248 + 28 = -220.
constexpr Vec2 LOG_GROUND_SIZE{356.0F, 448.0F};
constexpr float LOG_INSET = 6.0F;
constexpr float LOG_FONT = 18.0F;
constexpr float INPUT_Y = -248.0F;
constexpr Vec2 INPUT_SIZE{284.0F, 56.0F};
constexpr Vec2 SEND_SIZE{60.0F, 60.0F};
constexpr Color INPUT_TEXT{0.10F, 0.13F, 0.22F, 1.0F};
constexpr Vec2 BADGE_AT{16.0F, 16.0F};
constexpr Vec2 BADGE_SIZE{22.0F, 22.0F};

}  // namespace

// The chat component sits on the holder and is given pointers to nodes under both the holder and
// the chat control, so it relies on both trees staying in place.
ChatComp& buildChatPanel(Node& root, Node& chatControl) {
    Node& holder = child(root, C::CHAT);
    ChatComp& chat = holder.addComponent<ChatComp>();

    // An empty node that marks the open position; the panel itself is built at the closed one.
    Node& target = child(holder, C::IN_TARGET, {OPEN_X, PANEL_Y});
    chat.mChatInTarget = &target;

    Node& panel = picture(holder, C::PANEL, {CLOSED_X, PANEL_Y}, PANEL_SIZE, C::PANEL_ART);
    panel.setInteractive(true);  // taps on the panel stay off the table below
    chat.mChatRoot = &panel;
    label(panel, "Title", {0.0F, PANEL_SIZE.y / 2.0F - 40.0F}, "Chat", 24.0F, true);

    Node& ground = picture(panel, "LogGround", LOG_GROUND, LOG_GROUND_SIZE, C::LOG_ART);
    // The inset is taken off at both sides, so the view is 344 by 436.
    ScrollView& log =
        ScrollView::build(ground, std::string(C::LOG),
                          LOG_GROUND_SIZE - Vec2{2.0F * LOG_INSET, 2.0F * LOG_INSET}, false, true);
    Text& area =
        label(log.content(), C::LOG_TEXT, {}, "", LOG_FONT, false, log.node().size().x - 16.0F);
    area.setAlign(Text::Align::Left);
    chat.mScorllRect = &log;
    chat.mChatArea = &area;

    // Gives -200 + 22 + 142 = -36, so the field spans -178 to 106.
    const float inputX = -PANEL_SIZE.x / 2.0F + 22.0F + INPUT_SIZE.x / 2.0F;
    Node& inputGround = picture(panel, "InputGround", {inputX, INPUT_Y}, INPUT_SIZE, C::INPUT_ART);
    TextField& input = TextField::build(inputGround, std::string(C::INPUT), INPUT_SIZE, 20.0F);
    input.setTextColor(INPUT_TEXT);
    input.setPlaceholder("Type a message");
    // The limit is ChatComp's own constant, so the field and the component cannot drift apart.
    input.setCharacterLimit(ChatComp::MAX_LINE_BYTES);
    chat.mChatInput = &input;

    // Gives 200 - 22 - 30 = 148, so the button spans 118 to 178: 12 from the field, and flush with
    // the log's right edge.
    const float sendX = PANEL_SIZE.x / 2.0F - 22.0F - SEND_SIZE.x / 2.0F;
    Node& send = picture(panel, C::SEND, {sendX, INPUT_Y}, SEND_SIZE, C::SEND_ART);
    // The captured reference is to the component on the holder, not to a local, so it stays valid
    // after this function returns.
    send.addComponent<Button>([&chat] { chat.onChatSubmit(); });

    // The control's two looks stand over its own picture, which they replace.
    if (auto* own = chatControl.getComponent<Image>()) {
        own->setSprite("");
    }
    Node& closed = picture(chatControl, C::CLOSED_LOOK, {}, chatControl.size(), C::CLOSED_ART);
    Node& opened = picture(chatControl, C::OPENED_LOOK, {}, chatControl.size(), C::OPENED_ART);
    // The control starts with its closed look, to match the panel's starting place.
    opened.setActive(false);
    chat.mChatClosedImage = &closed;
    chat.mChatOpenedImage = &opened;

    Node& badge = picture(chatControl, C::BADGE, BADGE_AT, BADGE_SIZE, C::BADGE_ART);
    label(badge, C::BADGE_COUNT, {0.0F, 0.5F}, "0", 12.0F, true, BADGE_SIZE.x + 8.0F);
    // Hidden at first, as its count is "0". The component gets the badge node, not the label
    // inside it.
    badge.setActive(false);
    chat.mTicker = &badge;
    return chat;
}

}  // namespace kaz
