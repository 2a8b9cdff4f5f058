// The playback scene: the table of the chosen replay's number of seats, put in playback
// (no session, no input, no progress), its `ReplayPlayer`, and the player's controls in a
// panel in the bottom right corner: pause or play, one step, the four speeds, the line
// saying where the playback stands, and the way back to the list. A digest that differs shows a
// message panel in the middle of the table, over the cards, and the playback stops there.
#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <utility>

#include "cards/Constants.h"
#include "frontend/ButtonTap.h"
#include "frontend/ReplaysScreen.h"
#include "frontend/TitleLayout.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/widgets/Build.h"
#include "platform/widgets/Button.h"
#include "session/PhotonManager.h"
#include "table/GameScene.h"
#include "table/ReplayPlayer.h"
#include "table/TableLayout.h"

namespace kaz {

namespace {

using build::child;
using build::label;
using build::picture;
using L = ReplaysLayout;
using S = TitleSprites;

// The panel sits in the top right corner, right of the top seat's hand and above the right
// seat's avatar, clear of the own hand at the bottom, which may grow across the whole width:
// two rows, the buttons above the line and the way back.
constexpr Vec2 PANEL_SIZE{424.0F, 108.0F};
constexpr Vec2 PANEL_CENTRE{424.0F, 302.0F};
constexpr Vec2 SMALL_BUTTON{84.0F, 42.0F};
constexpr Vec2 SPEED_BUTTON{52.0F, 42.0F};
constexpr float GAP = 6.0F;
constexpr Vec2 MESSAGE_SIZE{640.0F, 200.0F};
constexpr Color BAR_TINT{0.0F, 0.0F, 0.0F, 0.55F};
constexpr Color BAR_TEXT{0.95F, 0.96F, 1.0F, 1.0F};
constexpr Color MESSAGE_TEXT{1.0F, 0.86F, 0.5F, 1.0F};

Node& smallButton(Node& parent, const std::string& name, Vec2 position, std::string_view sprite,
                  std::string caption, std::function<void()> action) {
    return captionButton(parent, name, position, SMALL_BUTTON, sprite, std::move(caption),
                         std::move(action), 18.0F, SMALL_BUTTON.x - 8.0F);
}

void setCaption(Node* button, const std::string& caption) {
    if (Node* text = button != nullptr ? button->find("Text") : nullptr) {
        if (auto* words = text->getComponent<Text>()) {
            words->setText(caption);
        }
    }
}

// Keeps the controls in step with the player.
class ReplayControls : public Component {
public:
    ReplayControls(Node& node, ReplayPlayer& player) : Component(node), mPlayer(player) {}

    Node* pause = nullptr;
    Node* step = nullptr;
    Text* position = nullptr;
    Node* message = nullptr;
    Text* messageText = nullptr;
    std::array<Node*, 4> speeds{};

    void show() {
        const bool playing = mPlayer.state() == ReplayPlayer::State::Playing;
        setCaption(pause, playing ? "Pause" : "Play");
        // A playback that has ended, or stopped where it parted, has nothing left to play.
        for (Node* button : {pause, step}) {
            if (button != nullptr) {
                button->setInteractive(!mPlayer.finished());
                button->setColor(mPlayer.finished() ? Color{0.55F, 0.55F, 0.6F, 1.0F}
                                                    : Color{1.0F, 1.0F, 1.0F, 1.0F});
            }
        }
        if (position != nullptr) {
            position->setText(mPlayer.positionLine());
        }
        for (std::size_t i = 0; i < speeds.size(); ++i) {
            if (speeds[i] != nullptr) {
                const bool chosen = ReplayPlayer::SPEEDS[i] == mPlayer.speed();
                speeds[i]->setColor(chosen ? Color{1.0F, 1.0F, 1.0F, 1.0F}
                                           : Color{0.6F, 0.6F, 0.65F, 1.0F});
            }
        }
        const bool differs = mPlayer.state() == ReplayPlayer::State::Differs;
        if (message != nullptr && differs != message->activeSelf()) {
            message->setActive(differs);
            message->setAsLastSibling();
        }
        if (messageText != nullptr) {
            messageText->setText(mPlayer.difference());
        }
    }

protected:
    void onEnable() override {
        mChanged = mPlayer.onChanged.subscribe([this] { show(); });
    }
    void onDisable() override { mChanged = Subscription(); }
    void start() override { show(); }

private:
    ReplayPlayer& mPlayer;
    Subscription mChanged;
};

void buildControls(Node& root, ReplayPlayer& player, const std::string& leaveTo) {
    Node& bar = picture(root, L::CONTROLS, PANEL_CENTRE, PANEL_SIZE, S::PIXEL);
    bar.setColor(BAR_TINT);
    bar.setInteractive(true);
    auto& controls = bar.addComponent<ReplayControls>(player);
    App& app = root.app();
    const float top = PANEL_SIZE.y / 2.0F - SMALL_BUTTON.y / 2.0F - 10.0F;
    const float bottom = -top;
    float x = -PANEL_SIZE.x / 2.0F + SMALL_BUTTON.x / 2.0F + 10.0F;
    controls.pause =
        &smallButton(bar, std::string(L::PAUSE), {x, top}, S::BUTTON_GREEN, "Pause", [&player] {
            if (player.state() == ReplayPlayer::State::Playing) {
                player.pause();
            } else {
                player.play();
            }
        });
    x += SMALL_BUTTON.x + GAP;
    controls.step = &smallButton(bar, std::string(L::STEP), {x, top}, S::BUTTON_BLUE, "Step",
                                 [&player] { player.step(); });
    x += SMALL_BUTTON.x / 2.0F + GAP + SPEED_BUTTON.x / 2.0F;
    for (std::size_t i = 0; i < controls.speeds.size(); ++i) {
        const std::int32_t speed = ReplayPlayer::SPEEDS[i];
        Node& b = smallButton(bar, L::numbered(L::SPEED, static_cast<std::size_t>(speed)), {x, top},
                              S::BUTTON_GREY, std::to_string(speed) + "x",
                              [&player, speed] { player.setSpeed(speed); });
        b.setSize(SPEED_BUTTON);
        controls.speeds[i] = &b;
        x += SPEED_BUTTON.x + GAP;
    }
    const float leaveX = PANEL_SIZE.x / 2.0F - SMALL_BUTTON.x / 2.0F - 10.0F;
    smallButton(bar, std::string(L::LEAVE), {leaveX, bottom}, S::BUTTON_RED, "Back",
                [&app, leaveTo] { app.loadScene(leaveTo); });
    const float lineWidth = PANEL_SIZE.x - SMALL_BUTTON.x - 30.0F;
    Text& line = label(bar, L::POSITION, {-PANEL_SIZE.x / 2.0F + 10.0F + lineWidth / 2.0F, bottom},
                       "", 16.0F, true, lineWidth);
    line.setAlign(Text::Align::Left);
    line.node().setColor(BAR_TEXT);
    controls.position = &line;

    Node& message = picture(root, L::MESSAGE, {0.0F, 20.0F}, MESSAGE_SIZE, S::SMALL_PANEL);
    label(message, "Title", {0.0F, 56.0F}, "This replay differs from its round", 26.0F, true,
          MESSAGE_SIZE.x - 40.0F)
        .node()
        .setColor(MESSAGE_TEXT);
    Text& words = label(message, "Text", {0.0F, -4.0F}, "", 17.0F, false, MESSAGE_SIZE.x - 40.0F);
    words.node().setColor(BAR_TEXT);
    label(message, "Stopped", {0.0F, -60.0F}, "Playback stopped here.", 18.0F, true,
          MESSAGE_SIZE.x - 40.0F)
        .node()
        .setColor(BAR_TEXT);
    message.setActive(false);
    controls.message = &message;
    controls.messageText = &words;
}

void buildPlayback(Node& root) {
    App& app = root.app();
    ReplayShelf& chosen = app.global<ReplayShelf>();
    Replay replay = chosen.chosen.value_or(Replay{});
    const auto seats = static_cast<std::int32_t>(replay.seats.size());
    Constants& constants = Constants::of(app);
    constants.PLAY_LOCAL = true;
    constants.PLAY_WITH_FRIENDS = false;
    constants.CREATE_PVT_ROOM = false;
    constants.JOIN_PVT_ROOM = false;
    constants.NUM_OF_PLAYERS = std::clamp(seats, 2, GameScene::MAX_SEATS);
    if (seats == 2) {
        buildGameScene2P(root);
    } else {
        buildGameScene(root);
    }
    Node* tableNode = root.findDeep(TableLayout::TABLE);
    GameScene* table = tableNode != nullptr ? tableNode->getComponent<GameScene>() : nullptr;
    if (table == nullptr) {
        app.log("replay: the table scene has no table");
        return;
    }
    table->playback = true;
    table->leaveTo = chosen.leaveTo;
    table->mPhotonMgr = nullptr;
    if (auto* session = tableNode->getComponent<PhotonManager>()) {
        session->mGameComp = nullptr;  // the session stays idle: nobody is connected or acts
        session->mChat = nullptr;
    }
    if (Node* menu = root.findDeep(TableLayout::MENU_BUTTON)) {
        menu->setActive(false);  // the controls' back leaves instead
    }
    ReplayPlayer& player = tableNode->addComponent<ReplayPlayer>(std::move(replay));
    buildControls(root, player, chosen.leaveTo);
}

}  // namespace

void ReplayPlayer::registerScene(App& app) {
    app.scenes().add(std::string(ReplaysLayout::PLAYBACK_SCENE), buildPlayback);
}

}  // namespace kaz
