#include "table/ChatComp.h"

#include <algorithm>

#include "platform/App.h"
#include "platform/Node.h"
#include "platform/RichText.h"
#include "platform/Widgets.h"
#include "platform/audio/SfxPlayer.h"
#include "platform/widgets/ScrollView.h"
#include "platform/widgets/TextField.h"
#include "session/PhotonManager.h"

namespace kaz {

namespace {

// The log's height comes from its text without font metrics (the renderer owns those):
// a character is taken as this share of the font size wide, on the wide side of the log's
// typeface so that the newest line is never cut off at the bottom, and a line as this
// share of the font size high (the typeface's line skip). Lines wrap at spaces, as the
// renderer wraps them.
constexpr float CHAR_WIDTH_SHARE = 0.56F;
constexpr float BOLD_CHAR_WIDTH_SHARE = 0.62F;
constexpr float LINE_SKIP_SHARE = 1.17F;
constexpr float LOG_PADDING = 8.0F;

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

std::size_t codePoints(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

// The name as a chat line may carry it: a control character (a tab or a line break from a
// login's profile) would make every receiver drop the line, so each one becomes a space.
std::string printableName(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        c = u < 0x20U || u == 0x7FU ? ' ' : c;
    }
    return out;
}

}  // namespace

ChatComp::ChatComp(Node& node) : Component(node) {}

ChatComp::~ChatComp() = default;

std::string ChatComp::capBytes(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return std::string(text);
    }
    std::size_t end = limit;
    while (end > 0 && isContinuationByte(text[end])) {
        --end;  // text[end] starts the character that would be split
    }
    return std::string(text.substr(0, end));
}

void ChatComp::start() {
    if (mChatRoot != nullptr) {
        mChatInitX = mChatRoot->position().x;
    }
    if (mScorllRect != nullptr) {
        mScorllRect->setVerticalNormalizedPosition(1.0F);
    }
    if (mTicker != nullptr) {
        if (Node* count = mTicker->find("count")) {
            mMsgCounterText = count->getComponent<Text>();
        }
    }
    if (mChatInput != nullptr) {
        mChatInput->setCharacterLimit(MAX_LINE_BYTES);
        mEndEdit = mChatInput->onEndEdit.subscribe([this](const std::string&) { onInputEnded(); });
    }
}

void ChatComp::onDestroy() {
    mEndEdit.reset();
}

// --- Opening and closing -------------------------------------------------------------

void ChatComp::toggleChat() {
    if (isOpen) {
        close();
    } else {
        open();
    }
}

void ChatComp::open() {
    mUnReadMsg = 0;
    if (mTicker != nullptr) {
        app().tweens().cancel(*mTicker);
        mTicker->setScale(1.0F);
        mTicker->setActive(false);
    }
    if (mChatOpenedImage != nullptr) {
        mChatOpenedImage->setActive(true);
    }
    if (mChatClosedImage != nullptr) {
        mChatClosedImage->setActive(false);
    }
    slideTo(mChatInTarget != nullptr ? mChatInTarget->position().x : mChatInitX, true);
}

void ChatComp::close() {
    if (mChatClosedImage != nullptr) {
        mChatClosedImage->setActive(true);
    }
    if (mChatOpenedImage != nullptr) {
        mChatOpenedImage->setActive(false);
    }
    if (mChatInput != nullptr && mChatInput->isFocused()) {
        mChatInput->endEdit();  // typing into a panel that has gone would go nowhere
    }
    slideTo(mChatInitX, false);
}

void ChatComp::slideTo(float x, bool opened) {
    // A slide under way is replaced, so that its end cannot set the state of the other
    // direction after this one.
    mSlide.cancel();
    if (mChatRoot == nullptr) {
        isOpen = opened;
        return;
    }
    mSlide =
        app().tweens().moveX(*mChatRoot, x, SLIDE_TIME).owner(*this).onComplete([this, opened] {
            isOpen = opened;
        });
}

// --- Lines ---------------------------------------------------------------------------

void ChatComp::onChatSubmit() {
    if (mChatInput == nullptr) {
        return;
    }
    const std::string text = capBytes(mChatInput->text(), MAX_LINE_BYTES);
    if (text.empty()) {
        return;
    }
    std::string line("\n");
    line.append(OWN_LINE_OPEN).append(escapeMarkup(text)).append(OWN_LINE_CLOSE);
    append(line);
    if (mPhotonMgr != nullptr) {
        mPhotonMgr->onBroadcastMyChat(capBytes(printableName(mName), MAX_NAME_BYTES), text);
    }
    scroll();
    mChatInput->setText("");
    mChatInput->focus();
}

std::string ChatComp::othersLine(std::string_view name, std::string_view message) {
    std::string line("<#f1ff6f><b>");
    line.append(escapeMarkup(name)).append("</b>: ").append(escapeMarkup(message));
    line.append("</color>");
    return line;
}

void ChatComp::onChatFrom(std::string_view name, std::string_view message) {
    onOthersChat(othersLine(name, message));
}

void ChatComp::onOthersChat(const std::string& chatText) {
    if (!isOpen) {
        ++mUnReadMsg;
        if (mMsgCounterText != nullptr) {
            mMsgCounterText->setText(std::to_string(mUnReadMsg));
        }
        if (mTicker != nullptr) {
            mTicker->setActive(true);
            // A punch starts from the scale it finds: one still under way would leave
            // the badge swollen, so the new one starts from rest.
            TweenSystem& tweens = app().tweens();
            tweens.cancel(*mTicker);
            mTicker->setScale(1.0F);
            tweens.punchScale(*mTicker, {1.0F, 1.0F}, PUNCH_TIME).owner(*this);
        }
        if (mSoundMgr != nullptr) {
            mSoundMgr->playSfx(Sfx::TAP);
        }
    }
    std::string line("\n");
    line.append(OTHERS_LINE_OPEN).append(chatText).append(OTHERS_LINE_CLOSE);
    append(line);
    scroll();
}

void ChatComp::append(const std::string& markup) {
    if (mChatArea == nullptr) {
        return;
    }
    mChatArea->setText(mChatArea->text() + markup);
    layoutLog();
}

void ChatComp::scroll() {
    if (mScorllRect == nullptr) {
        return;
    }
    mScorllRect->setVerticalNormalizedPosition(0.0F);
    mScorllRect->setVelocity({0.0F, SCROLL_NUDGE});
}

void ChatComp::layoutLog() {
    if (mScorllRect == nullptr || mChatArea == nullptr) {
        return;
    }
    Node& label = mChatArea->node();
    const float width = std::max(1.0F, mScorllRect->node().size().x - 2.0F * LOG_PADDING);
    const float font = mChatArea->fontSize();
    std::size_t visualLines = 0;
    for (const RichLine& line : parseRichText(mChatArea->text())) {
        float x = 0.0F;
        ++visualLines;
        for (const RichRun& run : line.runs) {
            const float share = run.bold ? BOLD_CHAR_WIDTH_SHARE : CHAR_WIDTH_SHARE;
            // Words keep the space after them, as the renderer's do.
            for (std::size_t from = 0; from < run.text.size();) {
                std::size_t to = run.text.find(' ', from);
                to = to == std::string::npos ? run.text.size() : to + 1;
                const float wide = static_cast<float>(codePoints(
                                       std::string_view(run.text).substr(from, to - from))) *
                                   font * share;
                if (x > 0.0F && x + wide > width) {
                    ++visualLines;
                    x = 0.0F;
                }
                x += wide;
                from = to;
            }
        }
    }
    // At least two lines high: a box that low still wraps its text to its width.
    const float textHeight =
        static_cast<float>(std::max<std::size_t>(visualLines, 2U)) * font * LINE_SKIP_SHARE;
    const float viewHeight = mScorllRect->node().size().y;
    const float contentHeight = std::max(viewHeight, textHeight + 2.0F * LOG_PADDING);
    mScorllRect->setContentSize({mScorllRect->node().size().x, contentHeight});
    label.setSize({width, textHeight});
    label.setPosition({0.0F, contentHeight / 2.0F - LOG_PADDING - textHeight / 2.0F});
}

void ChatComp::onInputEnded() {
    // Enter sends the line; the field also ends its editing on a press elsewhere (the send
    // control among them, which sends by its own tap), and that sends nothing.
    if (app().input().wasPressed(Key::Enter)) {
        onChatSubmit();
    }
}

}  // namespace kaz
