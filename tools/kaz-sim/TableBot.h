// A player for seat 0 that acts only as a person at the screen would: it looks at what the
// table shows and taps it through the app's input. It plays a lit card or taps the pile,
// presses the one-card call button when it shows (unless it forgets, which lets the table
// catch it), picks a colour in the colour picker and taps continue on the result screen.
// Each action comes after a human reaction time, so the table sees real pacing.
//
// Call `act()` between frames; `nextActionTime()` tells a stepping loop when the bot means
// to act next, so that a frame lands there.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Random.h"

namespace kaz {

class App;
class Card;
class GameScene;
class Node;

struct BotSettings {
    double forgetCall = 0.0;  // chance of leaving the call button unpressed
    double idle = 0.0;        // chance of looking away for a whole turn (the timer plays it)
    // Chance of drawing only as the turn's time is about to run out and then looking away,
    // as a device whose link comes back just before the master's timer runs out delivers
    // its draw: the timer plays the rest of the turn right after the draw.
    double lateDraw = 0.0;
    double minThink = 0.3;  // reaction time of a person, seconds
    double maxThink = 1.1;
    // Seconds more a person spends reading the result screen before tapping continue.
    double resultPause = 0.0;
    // Taps Home on a dialog that ends the game (opponents gone, connection lost), as a
    // person who wants to play on does; off, the dialog stays for a test to look at.
    bool goHome = false;
};

class TableBot {
public:
    TableBot(App& app, BotSettings settings, std::uint64_t seed);

    void act();
    [[nodiscard]] std::optional<double> nextActionTime() const;

    // What the bot has done, for reports.
    std::uint64_t taps = 0;
    std::uint64_t callsMade = 0;
    std::uint64_t callsForgotten = 0;
    std::uint64_t turnsIdled = 0;
    std::uint64_t lateDraws = 0;

private:
    enum class Intent : std::uint8_t { None, Continue, PickColor, Call, PlayCard, Draw, Home };

    [[nodiscard]] GameScene* table();
    [[nodiscard]] Intent intentOf(GameScene& table) const;
    void perform(Intent intent, GameScene& table);
    [[nodiscard]] Card* chooseCard(GameScene& table) const;
    [[nodiscard]] std::int32_t chooseColor(GameScene& table) const;
    bool tap(const Node* node);

    App& mApp;
    BotSettings mSettings;
    Random mRandom;
    GameScene* mTable = nullptr;
    std::uint64_t mTableScene = 0;  // the scene load the cached table belongs to
    Node* mContinueButton = nullptr;
    Intent mPending = Intent::None;
    double mReadyAt = 0.0;
    bool mCallOffered = false;  // the call button is showing and the bot has decided
    bool mForgetThisCall = false;
    bool mMyTimerRan = false;  // seat 0's turn timer ran at the last look
    bool mIdleThisTurn = false;
    bool mDrawLate = false;  // this turn's draw waits for the end of its time
};

}  // namespace kaz
