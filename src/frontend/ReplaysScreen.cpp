// The "Replays" screen: the panel of the profile screen's look, a header, a page of rows
// (each a plate with the date and the mode on its left, the players in the middle and the
// winner on its right; a tap opens the playback), the page arrows and the back button.
#include "frontend/ReplaysScreen.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <utility>

#include "data/PreferenceManager.h"
#include "frontend/ButtonTap.h"
#include "frontend/SoundManager.h"
#include "frontend/TitleLayout.h"
#include "platform/App.h"
#include "platform/Canvas.h"
#include "platform/Input.h"
#include "platform/Node.h"
#include "platform/RichText.h"
#include "platform/Widgets.h"
#include "platform/widgets/Build.h"
#include "platform/widgets/Button.h"

namespace kaz {

namespace {

using build::child;
using build::label;
using build::picture;
using L = ReplaysLayout;
using S = TitleSprites;

constexpr Vec2 ROW_SIZE{1060.0F, 70.0F};
constexpr float FIRST_ROW_Y = 196.0F;
constexpr float ROW_PITCH = 80.0F;
constexpr Color ROW_TEXT{0.12F, 0.14F, 0.2F, 1.0F};
constexpr Color ROW_FAINT{0.12F, 0.14F, 0.2F, 0.7F};
constexpr Color PANEL_TEXT{0.92F, 0.94F, 1.0F, 1.0F};

Text* textOf(Node* row, std::string_view name) {
    Node* node = row != nullptr ? row->find(name) : nullptr;
    return node != nullptr ? node->getComponent<Text>() : nullptr;
}

Node& button(Node& parent, std::string_view name, Vec2 position, std::string_view sprite,
             std::string caption, std::function<void()> action, Vec2 size) {
    return captionButton(parent, name, position, size, sprite, std::move(caption),
                         std::move(action));
}

}  // namespace

std::optional<std::filesystem::path> ReplayShelf::folderOf(App& app) {
    if (const auto& chosen = app.global<ReplayShelf>().folder) {
        return chosen;
    }
    if (const auto data = PreferenceManager::dataFolder(app)) {
        return *data / ReplaysLayout::FOLDER;
    }
    return std::nullopt;
}

ReplayRowText replayRowText(const Replay& replay) {
    ReplayRowText row;
    const auto when = static_cast<std::time_t>(replay.startedAt);
    std::tm utc{};
    std::array<char, 32> date{};
    if (gmtime_r(&when, &utc) != nullptr &&
        std::strftime(date.data(), date.size(), "%Y-%m-%d %H:%M", &utc) > 0) {
        row.date = date.data();
    }
    switch (replay.mode) {
        case ReplayMode::Computers:
            row.mode = "Computers";
            break;
        case ReplayMode::Random:
            row.mode = "Online";
            break;
        case ReplayMode::Friends:
            row.mode = "Friends";
            break;
    }
    // The own player first, then the others as they sat.
    std::vector<ReplaySeat> seats = replay.seats;
    std::stable_partition(seats.begin(), seats.end(),
                          [&replay](const ReplaySeat& s) { return s.actor == replay.ownActor; });
    for (const ReplaySeat& seat : seats) {
        row.players.append(row.players.empty() ? "" : ", ").append(seat.name);
    }
    const std::string winner = replay.winnerName();
    row.winner = winner.empty() ? "No winner" : "Winner: " + winner;
    return row;
}

ReplaysScreen::ReplaysScreen(Node& node) : Component(node) {}

void ReplaysScreen::start() {
    refresh();
}

void ReplaysScreen::update(float /*dt*/) {
    if (app().input().wasPressed(Key::Back)) {
        back();
    }
}

void ReplaysScreen::refresh() {
    mEntries.clear();
    if (const auto folder = ReplayShelf::folderOf(app())) {
        std::vector<std::filesystem::path> files = replayFiles(*folder);
        std::reverse(files.begin(), files.end());  // newest first
        for (const auto& file : files) {
            ReplayRead read = readReplayFile(file);
            mEntries.push_back({file, std::move(read.replay), std::move(read.error)});
        }
    }
    mPage = 0;
    showPage();
}

void ReplaysScreen::nextPage() {
    if ((mPage + 1) * L::ROWS_PER_PAGE < mEntries.size()) {
        ++mPage;
        showPage();
    }
}

void ReplaysScreen::previousPage() {
    if (mPage > 0) {
        --mPage;
        showPage();
    }
}

void ReplaysScreen::showPage() {
    Node& root = node();
    for (std::size_t i = 0; i < L::ROWS_PER_PAGE; ++i) {
        Node* row = root.findDeep(L::numbered(L::ROW, i));
        if (row == nullptr) {
            continue;
        }
        const std::size_t index = mPage * L::ROWS_PER_PAGE + i;
        row->setActive(index < mEntries.size());
        if (index >= mEntries.size()) {
            continue;
        }
        const Entry& entry = mEntries[index];
        ReplayRowText text;
        if (entry.replay) {
            text = replayRowText(*entry.replay);
        } else {
            text.date = entry.file.filename().string();
            text.mode = "Cannot be read";
            // Why, without the file's name (the row shows it already).
            const std::string prefix = text.date + ": ";
            text.winner =
                entry.error.rfind(prefix, 0) == 0 ? entry.error.substr(prefix.size()) : entry.error;
        }
        if (Text* t = textOf(row, "Date")) {
            t->setText(escapeMarkup(text.date));
        }
        if (Text* t = textOf(row, "Mode")) {
            t->setText(escapeMarkup(text.mode));
        }
        if (Text* t = textOf(row, "Players")) {
            t->setText(escapeMarkup(text.players));
        }
        if (Text* t = textOf(row, "Winner")) {
            t->setText(escapeMarkup(text.winner));
        }
        row->setColor(entry.replay ? Color{1.0F, 1.0F, 1.0F, 1.0F} : Color{0.8F, 0.7F, 0.7F, 1.0F});
    }
    if (Node* empty = root.findDeep(L::EMPTY)) {
        empty->setActive(mEntries.empty());
    }
    if (Node* more = root.findDeep(L::MORE)) {
        more->setActive((mPage + 1) * L::ROWS_PER_PAGE < mEntries.size());
    }
    if (Node* less = root.findDeep(L::LESS)) {
        less->setActive(mPage > 0);
    }
}

bool ReplaysScreen::choose(std::size_t row) {
    const std::size_t index = mPage * L::ROWS_PER_PAGE + row;
    if (index >= mEntries.size() || !mEntries[index].replay) {
        return false;
    }
    if (SoundManager* sound = SoundManager::instance(app())) {
        sound->playSfx(Sfx::TAP);
    }
    ReplayShelf& shelf = app().global<ReplayShelf>();
    shelf.chosen = *mEntries[index].replay;
    shelf.leaveTo = std::string(L::SCENE);
    app().log("replays: playing back ", mEntries[index].file.filename().string());
    app().loadScene(L::PLAYBACK_SCENE);
    return true;
}

void ReplaysScreen::back() {
    app().loadScene(TitleLayout::SCENE);
}

void registerReplaysScene(App& app) {
    app.scenes().add(std::string(L::SCENE), [](Node& root) {
        SoundManager::addTo(root);
        picture(root, TitleLayout::BACKGROUND, {}, Canvas::SIZE, S::BACKGROUND);
        Node& screen = child(root, L::SCREEN, {}, Canvas::SIZE);
        ReplaysScreen& list = screen.addComponent<ReplaysScreen>();
        Node& backing = picture(screen, "Backing", {0.0F, -10.0F}, {1180.0F, 620.0F}, S::PANEL);
        backing.setColor({1.0F, 1.0F, 1.0F, 0.96F});
        Node& header = picture(screen, "Header", {0.0F, 290.0F}, {400.0F, 64.0F}, S::HEADER);
        label(header, L::TITLE, {0.0F, 2.0F}, "REPLAYS", 28.0F, true, 380.0F);
        for (std::size_t i = 0; i < L::ROWS_PER_PAGE; ++i) {
            const float y = FIRST_ROW_Y - ROW_PITCH * static_cast<float>(i);
            Node& row = picture(screen, L::numbered(L::ROW, i), {0.0F, y}, ROW_SIZE, S::FIELD);
            row.addComponent<Button>([&list, i] { list.choose(i); });
            row.addComponent<ButtonTap>();
            label(row, "Date", {-420.0F, 12.0F}, "", 19.0F, true, 200.0F).node().setColor(ROW_TEXT);
            label(row, "Mode", {-420.0F, -14.0F}, "", 16.0F, false, 200.0F)
                .node()
                .setColor(ROW_FAINT);
            label(row, "Players", {-20.0F, 0.0F}, "", 19.0F, false, 520.0F)
                .node()
                .setColor(ROW_TEXT);
            label(row, "Winner", {390.0F, 0.0F}, "", 19.0F, true, 260.0F).node().setColor(ROW_TEXT);
            row.setActive(false);
        }
        label(screen, L::EMPTY, {0.0F, 60.0F}, "No rounds kept yet: finish a round to see it here.",
              22.0F, false, 800.0F)
            .node()
            .setColor(PANEL_TEXT);
        button(screen, L::BACK, {-440.0F, -282.0F}, S::BUTTON_RED, "BACK", [&list] { list.back(); },
               {200.0F, 60.0F});
        button(screen, L::LESS, {300.0F, -282.0F}, S::BUTTON_BLUE, "NEWER",
               [&list] { list.previousPage(); }, {180.0F, 60.0F});
        button(screen, L::MORE, {490.0F, -282.0F}, S::BUTTON_BLUE, "OLDER",
               [&list] { list.nextPage(); }, {180.0F, 60.0F});
    });
}

}  // namespace kaz
