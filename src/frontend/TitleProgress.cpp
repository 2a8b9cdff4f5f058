#include "frontend/TitleProgress.h"

#include <utility>

#include "ads/AdHelper.h"
#include "data/PreferenceManager.h"
#include "frontend/ButtonTap.h"
#include "frontend/SoundManager.h"
#include "frontend/TitleAds.h"
#include "frontend/TitleLayout.h"
#include "platform/App.h"
#include "platform/Canvas.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/widgets/Build.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Dialog.h"
#include "services/FBManager.h"

namespace kaz {

namespace {

using build::child;
using build::label;
using build::picture;

using S = TitleSprites;

constexpr Color GOLD = Color::fromRgba8(255, 214, 92);
constexpr Color PANEL_TEXT{0.92F, 0.94F, 1.0F, 1.0F};
constexpr Color SHADE_TINT{0.0F, 0.0F, 0.0F, 0.6F};
constexpr float DIALOG_TIME = 0.3F;
constexpr Vec2 ENTRY_PANEL_SIZE{660.0F, 300.0F};
constexpr Vec2 RECORDS_PANEL_SIZE{820.0F, 620.0F};
constexpr Vec2 DIALOG_BUTTON_SIZE{220.0F, 64.0F};
constexpr float RECORD_ROW_PITCH = 38.0F;

Node& button(Node& parent, std::string_view name, Vec2 position, std::string_view sprite,
             std::string caption, std::function<void()> action, Vec2 size = DIALOG_BUTTON_SIZE) {
    return captionButton(parent, name, position, size, sprite, std::move(caption),
                         std::move(action));
}

// A full-screen shade over the screen with the inner panel "dlg" and its header.
Node& dialog(Node& parent, std::string_view name, Vec2 size, std::string title) {
    Node& panel = picture(parent, name, {}, Canvas::SIZE, S::SHADE);
    panel.setColor(SHADE_TINT);
    panel.setInteractive(true);
    Node& dlg = picture(panel, Dialog::INNER_PANEL, {}, size, S::PANEL);
    dlg.setScale(0.0F);
    Node& header = picture(dlg, "Header", {0.0F, size.y / 2.0F - 8.0F}, {400.0F, 64.0F}, S::HEADER);
    label(header, "Title", {0.0F, 2.0F}, std::move(title), 28.0F, true, 380.0F);
    panel.setActive(false);
    return panel;
}

const char* modeCaption(PlayMode mode) {
    switch (mode) {
        case PlayMode::Random:
            return "Random";
        case PlayMode::Friends:
            return "Friends";
        case PlayMode::Computers:
            break;
    }
    return "Computers";
}

const char* modeGame(PlayMode mode) {
    return mode == PlayMode::Friends ? "A game with friends" : "A random game";
}

std::string duration(std::int64_t seconds) {
    if (seconds < 60) {
        return std::to_string(seconds).append(" s");
    }
    const std::int64_t minutes = seconds / 60;
    if (minutes < 60) {
        return std::to_string(minutes).append(" min");
    }
    const std::int64_t rest = minutes % 60;
    return std::to_string(minutes / 60)
        .append(" h ")
        .append(rest < 10 ? "0" : "")
        .append(std::to_string(rest))
        .append(" min");
}

}  // namespace

TitleProgress::TitleProgress(Node& node) : Component(node) {}

TitleProgress* TitleProgress::instance(App& app) {
    Node* node = app.findObject(OBJECT_NAME);
    return node != nullptr ? node->getComponent<TitleProgress>() : nullptr;
}

Purse TitleProgress::purse(App& app) {
    FBManager* login = FBManager::instance(app);
    return login != nullptr && login->isLoggedIn() ? Purse::Login : Purse::Guest;
}

TitleProgress::LevelLine TitleProgress::buildLevelLine(Node& parent, float barWidth) {
    LevelLine line;
    line.barWidth = barWidth;
    line.level = &label(parent, "Level", {0.0F, 22.0F}, "", 22.0F, true, barWidth + 40.0F);
    line.level->node().setColor(GOLD);
    Node& bar = picture(parent, "Bar", {0.0F, 0.0F}, {barWidth, 10.0F}, "result/bg");
    bar.setColor({1.0F, 1.0F, 1.0F, 0.25F});
    Node& fill = picture(bar, "Fill", {}, {barWidth, 10.0F}, "result/bg");
    fill.setColor(GOLD);
    line.fill = &fill;
    line.xp = &label(parent, "Xp", {0.0F, -20.0F}, "", 15.0F, false, barWidth + 40.0F);
    return line;
}

void TitleProgress::fillLevelLine(const LevelLine& line, std::int64_t xp) {
    if (line.level == nullptr) {
        return;
    }
    const LevelProgress at = progress::levelProgress(xp);
    line.level->setText(std::string("Level ").append(std::to_string(at.level)));
    line.xp->setText(std::to_string(at.intoLevel)
                         .append(" / ")
                         .append(std::to_string(at.toNext))
                         .append(" XP to level ")
                         .append(std::to_string(at.level + 1)));
    const float part =
        at.toNext > 0 ? static_cast<float>(at.intoLevel) / static_cast<float>(at.toNext) : 0.0F;
    line.fill->setSize({line.barWidth * part, line.fill->size().y});
    line.fill->setPosition({-line.barWidth * (1.0F - part) / 2.0F, 0.0F});
}

TitleProgress& TitleProgress::build(Node& titleScreen, Node& profileScreen) {
    Node& root = titleScreen.parent() != nullptr ? *titleScreen.parent() : titleScreen;
    Node& holder = child(root, OBJECT_NAME);
    TitleProgress& shown = holder.addComponent<TitleProgress>();

    Node& badge = child(titleScreen, BADGE, {-380.0F, 266.0F}, {160.0F, 90.0F});
    shown.mBadgeLine = buildLevelLine(badge, 130.0F);
    shown.mCoins = &label(badge, "Coins", {0.0F, -42.0F}, "", 17.0F, true, 170.0F);
    shown.mCoins->node().setColor(GOLD);

    Text& note = label(titleScreen, LEVEL_UP_NOTE, {0.0F, 300.0F}, "", 34.0F, true, 600.0F);
    note.node().setColor(GOLD);
    note.node().setActive(false);
    shown.mLevelUpNote = &note;

    Node& entry = dialog(titleScreen, ENTRY_DIALOG, ENTRY_PANEL_SIZE, "NOT ENOUGH COINS");
    Node& entryPanel = *entry.find(Dialog::INNER_PANEL);
    Text& message = label(entryPanel, ENTRY_MESSAGE, {0.0F, 50.0F}, "", 21.0F, false, 620.0F);
    message.node().setColor(PANEL_TEXT);
    shown.mEntryMessage = &message;
    Text& offer = label(entryPanel, ENTRY_OFFER, {0.0F, 14.0F}, "", 21.0F, false, 620.0F);
    offer.node().setColor(PANEL_TEXT);
    shown.mEntryOffer = &offer;
    button(entryPanel, ENTRY_VIDEO, {-125.0F, -80.0F}, S::BUTTON_GREEN, "WATCH VIDEO",
           [&shown] { shown.onEntryVideo(); });
    button(entryPanel, ENTRY_CLOSE, {125.0F, -80.0F}, S::BUTTON_RED, "CLOSE",
           [&shown] { shown.closeEntryDialog(); });
    shown.mEntryDialog = &entry;

    Node& line = child(profileScreen, PROFILE_PROGRESS, {-360.0F, -180.0F}, {300.0F, 70.0F});
    shown.mProfileLine = buildLevelLine(line, 260.0F);
    button(profileScreen, RECORDS_BUTTON, {-360.0F, -245.0F}, S::BUTTON_BLUE, "RECORDS",
           [&shown] { shown.showRecords(); }, {200.0F, 56.0F});

    Node& records = dialog(profileScreen, RECORDS_DIALOG, RECORDS_PANEL_SIZE, "RECORDS");
    Node& recordsPanel = *records.find(Dialog::INNER_PANEL);
    const float top = RECORDS_PANEL_SIZE.y / 2.0F - 80.0F;
    constexpr std::array<float, PLAY_MODE_COUNT> COLUMNS{10.0F, 160.0F, 300.0F};
    for (std::size_t m = 0; m < PLAY_MODE_COUNT; ++m) {
        label(recordsPanel, std::string("Mode").append(playModeName(PLAY_MODES[m])),
              {COLUMNS[m], top}, modeCaption(PLAY_MODES[m]), 20.0F, true, 140.0F)
            .node()
            .setColor(GOLD);
    }
    const auto lines = recordLines(titleScreen.app());
    for (std::size_t r = 0; r < lines.size(); ++r) {
        const float y = top - RECORD_ROW_PITCH * static_cast<float>(r + 1);
        Node& row = child(recordsPanel, std::string("Row").append(std::to_string(r)), {0.0F, y});
        Text& caption =
            label(row, "Caption", {-250.0F, 0.0F}, lines[r].first, 19.0F, false, 300.0F);
        caption.setAlign(Text::Align::Left);
        caption.node().setColor(PANEL_TEXT);
        std::array<Text*, PLAY_MODE_COUNT> cells{};
        for (std::size_t m = 0; m < PLAY_MODE_COUNT; ++m) {
            cells[m] = &label(row, playModeName(PLAY_MODES[m]), {COLUMNS[m], 0.0F}, "", 19.0F,
                              false, 140.0F);
            cells[m]->node().setColor(PANEL_TEXT);
        }
        shown.mRecordCells.push_back(cells);
    }
    button(recordsPanel, RECORDS_CLOSE, {0.0F, -RECORDS_PANEL_SIZE.y / 2.0F + 50.0F}, S::BUTTON_RED,
           "CLOSE", [&shown] { shown.closeRecords(); }, {200.0F, 56.0F});
    shown.mRecordsDialog = &records;

    shown.refresh();
    return shown;
}

std::vector<std::pair<std::string, std::array<std::string, PLAY_MODE_COUNT>>>
TitleProgress::recordLines(App& app) {
    std::array<Records, PLAY_MODE_COUNT> byMode{};
    for (std::size_t m = 0; m < PLAY_MODE_COUNT; ++m) {
        byMode[m] = ProgressStore::records(app, PLAY_MODES[m]);
    }
    std::vector<std::pair<std::string, std::array<std::string, PLAY_MODE_COUNT>>> lines;
    const auto add = [&](std::string caption, const auto& value) {
        std::array<std::string, PLAY_MODE_COUNT> cells;
        for (std::size_t m = 0; m < PLAY_MODE_COUNT; ++m) {
            cells[m] = value(byMode[m]);
        }
        lines.emplace_back(std::move(caption), std::move(cells));
    };
    const auto count = [](std::int64_t Records::*field) {
        return [field](const Records& r) { return std::to_string(r.*field); };
    };
    add("Rounds played", count(&Records::roundsPlayed));
    add("Rounds won", count(&Records::roundsWon));
    add("Best round score", count(&Records::bestRoundScore));
    add("Longest winning streak", count(&Records::longestWinStreak));
    add("Catches made", count(&Records::catchesMade));
    add("Catches suffered", count(&Records::catchesSuffered));
    add("Calls forgotten", count(&Records::callsForgotten));
    add("Cards played", count(&Records::cardsPlayed));
    add("Time played", [](const Records& r) { return duration(r.secondsPlayed); });
    add("Matches played", count(&Records::matchesPlayed));
    add("Matches won", count(&Records::matchesWon));
    return lines;
}

void TitleProgress::onEnable() {
    mSubscriptions.push_back(AdHelper::onRewardChips(app()).subscribe(
        [this] { invoke("refresh", 0.0, [this] { refresh(); }); }));
    refresh();
}

void TitleProgress::onDisable() {
    mSubscriptions.clear();
}

void TitleProgress::start() {
    // A level reached in a round whose result screen never showed it (the game ended at
    // that moment) is told here, once.
    if (const std::optional<std::int32_t> level = ProgressStore::takeLevelToShow(app())) {
        showLevelUp(*level);
    }
}

void TitleProgress::showLevelUp(std::int32_t level) {
    if (mLevelUpNote == nullptr) {
        return;
    }
    mLevelUpNote->setText(std::string("Level ").append(std::to_string(level)).append(" reached!"));
    Node& note = mLevelUpNote->node();
    note.setActive(true);
    note.setScale(0.0F);
    app().tweens().scale(note, {1.0F, 1.0F}, DIALOG_TIME).owner(*this);
    invoke("hideLevelUp", LEVEL_NOTE_TIME, [this] { mLevelUpNote->node().setActive(false); });
    if (SoundManager* sound = SoundManager::instance(app())) {
        sound->playSfxEx2(Sfx::LEVEL_UP);
    }
}

void TitleProgress::refresh() {
    App& app = this->app();
    const std::int64_t xp = PreferenceManager::playerXP(app);
    fillLevelLine(mBadgeLine, xp);
    fillLevelLine(mProfileLine, xp);
    if (mCoins != nullptr) {
        // The ad corner shows the balance while it shows; without it, the badge does.
        mCoins->node().setActive(!AdHelper::adsOn(app));
        std::string coins = std::to_string(ProgressStore::coins(app, purse(app))).append(" coins");
        if (const std::int64_t tickets = PreferenceManager::tickets(app); tickets > 0) {
            coins.append(", ")
                .append(std::to_string(tickets))
                .append(tickets == 1 ? " ticket" : " tickets");
        }
        mCoins->setText(std::move(coins));
    }
    if (mRecordsDialog != nullptr && mRecordsDialog->activeSelf()) {
        const auto lines = recordLines(app);
        for (std::size_t r = 0; r < lines.size() && r < mRecordCells.size(); ++r) {
            for (std::size_t m = 0; m < PLAY_MODE_COUNT; ++m) {
                mRecordCells[r][m]->setText(lines[r].second[m]);
            }
        }
    }
}

bool TitleProgress::checkEntry(PlayMode mode) {
    App& app = this->app();
    const Purse payer = purse(app);
    if (ProgressStore::canPayEntry(app, payer, mode)) {
        return true;
    }
    const std::int64_t coins = ProgressStore::coins(app, payer);
    app.log("progress: cannot pay the ", playModeName(mode), " entry of ", progress::entryFor(mode),
            " with ", coins, " coins");
    if (mEntryMessage != nullptr && mEntryOffer != nullptr) {
        mEntryMessage->setText(std::string(modeGame(mode))
                                   .append(" costs ")
                                   .append(std::to_string(progress::entryFor(mode)))
                                   .append(" coins to enter; you have ")
                                   .append(std::to_string(coins))
                                   .append("."));
        mEntryOffer->setText(AdHelper::adsOn(app)
                                 ? std::string("Watch a video for ")
                                       .append(std::to_string(TitleAds::REWARD_COINS))
                                       .append(" coins?")
                                 : std::string("Play against the computer to earn more."));
    }
    if (Node* video = mEntryDialog != nullptr ? mEntryDialog->find(ENTRY_VIDEO) : nullptr) {
        video->setActive(AdHelper::adsOn(app));
    }
    Dialog::show(*this, mEntryDialog, DIALOG_TIME, true);
    return false;
}

void TitleProgress::onEntryVideo() {
    closeEntryDialog();
    // The ad corner plays the video and, through the reward path, adds the coins.
    Node* corner = app().findObject(TitleAds::OBJECT_NAME);
    if (TitleAds* ads = corner != nullptr ? corner->getComponent<TitleAds>() : nullptr) {
        ads->onWatchVideo();
    } else if (AdHelper* helper = AdHelper::instance(app())) {
        helper->watchRewardedVideo();
    }
}

void TitleProgress::closeEntryDialog() {
    Dialog::hide(*this, mEntryDialog, DIALOG_TIME);
}

void TitleProgress::showRecords() {
    if (SoundManager* sound = SoundManager::instance(app())) {
        sound->playSfx(Sfx::TAP);
    }
    if (mRecordsDialog == nullptr) {
        return;
    }
    mRecordsDialog->setActive(true);
    refresh();
    Dialog::show(*this, mRecordsDialog, DIALOG_TIME, true);
}

void TitleProgress::closeRecords() {
    Dialog::hide(*this, mRecordsDialog, DIALOG_TIME);
}

}  // namespace kaz
