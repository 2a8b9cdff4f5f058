#include "data/ResultScreen.h"

#include <string>
#include <utility>

#include "platform/App.h"
#include "platform/Canvas.h"
#include "platform/Node.h"
#include "platform/Tween.h"
#include "platform/Widgets.h"
#include "platform/widgets/Build.h"
#include "platform/widgets/Button.h"

namespace kaz {

namespace {

constexpr Vec2 WINNER_POS{0.0F, 140.0F};
constexpr Vec2 WINNER_SIZE{260.0F, 260.0F};
constexpr Vec2 WINNER_GLOW_SIZE{420.0F, 420.0F};
constexpr Vec2 WINNER_PICTURE_SIZE{200.0F, 200.0F};
constexpr Vec2 BADGE_SIZE{300.0F, 170.0F};
// The picture sits in the badge's well, between the place band at the top and the name.
constexpr Vec2 BADGE_PICTURE_SIZE{76.0F, 76.0F};
constexpr Vec2 BADGE_PICTURE_AT{0.0F, -4.0F};
constexpr Vec2 BADGE_NAME_AT{0.0F, -62.0F};
constexpr std::array<Vec2, 4> TARGETS{Vec2{0.0F, 150.0F}, Vec2{-360.0F, -90.0F}, Vec2{0.0F, -90.0F},
                                      Vec2{360.0F, -90.0F}};
// Off screen: the first badge above the top, the others left, below and right.
constexpr std::array<Vec2, 4> BADGE_STARTS{Vec2{0.0F, 520.0F}, Vec2{-1000.0F, -90.0F},
                                           Vec2{0.0F, -560.0F}, Vec2{1000.0F, -90.0F}};
constexpr std::array<const char*, 4> PLACE_TEXTS{"1st Place", "2nd Place", "3rd Place",
                                                 "4th Place"};
constexpr Vec2 LOST_POS{0.0F, -225.0F};
constexpr Vec2 STANDING_POS{0.0F, 318.0F};
constexpr Vec2 CONTINUE_POS{0.0F, -295.0F};
constexpr Vec2 CONTINUE_SIZE{240.0F, 70.0F};
// Under the lost message and the continue button the table's bottom (the local player's
// leftover cards) is dimmed further, so that neither sits on top of a bright hand.
constexpr Vec2 FOOTER_POS{0.0F, -280.0F};
constexpr Vec2 FOOTER_SIZE{1280.0F, 160.0F};
constexpr float FOOTER_ALPHA = 0.8F;

void setContinueLabel(Node& button, const char* text) {
    if (Node* label = button.find("Label")) {
        if (auto* words = label->getComponent<Text>()) {
            words->setText(text);
        }
    }
}
constexpr int FOOTER_FADE_STRIPS = 6;
constexpr float FOOTER_FADE_STRIP = 8.0F;
constexpr Vec2 MATCH_PANEL_POS{0.0F, 40.0F};
constexpr Vec2 MATCH_PANEL_SIZE{640.0F, 430.0F};
constexpr float MATCH_ROW_PITCH = 56.0F;
constexpr Vec2 PAY_POS{470.0F, -282.0F};
constexpr Vec2 PAY_SIZE{290.0F, 120.0F};
constexpr float PAY_BAR_WIDTH = 250.0F;
constexpr Color GOLD = Color::fromRgba8(255, 214, 92);

// "+150" or "-100", as a change reads.
std::string signedAmount(std::int64_t amount) {
    std::string text = amount >= 0 ? "+" : "";
    return text.append(std::to_string(amount));
}

}  // namespace

ResultScreen::ResultScreen(Node& node) : Component(node) {}

ResultScreen& ResultScreen::build(Node& parent) {
    Node& root = parent.createChild(OBJECT_NAME);
    root.setSize(Canvas::SIZE);
    ResultScreen& screen = root.addComponent<ResultScreen>();

    Node& bg = build::picture(root, "Bg", {}, Canvas::SIZE, "result/bg");
    bg.setColor({0.0F, 0.0F, 0.0F, 0.7F});
    bg.setInteractive(true);  // the table below takes no taps while the screen shows
    screen.mBg = &bg;
    // The footer's top edge fades in over a few strips rather than in one hard line.
    Node& footer = build::picture(root, "Footer", FOOTER_POS, FOOTER_SIZE, "result/bg");
    footer.setColor({0.0F, 0.0F, 0.0F, FOOTER_ALPHA});
    for (int i = 1; i <= FOOTER_FADE_STRIPS; ++i) {
        const float y = FOOTER_SIZE.y / 2.0F + FOOTER_FADE_STRIP * (static_cast<float>(i) - 0.5F);
        build::picture(footer, std::string("Fade").append(std::to_string(i)), {0.0F, y},
                       {FOOTER_SIZE.x, FOOTER_FADE_STRIP}, "result/bg")
            .setColor({0.0F, 0.0F, 0.0F,
                       FOOTER_ALPHA * (1.0F - static_cast<float>(i) /
                                                  static_cast<float>(FOOTER_FADE_STRIPS + 1))});
    }

    Node& glow = build::picture(root, "Glow", WINNER_POS, WINNER_GLOW_SIZE, "result/winner_glow");
    glow.setActive(false);
    screen.mGlow = &glow;

    Node& winner = build::picture(root, "Winner", WINNER_POS, WINNER_SIZE, "result/winner_frame");
    winner.setScale(0.0F);
    screen.mWinner = &winner;
    screen.mWinnerImage =
        build::picture(winner, "Avatar", {}, WINNER_PICTURE_SIZE, "").getComponent<Image>();
    screen.mWinnerFBImage =
        build::picture(winner, "FBAvatar", {}, WINNER_PICTURE_SIZE, "").getComponent<Image>();
    screen.mWinnerFBImage->node().setActive(false);
    screen.mWinnerFBImageBorder =
        &build::picture(winner, "Border", {}, WINNER_PICTURE_SIZE, "result/winner_border");
    screen.mWinnerFBImageBorder->setActive(false);

    for (std::size_t i = 0; i < TARGETS.size(); ++i) {
        Node& target = root.createChild(std::string("Target").append(std::to_string(i + 1)));
        target.setPosition(TARGETS[i]);
        screen.mOtherPlayerTargets[i] = &target;
    }

    std::array<Node*, 4> badges{};
    for (std::size_t i = 0; i < badges.size(); ++i) {
        Node& badge =
            build::picture(root, std::string("Place").append(std::to_string(i + 1)).c_str(),
                           BADGE_STARTS[i], BADGE_SIZE, "result/badge");
        if (i > 0) {
            Node& badgeGlow = build::picture(badge, "Glow", {}, BADGE_SIZE, "result/badge_glow");
            badgeGlow.setActive(false);
            screen.mGlows.push_back(&badgeGlow);
        }
        screen.mProfileImages[i] =
            build::picture(badge, "Avatar", BADGE_PICTURE_AT, BADGE_PICTURE_SIZE, "")
                .getComponent<Image>();
        screen.mFBProfileImages[i] =
            build::picture(badge, "FBAvatar", BADGE_PICTURE_AT, BADGE_PICTURE_SIZE, "")
                .getComponent<Image>();
        screen.mFBProfileImages[i]->node().setActive(false);
        screen.mProfileNames[i] = &build::label(badge, "Name", BADGE_NAME_AT, "", 24.0F);
        Text& place = build::label(badge, "Place", {0.0F, 68.0F}, PLACE_TEXTS[i], 26.0F);
        place.setBold(true);
        if (i == 3) {
            screen.mPlaceLabel4 = &place;
        }
        badges[i] = &badge;
    }
    badges[0]->setActive(false);  // the winner frame shows first place while the player wins
    screen.m1stPlace = badges[0];
    screen.m2ndPlace = badges[1];
    screen.m3rddPlace = badges[2];
    screen.m4thPlace = badges[3];

    Text& standing = build::label(root, STANDING_OBJECT, STANDING_POS, "", 26.0F, true);
    standing.node().setActive(false);
    screen.mStanding = &standing;
    Text& lost = build::label(root, "YouLost", LOST_POS, LOST_TEXT, 40.0F);
    lost.setBold(true);
    lost.node().setActive(false);
    screen.mYouLostText = &lost.node();

    // The match's end covers the round's screen; only the continue button stays above it.
    Node& match = build::picture(root, MATCH_OBJECT, {}, Canvas::SIZE, "result/bg");
    match.setColor({0.0F, 0.0F, 0.0F, 0.85F});
    Node& panel = build::picture(match, "Panel", MATCH_PANEL_POS, MATCH_PANEL_SIZE, "result/bg");
    panel.setColor({0.05F, 0.09F, 0.2F, 0.95F});
    screen.mMatchHeadline = &build::label(panel, "Headline", {0.0F, 170.0F}, "", 36.0F, true,
                                          MATCH_PANEL_SIZE.x - 40.0F);
    screen.mMatchHeadline->node().setColor(GOLD);
    for (std::size_t i = 0; i < MATCH_ROWS; ++i) {
        const float y = 95.0F - MATCH_ROW_PITCH * static_cast<float>(i);
        screen.mMatchRows[i] =
            &build::label(panel, std::string("Row").append(std::to_string(i + 1)), {0.0F, y}, "",
                          28.0F, i == 0, MATCH_PANEL_SIZE.x - 60.0F);
    }
    screen.mMatchRounds = &build::label(panel, "Rounds", {0.0F, -170.0F}, "", 22.0F, false,
                                        MATCH_PANEL_SIZE.x - 40.0F);
    match.setActive(false);
    screen.mMatchResult = &match;

    Node& button =
        build::picture(root, "ContinueBtn", CONTINUE_POS, CONTINUE_SIZE, "result/button");
    button.addComponent<Button>();
    build::label(button, "Label", {}, "Continue", 30.0F).setBold(true);
    button.setActive(false);
    screen.mContinueBtn = &button;

    Node& pay = build::picture(root, PAY_OBJECT, PAY_POS, PAY_SIZE, "result/bg");
    pay.setColor({0.05F, 0.09F, 0.2F, 0.9F});
    screen.mPay = &pay;
    screen.mPayCoins = &build::label(pay, "Coins", {0.0F, 38.0F}, "", 22.0F, true, 270.0F);
    screen.mPayCoins->node().setColor(GOLD);
    screen.mPayXp = &build::label(pay, "Experience", {0.0F, 10.0F}, "", 20.0F, false, 270.0F);
    screen.mPayLevel = &build::label(pay, "Level", {0.0F, -18.0F}, "", 18.0F, false, 270.0F);
    Node& bar = build::picture(pay, "Bar", {0.0F, -44.0F}, {PAY_BAR_WIDTH, 10.0F}, "result/bg");
    bar.setColor({1.0F, 1.0F, 1.0F, 0.25F});
    Node& fill = build::picture(bar, "Fill", {}, {PAY_BAR_WIDTH, 10.0F}, "result/bg");
    fill.setColor(GOLD);
    screen.mPayBarFill = &fill;
    Text& levelUp = build::label(pay, "LevelUp", {0.0F, 84.0F}, "", 28.0F, true, 290.0F);
    levelUp.node().setColor(GOLD);
    screen.mLevelUp = &levelUp;
    pay.setActive(false);

    root.setActive(false);
    return screen;
}

void ResultScreen::showMatchResult(const MatchSummary& summary) {
    if (mMatchResult == nullptr) {
        return;
    }
    node().setActive(true);
    if (mBg != nullptr) {
        mBg->setActive(true);
    }
    if (mPay != nullptr) {
        mPay->setActive(false);  // the last round's pay was shown with its result
    }
    if (mMatchHeadline != nullptr) {
        mMatchHeadline->setText(summary.headline);
    }
    for (std::size_t i = 0; i < mMatchRows.size(); ++i) {
        Text* row = mMatchRows[i];
        if (row == nullptr) {
            continue;
        }
        if (i >= summary.rows.size()) {
            row->node().setActive(false);
            continue;
        }
        const MatchSummary::Row& seat = summary.rows[i];
        std::string line = std::to_string(i + 1) + ".  " + seat.name + "  " +
                           std::to_string(seat.total) + (seat.total == 1 ? " point" : " points");
        if (seat.left) {
            line.append(" (left)");
        }
        row->setText(line);
        row->node().setActive(true);
    }
    if (mMatchRounds != nullptr) {
        mMatchRounds->setText("Match to " + std::to_string(summary.target) + "  -  " +
                              std::to_string(summary.rounds) +
                              (summary.rounds == 1 ? " round played" : " rounds played"));
    }
    mMatchResult->setActive(true);
    if (mContinueBtn != nullptr) {
        mContinueBtn->setActive(true);
        setContinueLabel(*mContinueBtn, "Continue");
    }
}

void ResultScreen::showStanding(const std::string& line) {
    if (mStanding != nullptr) {
        mStanding->setText(line);
        mStanding->node().setActive(!line.empty());
    }
}

void ResultScreen::showWaiting() {
    if (mContinueBtn != nullptr) {
        setContinueLabel(*mContinueBtn, WAITING_TEXT);
    }
}

// Replaces the button's action, adding a Button first if the node has none; without a continue
// node the call does nothing.
void ResultScreen::setContinueAction(std::function<void()> action) {
    if (mContinueBtn == nullptr) {
        return;
    }
    auto* handler = mContinueBtn->getComponent<Button>();
    if (handler == nullptr) {
        handler = &mContinueBtn->addComponent<Button>();
    }
    handler->setAction(std::move(action));
}

// In slot order, with null for a missing badge; hideResult pairs these indices with initPos.
std::array<Node*, 4> ResultScreen::badges() const {
    return {m1stPlace, m2ndPlace, m3rddPlace, m4thPlace};
}

void ResultScreen::start() {
    recordInitPositions();
}

// Must run before the first badge moves, or a moved position would be taken for the resting one.
// start, showResult and hideResult all call it, and whichever comes first does the recording. A
// null badge still gets an entry, which keeps the indices aligned with badges().
void ResultScreen::recordInitPositions() {
    if (!initPos.empty()) {
        return;
    }
    for (Node* badge : badges()) {
        initPos.push_back(badge != nullptr ? badge->position() : Vec2{});
    }
}

// Puts the picture on the one of the slot's two images that fits the profile and hides the other,
// which may still be showing from an earlier round. Slots past the fourth are ignored, so callers
// may loop over a longer list.
void ResultScreen::placePlayer(std::size_t slot, const Player& player) {
    if (slot >= mProfileImages.size()) {
        return;
    }
    Image* shown = player.mIsFbProfile ? mFBProfileImages[slot] : mProfileImages[slot];
    Image* hidden = player.mIsFbProfile ? mProfileImages[slot] : mFBProfileImages[slot];
    if (shown != nullptr) {
        shown->setSprite(player.mProfileTexture);
        shown->node().setActive(true);
    }
    if (hidden != nullptr) {
        hidden->node().setActive(false);
    }
}

void ResultScreen::showResult(const std::vector<Player*>& players) {
    // A list without players has no first place to show.
    mPlayers.clear();
    for (const Player* player : players) {
        if (player != nullptr) {
            mPlayers.push_back(*player);
        }
    }
    if (mPlayers.empty()) {
        app().log("showResult: no players to show");
        return;
    }
    recordInitPositions();

    node().setActive(true);
    if (mBg != nullptr) {
        mBg->setActive(true);
    }
    if (mContinueBtn != nullptr) {
        mContinueBtn->setActive(true);
        setContinueLabel(*mContinueBtn, "Continue");
    }
    for (const Player& player : mPlayers) {
        app().log("name: ", player.mName);
    }
    mIsPlayerWinner = mPlayers.front().mSeatID == 0;
    const std::size_t count = mPlayers.size();
    const auto setName = [this](std::size_t slot, const std::string& name) {
        if (slot < mProfileNames.size() && mProfileNames[slot] != nullptr) {
            mProfileNames[slot]->setText(name);
        }
    };

    if (!mIsPlayerWinner) {
        for (std::size_t i = 0; i < count; ++i) {
            app().log("score: ", mPlayers[i].mSeatID);
            placePlayer(i, mPlayers[i]);
            setName(i, mPlayers[i].mName);
        }
        if (m1stPlace != nullptr) {
            m1stPlace->setActive(true);
        }
        if (count == 2 || count == 3) {
            showOtherPlayers();
        } else {
            showOtherPlayersEx();
        }
        if (mYouLostText != nullptr) {
            mYouLostText->setActive(true);
        }
        invoke("showMyGlow", GLOW_DELAY, [this] { showMyGlow(); });
    } else {
        invoke("showAnimations", WINNER_DELAY, [this] { showAnimations(); });
        for (std::size_t i = 0; i < count; ++i) {
            const Player& player = mPlayers[i];
            if (player.mSeatID != 0) {
                placePlayer(i, player);
            } else {
                Image* shown = player.mIsFbProfile ? mWinnerFBImage : mWinnerImage;
                Image* hidden = player.mIsFbProfile ? mWinnerImage : mWinnerFBImage;
                if (shown != nullptr) {
                    shown->setSprite(player.mProfileTexture);
                    shown->node().setActive(true);
                }
                if (hidden != nullptr) {
                    hidden->node().setActive(false);
                }
                if (mWinnerFBImageBorder != nullptr) {
                    mWinnerFBImageBorder->setActive(true);
                }
            }
            setName(i, player.mName);
        }
    }
    // Three players: the third place shows on the fourth badge.
    if (count == 3) {
        placePlayer(3, mPlayers[2]);
        setName(3, mPlayers[2].mName);
    }
}

// Slides a badge to the target with the given index; a missing badge or target skips the move. The
// tween is owned by this screen.
void ResultScreen::moveBadge(Node* badge, std::size_t target, float duration, float delay) {
    Node* goal = target < mOtherPlayerTargets.size() ? mOtherPlayerTargets[target] : nullptr;
    if (badge == nullptr || goal == nullptr) {
        return;
    }
    // Badges and targets are siblings in the built screen; otherwise go through the world.
    const Vec2 to = goal->parent() == badge->parent() || badge->parent() == nullptr
                        ? goal->position()
                        : badge->parent()->worldToLocal(goal->worldPosition());
    app().tweens().move(*badge, to, duration).delay(delay).ease(Ease::InOutQuad).owner(*this);
}

// Entrance for two or three players. The second badge travels from 0.2 to 0.5 s and, with three
// players, the fourth from 0.4 to 0.8 s, so the pair ends up left and right with the middle empty.
void ResultScreen::showOtherPlayers() {
    if (!mIsPlayerWinner) {
        moveBadge(m1stPlace, 0, 0.5F, 0.0F);
    }
    moveBadge(m2ndPlace, 1, 0.3F, 0.2F);
    if (mPlayers.size() == 3) {
        if (mPlaceLabel4 != nullptr) {
            mPlaceLabel4->setText(THIRD_PLACE_TEXT);
        }
        moveBadge(m4thPlace, 3, 0.4F, 0.4F);
    }
}

// Starts are staggered by 0.2 s while the moves get shorter, so the second, third and fourth
// badges land at 0.7, 0.8 and 0.9 s.
void ResultScreen::showOtherPlayersEx() {
    if (!mIsPlayerWinner) {
        moveBadge(m1stPlace, 0, 0.5F, 0.0F);
    }
    moveBadge(m2ndPlace, 1, 0.5F, 0.2F);
    moveBadge(m3rddPlace, 2, 0.4F, 0.4F);
    moveBadge(m4thPlace, 3, 0.3F, 0.6F);
}

void ResultScreen::showAnimations() {
    if (mWinner == nullptr) {
        return;
    }
    app()
        .tweens()
        .scale(*mWinner, {1.0F, 1.0F}, WINNER_GROW_TIME)
        .ease(Ease::InOutQuad)
        .onComplete([this] { onWinnerShown(); })
        .owner(*this);
}

void ResultScreen::onWinnerShown() {
    if (mGlow != nullptr) {
        mGlow->setActive(true);
    }
    // Keep this test in step with the one in showResult: both decide which badges a given number
    // of players uses.
    if (mPlayers.size() == 2 || mPlayers.size() == 3) {
        showOtherPlayers();
    } else {
        showOtherPlayersEx();
    }
}

// Finds the local player's place k by searching for seat 0, counting from 0.
void ResultScreen::showMyGlow() {
    std::size_t k = 0;
    while (k < mPlayers.size() && mPlayers[k].mSeatID != 0) {
        ++k;
    }
    // The local player first (or absent) has no place badge to light.
    if (k == 0 || k >= mPlayers.size()) {
        return;
    }
    // Normally k - 1, as mGlows starts at the second badge: third of four gives k = 2 and glow 1.
    // Third of three is shown on the fourth badge, hence glow 2.
    const std::size_t glow = mPlayers.size() == 3 && k == 2 ? 2 : k - 1;
    if (glow < mGlows.size() && mGlows[glow] != nullptr) {
        mGlows[glow]->setActive(true);
    }
}

void ResultScreen::showProgress(const RoundPay& pay, std::int64_t coins, std::int64_t xp,
                                std::optional<std::int32_t> levelReached, bool stored) {
    if (mPay == nullptr) {
        return;
    }
    mPay->setActive(true);
    std::string coinLine =
        signedAmount(pay.coinsDelta).append(" coins (").append(std::to_string(coins)).append(")");
    if (pay.paidWithTicket) {
        coinLine.append(", ticket used");
    }
    mPayCoins->setText(std::move(coinLine));
    std::string xpLine = signedAmount(pay.xpGained).append(" XP");
    if (pay.ticketsGained > 0) {
        xpLine.append(", ")
            .append(signedAmount(pay.ticketsGained))
            .append(pay.ticketsGained == 1 ? " ticket" : " tickets");
    }
    mPayXp->setText(stored ? std::move(xpLine) : std::string("Progress could not be saved"));
    const LevelProgress at = progress::levelProgress(xp);
    mPayLevel->setText(std::string("Level ")
                           .append(std::to_string(at.level))
                           .append("   ")
                           .append(std::to_string(at.intoLevel))
                           .append(" / ")
                           .append(std::to_string(at.toNext))
                           .append(" XP"));
    const float part =
        at.toNext > 0 ? static_cast<float>(at.intoLevel) / static_cast<float>(at.toNext) : 0.0F;
    mPayBarFill->setSize({PAY_BAR_WIDTH * part, mPayBarFill->size().y});
    mPayBarFill->setPosition({-PAY_BAR_WIDTH * (1.0F - part) / 2.0F, 0.0F});
    mLevelUp->node().setActive(levelReached.has_value());
    if (levelReached) {
        mLevelUp->setText(
            std::string("Level ").append(std::to_string(*levelReached)).append(" reached!"));
        mLevelUp->node().setScale(0.0F);
        app().tweens().scale(mLevelUp->node(), {1.0F, 1.0F}, WINNER_GROW_TIME).owner(*this);
    }
}

void ResultScreen::hideResult() {
    recordInitPositions();
    if (mPay != nullptr) {
        mPay->setActive(false);
    }
    if (mStanding != nullptr) {
        mStanding->node().setActive(false);
    }
    if (mMatchResult != nullptr) {
        mMatchResult->setActive(false);
    }
    // What the last showing still had pending would otherwise reach the next one.
    cancelInvoke("showAnimations");
    cancelInvoke("showMyGlow");
    node().setActive(false);
    if (mGlow != nullptr) {
        mGlow->setActive(false);
    }
    if (mBg != nullptr) {
        mBg->setActive(false);
    }
    const std::array<Node*, 4> all = badges();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] != nullptr) {
            app().tweens().cancel(*all[i]);
            all[i]->setPosition(initPos[i]);
        }
    }
    if (mWinner != nullptr) {
        app().tweens().cancel(*mWinner);
        mWinner->setScale(0.0F);
    }
    for (Node* glow : mGlows) {
        if (glow != nullptr) {
            glow->setActive(false);
        }
    }
    if (mYouLostText != nullptr) {
        mYouLostText->setActive(false);
    }
    if (mContinueBtn != nullptr) {
        mContinueBtn->setActive(false);
    }
}

}  // namespace kaz
