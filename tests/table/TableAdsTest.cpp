// The table's interstitials: one second after a round ends (never in a game with friends,
// never during the round), and one on quitting, which stays over the title; the stored
// switch silences both. The ad covers the result screen until it is closed.
#include "TableFixture.h"
#include "ads/AdHelper.h"
#include "ads/AdSettings.h"
#include "data/ResultScreen.h"
#include "platform/ads/HouseAdView.h"

namespace kaz::testing {
namespace {

class TableAdsTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        PreferenceManager::SetupGamePreferenceOnFirstLaunch(*app);  // ads on
        AdSettings::of(*app).firstInterstitialId = "ca-app-pub-0000000000000000/1000000002";
    }
    // The scheduler has run long enough for the first network's interstitial to load.
    void startAds() {
        AdHelper::addTo(app->persistentRoot());
        run(7.0);
    }
    // A round at a table of two that the person's last card ends.
    void playLastCard(bool withFriends) {
        Constants::of(*app).PLAY_WITH_FRIENDS = withFriends;
        startTable(2);
        setHand(0, "G7");
        setHand(1, "R1 R2");
        setOpenCard("G4");
        restartTurn(0);
        ASSERT_TRUE(tapCard("G7"));
        ASSERT_FALSE(adShowing());
        ASSERT_TRUE(runUntil([this] { return table->round.over; }, 3.0));
    }
    HouseAdView& view() { return HouseAdView::of(*app); }
    bool adShowing() const {
        const HouseAdView* shown = HouseAdView::find(*app);
        return shown != nullptr && shown->fullScreenShowing();
    }
};

TEST_F(TableAdsTest, AnInterstitialFollowsTheEndOfALocalRoundAfterOneSecondAndCoversTheResult) {
    startAds();
    playLastCard(false);
    run(0.9);
    EXPECT_FALSE(view().fullScreenShowing());
    run(0.2);
    ASSERT_TRUE(view().fullScreenShowing());
    EXPECT_EQ(view().fullScreenNetwork(), AdNetworks::FIRST);
    // Taps on the result screen land on the ad.
    Node& resultContinue = node(TableLayout::RESULT_CONTINUE);
    Node* reached = nullptr;
    Subscription watch =
        app->input().onPointerTarget.subscribe([&](Node* target) { reached = target; });
    app->input().tapAt(node(TableLayout::RESULT_CONTINUE).worldPosition() + Vec2{0.0F, 120.0F});
    app->advance(kFrame);
    ASSERT_NE(reached, nullptr);
    EXPECT_TRUE(view().node().isAncestorOf(*reached)) << reached->name();
    EXPECT_TRUE(adShowing());
    ASSERT_TRUE(tap(node(HouseAdView::CLOSE)));
    EXPECT_FALSE(view().fullScreenShowing());
    ASSERT_TRUE(tap(resultContinue));
    app->advance(kFrame);
    EXPECT_EQ(app->sceneName(), "TitleScene");
}

TEST_F(TableAdsTest, AGameWithFriendsEndsItsRoundWithoutAnAd) {
    startAds();
    playLastCard(true);
    run(5.0);
    EXPECT_FALSE(view().fullScreenShowing());
}

TEST_F(TableAdsTest, QuittingShowsAnInterstitialThatStaysOverTheTitle) {
    startAds();
    startTable(4);
    pressBack();
    run(0.35);
    ASSERT_TRUE(tap(node(TableLayout::QUIT_YES)));
    app->advance(kFrame);
    ASSERT_EQ(app->sceneName(), "TitleScene");
    EXPECT_TRUE(view().fullScreenShowing());
    run(AdSettings::of(*app).interstitialSeconds + 0.1);
    EXPECT_FALSE(view().fullScreenShowing());
}

TEST_F(TableAdsTest, WithAdsOffNeitherTheRoundNorTheQuitShowsAnAd) {
    PreferenceManager::setAdsEnabled(*app, false);
    startAds();
    playLastCard(false);
    run(3.0);
    EXPECT_FALSE(view().fullScreenShowing());
    pressBack();
    run(0.35);
    ASSERT_TRUE(tap(node(TableLayout::QUIT_YES)));
    app->advance(kFrame);
    run(1.0);
    EXPECT_FALSE(view().fullScreenShowing());
}

TEST_F(TableAdsTest, WithoutASchedulerTheRoundAndTheQuitGoOn) {
    playLastCard(false);
    run(2.0);
    EXPECT_EQ(HouseAdView::find(*app), nullptr);
    ASSERT_TRUE(tap(node(TableLayout::RESULT_CONTINUE)));
    app->advance(kFrame);
    EXPECT_EQ(app->sceneName(), "TitleScene");
}

}  // namespace
}  // namespace kaz::testing
