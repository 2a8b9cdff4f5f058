// The result screen of a round: the finishing order it is given, first place first. When
// the local player (seat 0) has won, the player's picture grows into view in a large
// winner frame and the others slide in on place badges; when the local player has lost,
// the first-place badge and the others slide in, a lost message shows and the local
// player's badge lights up. The continue button runs the action the table sets
// (`setContinueAction`, the table's onContinueGame). The screen decides nothing about the
// order.
//
// `ResultScreen::build(parent)` makes the whole screen as one node "ResultScreen" (hidden)
// on the canvas (Canvas.h), origin at the centre, y up:
//   Bg                    full-screen dimming panel                "result/bg"
//   Footer                the bottom 160 units dimmed further, under YouLost and
//                         ContinueBtn, (0, -280), its top edge fading  "result/bg"
//   Glow                  behind the winner frame, (0, 140)        "result/winner_glow"
//   Winner                winner frame, (0, 140), scale 0 at rest  "result/winner_frame"
//     Avatar, FBAvatar    the winner's picture, one of the two shown
//     Border              the picture's border                     "result/winner_border"
//   Target1..Target4      where the badges come to rest: (0, 150), (-360, -90), (0, -90),
//                         (360, -90)
//   Place1..Place4        the place badges, 300 x 170, resting off screen until they move:
//                         (0, 520), (-1000, -90), (0, -560), (1000, -90)   "result/badge"
//     Glow                highlight of badges 2 to 4 (hidden)      "result/badge_glow"
//     Avatar, FBAvatar    the slot's picture (one of the two shown), 76 x 76 at (0, -4)
//     Name                the player's name, (0, -62)
//     Place               "1st Place" .. "4th Place"
//   Standing              a match's standing (hidden), (0, 318)
//   YouLost               the lost message "You Lost!", (0, -225)
//   MatchResult           a match's end over everything above (hidden), full screen
//     Panel               640 x 430 at (0, 40)                     "result/bg"
//       Headline          who won the match, (0, 170)
//       Row1..Row4        place, name and final total by seat, highest first
//       Rounds            "Match to 500 - 6 rounds played", (0, -170)
//   ContinueBtn           the continue button, (0, -295), 240 x 70 "result/button"
//     Label               "Continue"
//   RoundPay              what the round paid the local player, (470, -282), 290 x 120
//     Coins               "+150 coins" and the balance
//     Experience          "+116 XP"
//     Level               "Level 2  16 / 200 XP"
//     Bar, Bar/Fill       the way to the next level
//     LevelUp             "Level 2 reached!" (shown when the round reached one)
// Moves use a quadratic ease-in-out and the app's tweens; the screen owns its tweens and
// delayed calls.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cards/Player.h"
#include "data/Progress.h"
#include "platform/Component.h"
#include "platform/Math.h"

namespace kaz {

class Image;
class Node;

// The end of a match as its result screen shows it.
struct MatchSummary {
    std::string headline;  // who won
    struct Row {
        std::string name;
        std::int32_t total = 0;
        bool left = false;  // the player left the match before its end
    };
    std::vector<Row> rows;  // highest total first
    std::int32_t target = 0;
    std::int32_t rounds = 0;
};
class Button;
class Text;

class ResultScreen : public Component {
public:
    static constexpr const char* OBJECT_NAME = "ResultScreen";
    static constexpr const char* LOST_TEXT = "You Lost!";
    static constexpr const char* THIRD_PLACE_TEXT = "3rd Place";
    static constexpr float WINNER_DELAY = 0.3F;  // showResult to showAnimations
    static constexpr float GLOW_DELAY = 0.7F;    // showResult to showMyGlow
    static constexpr float WINNER_GROW_TIME = 0.4F;

    explicit ResultScreen(Node& node);

    // Makes the screen's node tree (above) under `parent`, hidden, and returns its screen.
    static ResultScreen& build(Node& parent);

    // The continue button's action (the table's onContinueGame).
    void setContinueAction(std::function<void()> action);
    // The player has continued and the table waits for the others: the button says so
    // until the screen is shown again.
    static constexpr const char* WAITING_TEXT = "Waiting...";
    void showWaiting();
    // In a match: one line above everything with the standing, who is nearest the target
    // or who won the match. Hidden again by hideResult.
    static constexpr const char* STANDING_OBJECT = "Standing";
    void showStanding(const std::string& line);

    // A match's last round is over: its result replaces the round's on the screen, with the
    // continue button. Hidden again by hideResult.
    static constexpr const char* MATCH_OBJECT = "MatchResult";
    static constexpr std::size_t MATCH_ROWS = 4;
    void showMatchResult(const MatchSummary& summary);

    // Fills and shows the screen for `players`, first place first (null entries skipped).
    void showResult(const std::vector<Player*>& players);
    // What the round paid the local player: `pay`, the balance and experience after it,
    // and the level it reached, when it reached one. `stored` false says that it could not
    // be saved. Hidden again by hideResult.
    static constexpr const char* PAY_OBJECT = "RoundPay";
    void showProgress(const RoundPay& pay, std::int64_t coins, std::int64_t xp,
                      std::optional<std::int32_t> levelReached, bool stored = true);
    // Hides the screen and puts it back as it was before the first showing.
    void hideResult();
    // Badge entrances: for 2 or 3 players / for any other number.
    void showOtherPlayers();
    void showOtherPlayersEx();
    // The winner frame grows; when it has, onWinnerShown brings in the others.
    void showAnimations();
    void onWinnerShown();
    // Lights the badge on which the local player is shown.
    void showMyGlow();

    std::vector<Player> mPlayers;  // copies of the records shown, first place first
    std::array<Image*, 4> mProfileImages{};
    std::array<Image*, 4> mFBProfileImages{};
    std::array<Text*, 4> mProfileNames{};
    Image* mWinnerImage = nullptr;
    Image* mWinnerFBImage = nullptr;
    Node* mWinnerFBImageBorder = nullptr;
    Node* mBg = nullptr;
    Node* mGlow = nullptr;  // may be absent
    Node* mWinner = nullptr;
    Node* m1stPlace = nullptr;
    Node* m2ndPlace = nullptr;
    Node* m3rddPlace = nullptr;
    Node* m4thPlace = nullptr;
    Text* mPlaceLabel4 = nullptr;  // the fourth badge's place label
    Node* mYouLostText = nullptr;
    std::array<Node*, 4> mOtherPlayerTargets{};
    std::vector<Vec2> initPos;  // the badges' starting positions, recorded once
    std::vector<Node*> mGlows;  // highlights of the 2nd, 3rd and 4th badge
    Node* mContinueBtn = nullptr;
    bool mIsPlayerWinner = false;
    Node* mPay = nullptr;
    Text* mPayCoins = nullptr;
    Text* mPayXp = nullptr;
    Text* mPayLevel = nullptr;
    Node* mPayBarFill = nullptr;
    Text* mLevelUp = nullptr;
    Text* mStanding = nullptr;
    Node* mMatchResult = nullptr;
    Text* mMatchHeadline = nullptr;
    std::array<Text*, MATCH_ROWS> mMatchRows{};
    Text* mMatchRounds = nullptr;

protected:
    void start() override;

private:
    void recordInitPositions();
    void placePlayer(std::size_t slot, const Player& player);
    void moveBadge(Node* badge, std::size_t target, float duration, float delay);
    [[nodiscard]] std::array<Node*, 4> badges() const;
};

}  // namespace kaz
