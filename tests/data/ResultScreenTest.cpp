#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "data/ResultScreen.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"

namespace kaz {
namespace {

// Allowed difference on each axis, in canvas units.
constexpr float kTolerance = 0.5F;

// A macro, so that a failure is reported at the calling line with the node's expression. Each
// argument is evaluated once, and the do-while makes the whole a single statement.
#define EXPECT_AT(node, where)                                    \
    do {                                                          \
        const Vec2 actual_ = (node)->position();                  \
        const Vec2 expected_ = (where);                           \
        EXPECT_NEAR(actual_.x, expected_.x, kTolerance) << #node; \
        EXPECT_NEAR(actual_.y, expected_.y, kTolerance) << #node; \
    } while (false)

// The screen and badge pointers refer to nodes built under the app's scene root, so they are
// usable only while the app lives.
struct ResultScreenTest : ::testing::Test {
    void SetUp() override {
        app = App::headless(1);
        // Attached before the screen is built, so lines logged during set-up would be recorded
        // too.
        app->logger().setSink([this](std::string_view line) { log.emplace_back(line); });
        screen = &ResultScreen::build(app->sceneRoot());
        app->runFrame();
        // Slot order: index 0 is the first-place badge and 3 the fourth. The starts, targets,
        // pictures and names use the same index.
        badges = {screen->m1stPlace, screen->m2ndPlace, screen->m3rddPlace, screen->m4thPlace};
        for (Node* badge : badges) {
            starts.push_back(badge->position());
        }
    }

    // Players in finishing order; `seats` gives each one's seat (0 is the local player).
    void show(const std::vector<std::int32_t>& seats) {
        players.clear();
        for (std::int32_t seat : seats) {
            Player player;
            // Seat 0 becomes id 1, name "P0" and texture "avatars/1". Seat 2 is the one with a
            // Facebook picture.
            player.mID = seat + 1;
            player.mSeatID = seat;
            player.mName = std::string("P").append(std::to_string(seat));
            player.mProfileTexture = std::string("avatars/").append(std::to_string(seat + 1));
            player.mIsFbProfile = seat == 2;
            players.push_back(player);
        }
        // The pointers are collected only once the vector is full, because push_back may move the
        // players. They point into the fixture, so they stay valid after this call, until the next
        // show() clears the list.
        std::vector<Player*> order;
        for (Player& player : players) {
            order.push_back(&player);
        }
        screen->showResult(order);
    }

    [[nodiscard]] Vec2 target(std::size_t i) const {
        return screen->mOtherPlayerTargets[i]->position();
    }
    [[nodiscard]] std::vector<bool> glowsLit() const {
        std::vector<bool> lit;
        for (Node* glow : screen->mGlows) {
            lit.push_back(glow->activeSelf());
        }
        return lit;
    }

    std::unique_ptr<App> app;
    ResultScreen* screen = nullptr;
    std::array<Node*, 4> badges{};
    std::vector<Vec2> starts;
    std::vector<Player> players;
    std::vector<std::string> log;
};

TEST_F(ResultScreenTest, IsBuiltHiddenWithEveryPartInPlace) {
    EXPECT_FALSE(screen->node().activeSelf());
    EXPECT_EQ(screen->mWinner->scale(), (Vec2{0.0F, 0.0F}));
    EXPECT_EQ(screen->mGlows.size(), 3U);
    ASSERT_NE(screen->mGlow, nullptr);
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_NE(screen->mProfileImages[i], nullptr);
        ASSERT_NE(screen->mFBProfileImages[i], nullptr);
        ASSERT_NE(screen->mProfileNames[i], nullptr);
        // Resting badges are off the 1280 x 720 canvas; their targets are on it.
        const Vec2 start = badges[i]->position();
        // The origin is the canvas centre, so the edges lie at 640 and 360. Passing one edge is
        // enough to be outside, while a target has to be within both.
        EXPECT_TRUE(std::abs(start.x) > 640.0F || std::abs(start.y) > 360.0F) << i;
        EXPECT_LT(std::abs(target(i).x), 640.0F);
        EXPECT_LT(std::abs(target(i).y), 360.0F);
    }
    EXPECT_EQ(screen->mPlaceLabel4->text(), "4th Place");
}

TEST_F(ResultScreenTest, TwoPlayersLocalSecond) {
    show({1, 0});
    EXPECT_TRUE(screen->node().activeSelf());
    EXPECT_TRUE(screen->mBg->activeSelf());
    EXPECT_TRUE(screen->mContinueBtn->activeSelf());
    EXPECT_TRUE(screen->m1stPlace->activeSelf());
    EXPECT_TRUE(screen->mYouLostText->activeSelf());
    EXPECT_FALSE(screen->mIsPlayerWinner);
    EXPECT_EQ(screen->mProfileNames[0]->text(), "P1");
    EXPECT_EQ(screen->mProfileNames[1]->text(), "P0");

    // Halfway through the first badge's 0.5 s move; the second waits until 0.2 s.
    app->advance(0.1);
    EXPECT_AT(badges[1], starts[1]);
    // Quadratic ease-in-out: a fifth of the time covers 2 * 0.2^2 of the way.
    EXPECT_AT(badges[0], starts[0] + (target(0) - starts[0]) * 0.08F);
    app->advance(0.15);
    EXPECT_AT(badges[0], (starts[0] + target(0)) * 0.5F);
    // 0.2 s + half of 0.3 s.
    app->advance(0.1);
    EXPECT_AT(badges[1], (starts[1] + target(1)) * 0.5F);
    // 0.51 s in all: both moves end at 0.5 s, the second being 0.2 s of waiting and 0.3 s of
    // motion. The unused badges have not moved.
    app->advance(0.16);
    EXPECT_AT(badges[0], target(0));
    EXPECT_AT(badges[1], target(1));
    EXPECT_AT(badges[2], starts[2]);
    EXPECT_AT(badges[3], starts[3]);

    EXPECT_EQ(glowsLit(), (std::vector<bool>{false, false, false}));
    app->advance(0.2);  // 0.71 s
    EXPECT_EQ(glowsLit(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(screen->mWinner->scale(), (Vec2{0.0F, 0.0F}));
}

TEST_F(ResultScreenTest, ThreePlayersLocalThirdShowsOnTheFourthBadge) {
    show({2, 1, 0});
    // With three players the last place borrows the fourth badge, so its label has to change from
    // "4th Place".
    EXPECT_EQ(screen->mPlaceLabel4->text(), "3rd Place");
    EXPECT_EQ(screen->mProfileImages[3]->sprite(), "avatars/1");
    EXPECT_TRUE(screen->mProfileImages[3]->node().activeSelf());
    EXPECT_EQ(screen->mProfileNames[3]->text(), "P0");
    app->advance(0.39);
    EXPECT_AT(badges[3], starts[3]);
    // 0.84 s in all, by which time the moves are over and the glow is lit.
    app->advance(0.45);
    EXPECT_AT(badges[0], target(0));
    EXPECT_AT(badges[1], target(1));
    EXPECT_AT(badges[2], starts[2]);  // the third badge does not move
    EXPECT_AT(badges[3], target(3));
    EXPECT_EQ(glowsLit(), (std::vector<bool>{false, false, true}));
}

TEST_F(ResultScreenTest, FourPlayersLocalFourthMovesEveryBadge) {
    show({3, 2, 1, 0});
    // Moves: 1st 0.5 s; 2nd 0.5 s after 0.2 s; 3rd 0.4 s after 0.4 s; 4th 0.3 s after 0.6 s.
    app->advance(0.58);
    EXPECT_AT(badges[3], starts[3]);
    EXPECT_AT(badges[0], target(0));
    // The third badge is 0.2 s into its 0.4 s move, and the even easing puts it exactly halfway.
    app->advance(0.02);  // 0.6 s
    EXPECT_AT(badges[2], (starts[2] + target(2)) * 0.5F);
    app->advance(0.15);  // 0.75 s
    EXPECT_AT(badges[1], target(1));
    EXPECT_AT(badges[3], (starts[3] + target(3)) * 0.5F);
    // The glow is already lit while the fourth badge is still on its way, so it does not wait for
    // that move to end.
    EXPECT_EQ(glowsLit(), (std::vector<bool>{false, false, true}));
    app->advance(0.16);  // 0.91 s
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_AT(badges[i], target(i));
    }
}

TEST_F(ResultScreenTest, LocalPlayerWinsWithFourPlayers) {
    show({0, 3, 1, 2});
    EXPECT_TRUE(screen->mIsPlayerWinner);
    EXPECT_FALSE(screen->mYouLostText->activeSelf());
    // The winner's picture stands in for the first-place badge.
    EXPECT_FALSE(screen->m1stPlace->activeSelf());
    EXPECT_EQ(screen->mWinnerImage->sprite(), "avatars/1");
    EXPECT_TRUE(screen->mWinnerImage->node().activeSelf());
    EXPECT_FALSE(screen->mWinnerFBImage->node().activeSelf());
    EXPECT_TRUE(screen->mWinnerFBImageBorder->activeSelf());
    // All four slots get their names, including the first one, whose badge is hidden here.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(screen->mProfileNames[i]->text(), players[i].mName);
    }

    app->advance(0.29);
    EXPECT_EQ(screen->mWinner->scale(), (Vec2{0.0F, 0.0F}));
    // 0.5 s in all. The scale changes quickly around the middle, hence a tolerance of its own.
    app->advance(0.21);  // 0.3 s + half of 0.4 s
    EXPECT_NEAR(screen->mWinner->scale().x, 0.5F, 0.05F);
    EXPECT_FALSE(screen->mGlow->activeSelf());
    app->advance(0.22);  // 0.72 s: grown
    EXPECT_EQ(screen->mWinner->scale(), (Vec2{1.0F, 1.0F}));
    EXPECT_TRUE(screen->mGlow->activeSelf());
    EXPECT_AT(badges[1], starts[1]);  // the others wait for the growth, then their delays

    // 1.72 s in all, beyond the last move's end at 1.6 s.
    app->advance(1.0);                // past 0.7 + 0.6 + 0.3
    EXPECT_AT(badges[0], starts[0]);  // the first badge stays where it was
    EXPECT_AT(badges[1], target(1));
    EXPECT_AT(badges[2], target(2));
    EXPECT_AT(badges[3], target(3));
    // These glows mark a losing place; a winner has mGlow instead.
    EXPECT_EQ(glowsLit(), (std::vector<bool>{false, false, false}));
}

TEST_F(ResultScreenTest, LocalPlayerWinsWithTwoPlayers) {
    show({0, 1});
    app->advance(1.5);
    EXPECT_EQ(screen->mWinner->scale(), (Vec2{1.0F, 1.0F}));
    EXPECT_AT(badges[0], starts[0]);
    EXPECT_AT(badges[1], target(1));
    EXPECT_AT(badges[2], starts[2]);
    EXPECT_AT(badges[3], starts[3]);
}

// Which glow lights for the local player's place.
TEST_F(ResultScreenTest, TheLocalPlayersBadgeLightsUp) {
    struct Case {
        std::vector<std::int32_t> seats;
        std::vector<bool> lit;
    };
    // The lit glow does not simply follow the place. Second place lights index 0, third of four
    // lights index 1, and the last of three or four lights index 2, since both use the fourth
    // badge. A winner lights none.
    const std::vector<Case> cases = {
        {{1, 0}, {true, false, false}},        {{1, 0, 2}, {true, false, false}},
        {{1, 2, 0}, {false, false, true}},     {{1, 0, 2, 3}, {true, false, false}},
        {{1, 2, 0, 3}, {false, true, false}},  {{1, 2, 3, 0}, {false, false, true}},
        {{0, 1, 2, 3}, {false, false, false}},
    };
    for (const Case& c : cases) {
        show(c.seats);
        app->advance(3.0);
        EXPECT_EQ(glowsLit(), c.lit) << "local player at " << c.seats.size();
        // Puts the glows out and the badges back, so one case cannot affect the next.
        screen->hideResult();
    }
}

TEST_F(ResultScreenTest, EachSlotShowsExactlyOnePictureOfTheRightKind) {
    show({1, 2, 0});  // seat 2 has a Facebook picture
    // Checks both images of a slot, so a slot with two pictures or none fails as well as one with
    // the wrong texture.
    const auto shows = [this](std::size_t slot, bool facebook, const std::string& texture) {
        const Image* fb = screen->mFBProfileImages[slot];
        const Image* avatar = screen->mProfileImages[slot];
        EXPECT_EQ(fb->node().activeSelf(), facebook) << slot;
        EXPECT_EQ(avatar->node().activeSelf(), !facebook) << slot;
        EXPECT_EQ((facebook ? fb : avatar)->sprite(), texture) << slot;
    };
    shows(0, false, "avatars/2");
    shows(1, true, "avatars/3");
    // The third slot is filled as well, although a local player in third of three is presented on
    // the fourth badge.
    shows(2, false, "avatars/1");

    screen->hideResult();
    // Slot 0 held an avatar a moment ago, so that image has to be switched off as the Facebook one
    // comes on.
    show({2, 0});  // the same slot, now a Facebook player first
    shows(0, true, "avatars/3");
    shows(1, false, "avatars/1");
}

TEST_F(ResultScreenTest, AWinningFacebookPlayerIsShownInTheFacebookFrame) {
    players.clear();
    // Built by hand because show() gives seat 0 an ordinary avatar.
    Player local;
    local.mSeatID = 0;
    local.mName = "Me";
    local.mProfileTexture = "fb/picture";
    local.mIsFbProfile = true;
    Player other;
    other.mSeatID = 1;
    other.mName = "You";
    screen->showResult({&local, &other});
    EXPECT_TRUE(screen->mWinnerFBImage->node().activeSelf());
    EXPECT_FALSE(screen->mWinnerImage->node().activeSelf());
    EXPECT_EQ(screen->mWinnerFBImage->sprite(), "fb/picture");
}

TEST_F(ResultScreenTest, HideRestoresTheFirstLayoutSoASecondShowingLooksTheSame) {
    const auto snapshot = [this] {
        std::vector<Vec2> at;
        for (Node* badge : badges) {
            at.push_back(badge->position());
        }
        at.push_back(screen->mWinner->scale());
        return at;
    };
    show({1, 2, 3, 0});
    // A moment in mid-motion: the first badge has arrived, the second and third are moving and the
    // fourth still waits. Comparing here tests the timing and not just the end positions.
    app->advance(0.5);
    const std::vector<Vec2> firstShowing = snapshot();
    app->advance(1.0);
    screen->hideResult();

    EXPECT_FALSE(screen->node().activeSelf());
    EXPECT_FALSE(screen->mBg->activeSelf());
    EXPECT_FALSE(screen->mGlow->activeSelf());
    EXPECT_FALSE(screen->mYouLostText->activeSelf());
    EXPECT_FALSE(screen->mContinueBtn->activeSelf());
    EXPECT_EQ(glowsLit(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(screen->initPos, starts);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_AT(badges[i], starts[i]);
    }
    EXPECT_EQ(screen->mWinner->scale(), (Vec2{0.0F, 0.0F}));

    show({1, 2, 3, 0});
    app->advance(0.5);
    // Compared exactly, without tolerance: the same steps from the same layout have to give the
    // same numbers.
    EXPECT_EQ(snapshot(), firstShowing);
}

TEST_F(ResultScreenTest, HidingMidwayStopsWhatTheShowingHadPending) {
    show({0, 1, 2, 3});  // the winner's growth is pending
    // Still short of 0.3 s, when the growth begins.
    app->advance(0.2);
    screen->hideResult();
    app->advance(2.0);
    EXPECT_EQ(screen->mWinner->scale(), (Vec2{0.0F, 0.0F}));
    EXPECT_FALSE(screen->mGlow->activeSelf());

    show({1, 0, 2, 3});  // badges moving, the glow pending
    // The first badge is 0.3 s into its 0.5 s move, and the second started 0.1 s ago. Steps that
    // survived hiding would shift badges or light a glow in the two seconds that follow.
    app->advance(0.3);
    screen->hideResult();
    app->advance(2.0);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_AT(badges[i], starts[i]);
    }
    EXPECT_EQ(glowsLit(), (std::vector<bool>{false, false, false}));
}

TEST_F(ResultScreenTest, TheContinueButtonRunsTheTablesAction) {
    int continued = 0;
    screen->setContinueAction([&continued] { ++continued; });
    show({1, 0});
    app->runFrame();
    ASSERT_TRUE(app->input().tap(*screen->mContinueBtn));
    app->runFrame();
    EXPECT_EQ(continued, 1);

    screen->hideResult();
    EXPECT_FALSE(app->input().tap(*screen->mContinueBtn));  // hidden: nothing to tap
}

// While the table waits for the others the button says so; the next round's screen says
// Continue again.
TEST_F(ResultScreenTest, TheWaitingLabelLastsUntilTheNextShowing) {
    const auto label = [this] {
        return screen->mContinueBtn->find("Label")->getComponent<Text>()->text();
    };
    show({1, 0});
    EXPECT_EQ(label(), "Continue");
    screen->showWaiting();
    EXPECT_EQ(label(), ResultScreen::WAITING_TEXT);
    screen->hideResult();
    show({0, 1});
    EXPECT_EQ(label(), "Continue");
}

TEST_F(ResultScreenTest, LogsTheNamesAndTheLosersSeats) {
    show({2, 0, 1});
    // The names come first and then the seats, both in finishing order. The "score" lines carry
    // seat numbers and include the first player's. Comparing the whole log also shows that nothing
    // else was written since set-up.
    const std::vector<std::string> expected = {"name: P2", "name: P0", "name: P1",
                                               "score: 2", "score: 0", "score: 1"};
    EXPECT_EQ(log, expected);
}

TEST_F(ResultScreenTest, AnEmptyListLeavesTheScreenHidden) {
    screen->showResult({});
    // Time passes so that a delayed step that opened the screen would show up too.
    app->advance(1.0);
    EXPECT_FALSE(screen->node().activeSelf());
}

}  // namespace
}  // namespace kaz
