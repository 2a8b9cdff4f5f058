// The title's ads: the banner at the bottom edge only while the title screen shows, the
// rewarded video that adds coins to the balance under the badge, the back key taken by an
// ad over the title, and none of it with ads off.
#include "TitleFixture.h"
#include "ads/AdHelper.h"
#include "ads/AdNetwork.h"
#include "ads/AdSettings.h"
#include "frontend/TitleAds.h"
#include "platform/Node.h"
#include "platform/ads/HouseAdView.h"

namespace kaz {
namespace {

struct TitleAdsTest : TitleFixture {
    HouseAdView* view() { return HouseAdView::find(*app); }
    bool bannerShowing() { return view() != nullptr && view()->bannerShowing(); }
    bool adShowing() { return view() != nullptr && view()->fullScreenShowing(); }
};

TEST_F(TitleAdsTest, TheBannerShowsAtTheBottomOfTheTitleScreenOnly) {
    returningPlayer();
    startTitle();
    app->advance(4.0);
    EXPECT_FALSE(bannerShowing());
    // The first network has no units by default: its banner fails and the fallback's
    // takes its place.
    app->advance(4.0);
    ASSERT_TRUE(bannerShowing());
    EXPECT_EQ(view()->bannerNetwork(), AdNetworks::FALLBACK);
    Node& banner = node(HouseAdView::BANNER);
    Node& serverLine = node(L::SERVER_LINE);
    EXPECT_LT(banner.worldPosition().y + banner.size().y / 2.0F, serverLine.worldPosition().y);
    tap(L::PROFILE_BADGE);
    EXPECT_FALSE(bannerShowing());
    back();
    EXPECT_TRUE(bannerShowing());
    tap(L::PLAY_BUTTON);
    tap(L::PLAY_LOCAL);
    app->advance(0.1);
    ASSERT_EQ(app->sceneName(), "GameScene");
    EXPECT_FALSE(bannerShowing());
}

TEST_F(TitleAdsTest, AWatchedVideoAddsItsCoinsToTheGuestsBalance) {
    returningPlayer();
    startTitle();
    const std::int64_t before = PM::coins_guest(*app);
    Text* balance = node(TitleAds::COINS).find("Amount")->getComponent<Text>();
    EXPECT_EQ(balance->text(), std::to_string(before));
    app->advance(2.0);
    tap(TitleAds::WATCH, 1.2);
    ASSERT_TRUE(adShowing());
    EXPECT_TRUE(view()->fullScreenIsVideo());
    app->advance(AdSettings::of(*app).rewardedSeconds);
    EXPECT_EQ(PM::coins_guest(*app), before + TitleAds::REWARD_COINS);
    tap("AdRewardCollectBtn");
    EXPECT_FALSE(adShowing());
    EXPECT_EQ(balance->text(), std::to_string(before + TitleAds::REWARD_COINS));
}

TEST_F(TitleAdsTest, EachTapRightAfterAVideoBringsTheNextOne) {
    returningPlayer();
    startTitle();
    app->advance(2.0);
    for (int video = 1; video <= 2; ++video) {
        SCOPED_TRACE(video);
        tap(TitleAds::WATCH, 1.2);
        ASSERT_TRUE(adShowing());
        tap(HouseAdView::REWARD_CLOSE);
        EXPECT_FALSE(adShowing());
    }
}

TEST_F(TitleAdsTest, ATapWithNoVideoToBeHadSaysSoOnALineInsideTheWindow) {
    returningPlayer();
    AdSettings::of(*app).fallbackFill = 0.0;  // neither network has a video
    startTitle();
    app->advance(2.0);
    Text* status = node(TitleAds::STATUS).getComponent<Text>();
    tap(TitleAds::WATCH, 0.1);
    EXPECT_FALSE(status->text().empty());
    app->advance(TitleAds::VIDEO_WAIT + 0.5);
    EXPECT_FALSE(adShowing());
    EXPECT_EQ(status->text(), "No video right now. Try again soon.");
    // The line starts inside the window's left edge and runs right from there.
    const Node& line = status->node();
    EXPECT_EQ(status->align(), Text::Align::Left);
    EXPECT_GE(line.worldPosition().x - line.size().x / 2.0F, -640.0F);
    EXPECT_LE(line.worldPosition().x + line.size().x / 2.0F, 640.0F);
    app->advance(TitleAds::NOTE_TIME);
    EXPECT_TRUE(status->text().empty());
}

TEST_F(TitleAdsTest, AVideoStillOnItsWayWhenATableLoadsNeverShowsThere) {
    returningPlayer();
    startTitle();
    app->advance(2.0);
    tap(TitleAds::WATCH, 0.1);
    tap(L::PLAY_BUTTON, 0.1);
    tap(L::PLAY_LOCAL, 0.1);
    ASSERT_EQ(app->sceneName(), "GameScene");
    app->advance(5.0);
    EXPECT_FALSE(adShowing());
}

TEST_F(TitleAdsTest, TheBackKeyClosesAnAdOverTheTitleAndDoesNotQuit) {
    returningPlayer();
    startTitle();
    app->advance(2.0);
    ASSERT_NE(AdHelper::instance(*app), nullptr);
    AdHelper::instance(*app)->ShowInterstitial();
    app->advance(1.0 / 60.0);
    ASSERT_TRUE(adShowing());
    back();
    EXPECT_FALSE(adShowing());
    EXPECT_FALSE(app->quitRequested());
    back();
    EXPECT_TRUE(app->quitRequested());
}

TEST_F(TitleAdsTest, WithAdsOffTheCornerHidesAndNoBannerComes) {
    returningPlayer();
    PM::setAdsEnabled(*app, false);
    startTitle();
    app->advance(10.0);
    EXPECT_FALSE(bannerShowing());
    EXPECT_FALSE(node(TitleAds::WATCH).activeInHierarchy());
    EXPECT_FALSE(node(TitleAds::COINS).activeInHierarchy());
}

}  // namespace
}  // namespace kaz
