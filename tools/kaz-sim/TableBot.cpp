#include "TableBot.h"

#include <algorithm>
#include <array>

#include "cards/Card.h"
#include "cards/Player.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "table/GameScene.h"
#include "table/TableLayout.h"
#include "table/Timer.h"

namespace kaz {

TableBot::TableBot(App& app, BotSettings settings, std::uint64_t seed)
    : mApp(app), mSettings(settings), mRandom(seed) {}

GameScene* TableBot::table() {
    // The lookup runs once per scene load, also when it finds no table. Pointers from an earlier
    // load must not be used again, and the remembered button and timer states go with them so that
    // the new table starts with fresh decisions.
    if (mTableScene != mApp.sceneLoadCount()) {
        mTableScene = mApp.sceneLoadCount();
        mTable = nullptr;
        mContinueButton = nullptr;
        mPending = Intent::None;
        mCallOffered = false;
        mMyTimerRan = false;
        mIdleThisTurn = false;
        if (Node* node = mApp.findObject(TableLayout::TABLE)) {
            mTable = node->getComponent<GameScene>();
        }
        if (Node* screen = mApp.findObject(TableLayout::RESULT_SCREEN)) {
            mContinueButton = screen->find("ContinueBtn");
        }
    }
    return mTable;
}

// The Home button of a dialog that ends the game (every opponent left, the connection
// was lost), when it shows.
Node* homeButton(GameScene& table) {
    const std::pair<Node*, std::string_view> dialogs[] = {
        {table.view.playerLeftDialog, TableLayout::PLAYER_LEFT_HOME},
        {table.view.connectionLostDialog, TableLayout::CONNECTION_LOST_HOME}};
    for (const auto& [dialog, name] : dialogs) {
        if (dialog != nullptr && dialog->activeInHierarchy()) {
            if (Node* home = dialog->findDeep(name); home != nullptr && home->activeInHierarchy()) {
                return home;
            }
        }
    }
    return nullptr;
}

TableBot::Intent TableBot::intentOf(GameScene& table) const {
    if (mSettings.goHome && homeButton(table) != nullptr) {
        return Intent::Home;  // a person goes back to the title and plays again from there
    }
    if (table.round.over) {
        const bool shown = mContinueButton != nullptr && mContinueButton->activeInHierarchy();
        return shown ? Intent::Continue : Intent::None;
    }
    if (table.round.choosingColor && table.view.colorPicker != nullptr &&
        table.view.colorPicker->activeInHierarchy()) {
        return Intent::PickColor;
    }
    if (table.view.callButton != nullptr && table.view.callButton->activeInHierarchy() &&
        !mForgetThisCall) {
        return Intent::Call;
    }
    if (table.round.turn != 0 || table.round.cardTapped || table.round.timedOut ||
        table.round.cardMoving || mIdleThisTurn) {
        return Intent::None;
    }
    if (chooseCard(table) != nullptr) {
        return Intent::PlayCard;
    }
    const Node* pile = table.view.drawPileTap;
    if (pile != nullptr && pile->interactive() && pile->activeInHierarchy()) {
        return Intent::Draw;
    }
    return Intent::None;
}

void TableBot::act() {
    GameScene* current = table();
    if (current == nullptr) {
        mPending = Intent::None;
        return;
    }
    // A new offer of the call button: decide once whether this person forgets it.
    const bool offered =
        current->view.callButton != nullptr && current->view.callButton->activeInHierarchy();
    if (offered && !mCallOffered) {
        mForgetThisCall = mRandom.value() < mSettings.forgetCall;
        if (mForgetThisCall) {
            ++callsForgotten;
        }
    }
    mCallOffered = offered;
    if (!offered) {
        mForgetThisCall = false;
    }
    // A new turn of seat 0: decide once whether this person looks away for all of it.
    const Timer* myTimer = current->view.timers.at(0);
    const bool timerRuns = myTimer != nullptr && myTimer->coolingDown;
    if (timerRuns && !mMyTimerRan) {
        mIdleThisTurn = mRandom.value() < mSettings.idle;
        if (mIdleThisTurn) {
            ++turnsIdled;
        }
    }
    mMyTimerRan = timerRuns;

    const Intent intent = intentOf(*current);
    if (intent != mPending) {
        mPending = intent;
        mReadyAt = mApp.time() + mSettings.minThink +
                   mRandom.value() * (mSettings.maxThink - mSettings.minThink);
        if (intent == Intent::Continue) {
            mReadyAt += mSettings.resultPause;
        }
        mDrawLate = intent == Intent::Draw && mRandom.value() < mSettings.lateDraw;
        if (mDrawLate) {
            // Just before the last moments of the turn, in which the pile takes no tap.
            constexpr double kBeforeTheEnd = 0.49;
            mReadyAt = std::max(mReadyAt, mApp.time() + current->turnTimeLeft() - kBeforeTheEnd);
        }
        return;
    }
    if (intent == Intent::None || mApp.time() + 1e-9 < mReadyAt) {
        return;
    }
    perform(intent, *current);
    mPending = Intent::None;  // the next intent waits for a fresh reaction time
}

std::optional<double> TableBot::nextActionTime() const {
    if (mPending == Intent::None) {
        return std::nullopt;
    }
    return mReadyAt;
}

void TableBot::perform(Intent intent, GameScene& table) {
    switch (intent) {
        case Intent::Continue:
            tap(mContinueButton);
            break;
        case Intent::Home:
            tap(homeButton(table));
            break;
        case Intent::PickColor:
            tap(table.view.colorButtons.at(static_cast<std::size_t>(chooseColor(table))));
            break;
        case Intent::Call:
            if (tap(table.view.callButton)) {
                ++callsMade;
            }
            break;
        case Intent::PlayCard:
            if (Card* card = chooseCard(table)) {
                tap(&card->node());
            }
            break;
        case Intent::Draw:
            if (tap(table.view.drawPileTap) && mDrawLate) {
                mIdleThisTurn = true;
                ++lateDraws;
            }
            break;
        case Intent::None:
            break;
    }
}

Card* TableBot::chooseCard(GameScene& table) const {
    const Player* me = table.seatPlayer(0);
    if (me == nullptr) {
        return nullptr;
    }
    // A person keeps the wild cards for later and plays a matching card first.
    Card* wild = nullptr;
    for (Card* card : me->mCards) {
        if (card == nullptr || !card->mIsTappable || !card->node().activeInHierarchy()) {
            continue;
        }
        if (card->COLOR != CARD_COLORS::COLOR_BLACK) {
            return card;
        }
        // Keeps the first wild card of the hand, returned when no coloured card can be tapped.
        wild = wild != nullptr ? wild : card;
    }
    return wild;
}

// Picks the colour held most often, leaving out cards whose colour is outside 0 to 3. A tie goes
// to the lower number: counts 2, 3, 3, 1 give 1, and an empty hand gives 0.
std::int32_t TableBot::chooseColor(GameScene& table) const {
    std::array<int, 4> count{};
    if (const Player* me = table.seatPlayer(0)) {
        for (const Card* card : me->mCards) {
            const auto color = static_cast<std::int32_t>(card->COLOR);
            if (color >= 0 && color < 4) {
                ++count.at(static_cast<std::size_t>(color));
            }
        }
    }
    std::int32_t best = 0;
    for (std::int32_t c = 1; c < 4; ++c) {
        if (count.at(static_cast<std::size_t>(c)) > count.at(static_cast<std::size_t>(best))) {
            best = c;
        }
    }
    return best;
}

bool TableBot::tap(const Node* node) {
    if (node == nullptr || !mApp.input().tap(*node)) {
        return false;
    }
    ++taps;
    return true;
}

}  // namespace kaz
