// The ad scheduler, the fallback service and the house networks, on the manual clock: which
// network an ad comes from when the first one has none, what the scheduler asks for and
// when, the rewards, the stored switch that silences every ad, and what the house ads do
// on the screen (close button, back key, closing by themselves, paying out).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ads/AdHelper.h"
#include "ads/AdSettings.h"
#include "ads/HouseAdNetwork.h"
#include "ads/InMobiAdService.h"
#include "data/PreferenceManager.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/ads/HouseAdView.h"

namespace kaz {
namespace {

// One frame at 60 frames a second. Tests run one after an action so that its effect is there for
// the next check.
constexpr double kFrame = 1.0 / 60.0;
constexpr const char* FIRST = AdNetworks::FIRST;
constexpr const char* FALLBACK = AdNetworks::FALLBACK;

// Each test gets its own headless app with preferences in memory, ads turned on, and unit ids for
// the first network's banner and interstitial. No rewarded unit is set here, and the reward tests
// count on that: the first network's own video fails to load unless a test gives it a unit.
class AdsTest : public ::testing::Test {
protected:
    std::unique_ptr<App> app = App::headless(7);

    void SetUp() override {
        // Comes before the manager is added, so that its first-launch set-up works on the memory
        // store.
        PreferenceManager::useMemoryStore(*app);
        // The first-launch set-up turns ads on.
        app->persistentRoot().createChild("PreferenceManager").addComponent<PreferenceManager>();
        AdSettings& settings = AdSettings::of(*app);
        settings.firstBannerId = "ca-app-pub-0000000000000000/1000000001";
        settings.firstInterstitialId = "ca-app-pub-0000000000000000/1000000002";
    }

    AdSettings& settings() { return AdSettings::of(*app); }
    // The scheduler, started (its first frame has run).
    AdHelper& startHelper() {
        AdHelper& helper = AdHelper::addTo(app->sceneRoot());
        app->advance(kFrame);
        return helper;
    }
    // Installs the house networks only if none are there, so a test may call this before or after
    // the scheduler starts. The cast to a reference throws std::bad_cast if the installed network
    // is of another type, which fails the test at once.
    HouseAdNetwork& first() {
        HouseAdNetwork::installIfNone(*app);
        return dynamic_cast<HouseAdNetwork&>(*AdNetworks::of(*app).first);
    }
    HouseAdNetwork& fallback() {
        HouseAdNetwork::installIfNone(*app);
        return dynamic_cast<HouseAdNetwork&>(*AdNetworks::of(*app).fallback);
    }
    HouseAdView& view() { return HouseAdView::of(*app); }
    void run(double seconds) { app->advance(seconds); }
    // Answers false when no node has that name or the input refuses the tap. Otherwise it runs one
    // frame, so callers can check the outcome straight away. Tests assert on the answer, because a
    // tap that missed would make later checks meaningless.
    bool tap(std::string_view name) {
        Node* node = app->findObject(name);
        if (node == nullptr || !app->input().tap(*node)) {
            return false;
        }
        app->advance(kFrame);
        return true;
    }
    // The key is down for one frame and up for the next, so two calls in a row count as two
    // separate presses.
    void pressBack() {
        app->input().keyDown(Key::Back);
        app->advance(kFrame);
        app->input().keyUp(Key::Back);
        app->advance(kFrame);
    }
    // Subscribes a new counter to the event and gives its index for `counted`: 0 for the first
    // call of a test, 1 for the second. The count lives behind a shared pointer held by both the
    // listener and `counters`, so it stays in place when the vector grows.
    int count(Event<>& event, std::vector<Subscription>& keep) {
        auto counter = std::make_shared<int>(0);
        keep.push_back(event.subscribe([counter] { ++*counter; }));
        counters.push_back(counter);
        return static_cast<int>(counters.size()) - 1;
    }
    int counted(int id) const { return *counters.at(static_cast<std::size_t>(id)); }

    std::vector<std::shared_ptr<int>> counters;
    // Members are destroyed in reverse order, so the subscriptions go before the counters, and
    // both go before the app at the top of the class.
    std::vector<Subscription> subscriptions;
};

// --- The scheduler -------------------------------------------------------------------------

TEST_F(AdsTest, TheFirstRequestsWaitFiveSecondsAndTheFallbackStartsAtOnce) {
    AdHelper& helper = startHelper();
    EXPECT_TRUE(fallback().initialized());
    EXPECT_EQ(fallback().created(AdKind::Interstitial), 1);
    EXPECT_EQ(fallback().created(AdKind::Rewarded), 1);
    // With the frame run by startHelper this is about 4.92 s, just inside the wait. The next 0.2 s
    // reaches about 5.12 s, just past it, and the last 1.1 s gives the interstitial time to load.
    run(4.9);
    EXPECT_EQ(first().created(AdKind::Banner), 0);
    EXPECT_EQ(first().created(AdKind::Interstitial), 0);
    run(0.2);
    EXPECT_EQ(first().created(AdKind::Banner), 1);
    EXPECT_EQ(first().created(AdKind::Interstitial), 1);
    run(1.1);
    EXPECT_TRUE(helper.interstitial->isLoaded());
}

TEST_F(AdsTest, ASecondSchedulerRemovesItselfAndTheFirstKeepsItsAds) {
    AdHelper& helper = startHelper();
    run(6.5);
    ASSERT_TRUE(helper.bannerView != nullptr);
    view().setBannerArea(true);
    ASSERT_EQ(view().bannerNetwork(), FIRST);
    // Building this scene adds another AdHelper. The 7 s after the scene change outlast the
    // five-second wait, so a duplicate that stayed alive would have made its own requests and
    // raised both counts to 2.
    app->scenes().add("Next", [](Node& root) { AdHelper::addTo(root); });
    ASSERT_TRUE(app->loadSceneNow("Next"));
    run(7.0);
    EXPECT_EQ(AdHelper::instance(*app), &helper);
    // The helper was added through the scene root but is found under the persistent root, which is
    // why it outlives the change of scene.
    EXPECT_EQ(app->persistentRoot().find(AdHelper::OBJECT_NAME)->getComponent<AdHelper>(), &helper);
    EXPECT_EQ(first().created(AdKind::Banner), 1);
    EXPECT_EQ(first().created(AdKind::Interstitial), 1);
    EXPECT_EQ(view().bannerNetwork(), FIRST);
}

// Where an interstitial comes from, by what the first network had to give.
struct InterstitialCase {
    // Becomes the end of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    // The share of requests the first network fills: 1.0 fills each one, 0.0 none.
    double firstFill;
    bool firstUnitSet;
    double askAt;  // seconds after the scheduler started
    const char* shownBy;
};

class InterstitialSource : public AdsTest,
                           public ::testing::WithParamInterface<InterstitialCase> {};

TEST_P(InterstitialSource, ComesFromTheFirstNetworkWhenItHasOneElseFromTheFallback) {
    const InterstitialCase& c = GetParam();
    settings().firstFill = c.firstFill;
    if (!c.firstUnitSet) {
        // Has to happen before the scheduler starts, like the fill rate above, so that its first
        // request already meets the changed settings.
        settings().firstInterstitialId.clear();
    }
    AdHelper& helper = startHelper();
    run(c.askAt);
    helper.ShowInterstitial();
    run(kFrame);
    EXPECT_EQ(view().fullScreenNetwork(), c.shownBy);
    EXPECT_FALSE(view().fullScreenIsVideo());
    // The sum over both networks catches a request that is served twice, once by each.
    EXPECT_EQ(first().shown(AdKind::Interstitial) + fallback().shown(AdKind::Interstitial), 1);
}

// At 3 s the first network has not been asked yet. At 5.5 s it was asked about half a second ago
// and is still loading. At 7 s it has had about 2 s, enough to load or to fail. The fallback was
// asked at the start, so it is ready in all of these cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, InterstitialSource,
    ::testing::Values(InterstitialCase{"Loaded", 1.0, true, 7.0, FIRST},
                      InterstitialCase{"WithinTheFirstFiveSeconds", 1.0, true, 3.0, FALLBACK},
                      InterstitialCase{"StillLoading", 1.0, true, 5.5, FALLBACK},
                      InterstitialCase{"NoFill", 0.0, true, 7.0, FALLBACK},
                      InterstitialCase{"NoUnit", 1.0, false, 7.0, FALLBACK}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(AdsTest, NeitherNetworkReadyShowsNothingAndTheFallbackAsksAgain) {
    settings().firstFill = 0.0;
    settings().fallbackFill = 0.0;
    AdHelper& helper = startHelper();
    run(7.0);
    // A failed load alone leads to no new request: the count is still 1 after 7 s. The show call
    // that finds nothing ready makes the second.
    EXPECT_EQ(fallback().created(AdKind::Interstitial), 1);
    helper.ShowInterstitial();
    run(kFrame);
    EXPECT_FALSE(view().fullScreenShowing());
    EXPECT_EQ(fallback().created(AdKind::Interstitial), 2);
}

TEST_F(AdsTest, ClosingTheFirstNetworksInterstitialRequestsTheNextBeforeTellingListeners) {
    AdHelper& helper = startHelper();
    run(7.0);
    // Notes how many interstitials exist at the moment the listener is told. A single entry of 2
    // shows two things: the replacement had already been created, and the event came once.
    std::vector<int> createdWhenTold;
    subscriptions.push_back(AdHelper::onInterstialAdClosed(*app).subscribe(
        [&] { createdWhenTold.push_back(first().created(AdKind::Interstitial)); }));
    helper.ShowInterstitial();
    run(kFrame);
    ASSERT_EQ(view().fullScreenNetwork(), FIRST);
    ASSERT_TRUE(tap(HouseAdView::CLOSE));
    EXPECT_FALSE(view().fullScreenShowing());
    EXPECT_EQ(createdWhenTold, std::vector<int>{2});
    // The new one loads and serves the next request; a closed one is never shown again.
    run(1.1);
    helper.ShowInterstitial();
    run(kFrame);
    EXPECT_EQ(view().fullScreenNetwork(), FIRST);
    EXPECT_EQ(first().shown(AdKind::Interstitial), 2);
}

TEST_F(AdsTest, AFirstBannerThatFailsLeadsToExactlyOneFallbackBanner) {
    settings().firstFill = 0.0;
    startHelper();
    view().setBannerArea(true);
    // The first network's banner is requested at about 5 s and has failed by 6.5 s, so the
    // fallback's exists by then. The following second lets it load and appear.
    run(6.5);
    EXPECT_EQ(first().loads(AdKind::Banner), 1);
    EXPECT_EQ(fallback().created(AdKind::Banner), 1);
    run(1.0);
    EXPECT_EQ(view().bannerNetwork(), FALLBACK);
    // Half a minute more would reveal a retry by either network; the counts stay at one.
    run(30.0);
    EXPECT_EQ(fallback().created(AdKind::Banner), 1);
    EXPECT_EQ(first().loads(AdKind::Banner), 1);
}

TEST_F(AdsTest, TheBannerShowsOnlyWhereAScreenHasRoomAndGivesWayToAFullScreenAd) {
    AdHelper& helper = startHelper();
    run(6.5);
    // The banner has loaded by now but stays hidden, because no screen has given it room yet.
    EXPECT_FALSE(view().bannerShowing());
    AdHelper::setBannerArea(*app, true);
    EXPECT_EQ(view().bannerNetwork(), FIRST);
    Node* banner = app->findObject(HouseAdView::BANNER);
    ASSERT_NE(banner, nullptr);
    EXPECT_LT(banner->worldPosition().y, -300.0F);  // at the bottom edge
    helper.ShowInterstitial();
    run(kFrame);
    EXPECT_FALSE(view().bannerShowing());
    // CONTINUE ends the interstitial just as CLOSE does in other tests. The banner then returns
    // without another setBannerArea call.
    ASSERT_TRUE(tap(HouseAdView::CONTINUE));
    EXPECT_TRUE(view().bannerShowing());
    AdHelper::setBannerArea(*app, false);
    EXPECT_FALSE(view().bannerShowing());
}

// --- Rewarded videos -----------------------------------------------------------------------

TEST_F(AdsTest, TwoRewardReportsForOneShowingPayOnceAndTheNextShowingOnceMore) {
    AdHelper& helper = startHelper();
    const int chips = count(AdHelper::onRewardChips(*app), subscriptions);
    // Creates `rewardAds`, so it must come before the events are raised on it. The reward reports
    // are raised by hand, without loading or playing a video, which leaves only the scheduler's
    // rule under test: a showing pays for its first report, and the next ShowRewardAds allows one
    // more payment.
    helper.RequestRewardVideoAds();
    ASSERT_NE(helper.rewardAds, nullptr);
    helper.ShowRewardAds();
    helper.rewardAds->onRewarded.raise(1000.0);
    helper.rewardAds->onRewarded.raise(1000.0);
    EXPECT_EQ(counted(chips), 1);
    helper.ShowRewardAds();
    helper.rewardAds->onRewarded.raise(1000.0);
    helper.rewardAds->onRewarded.raise(1000.0);
    EXPECT_EQ(counted(chips), 2);
}

TEST_F(AdsTest, AFirstNetworkVideoPlaysToItsRewardAndReloadsWhenClosed) {
    AdHelper& helper = startHelper();
    const int ready = count(AdHelper::onRewardAdsReady(*app), subscriptions);
    const int chips = count(AdHelper::onRewardChips(*app), subscriptions);
    // A first network whose video has a unit (the constant has none; this one is loaded
    // for a configured unit).
    helper.RequestRewardVideoAds();
    helper.rewardAds->setUnitId("ca-app-pub-0000000000000000/1000000003");
    helper.rewardAds->load();
    run(1.1);
    EXPECT_EQ(counted(ready), 1);
    helper.ShowRewardAds();
    run(kFrame);
    ASSERT_TRUE(view().fullScreenIsVideo());
    EXPECT_EQ(view().fullScreenNetwork(), FIRST);
    // About 0.98 s of the video remain after this, so nothing is paid yet. The next 1.1 s passes
    // the end by about 0.1 s.
    run(settings().rewardedSeconds - 1.0);
    EXPECT_EQ(counted(chips), 0);
    run(1.1);
    EXPECT_EQ(counted(chips), 1);
    ASSERT_TRUE(tap(HouseAdView::REWARD_CLOSE));
    EXPECT_FALSE(view().fullScreenShowing());
    // Loaded for the scheduler's own (empty) unit, for the configured one, and again after
    // the close.
    EXPECT_EQ(first().loads(AdKind::Rewarded), 3);
    // Only one frame has passed since the close, too short for the reload to finish.
    EXPECT_FALSE(helper.rewardAds->isLoaded());
}

TEST_F(AdsTest, AFirstVideoThatFailsToLoadIsReplacedByTheFallbacksVideoWhichPays) {
    AdHelper& helper = startHelper();
    const int ready = count(AdHelper::onRewardAdsReady(*app), subscriptions);
    const int chips = count(AdHelper::onRewardChips(*app), subscriptions);
    run(2.0);  // the fallback's video has loaded
    helper.watchRewardedVideo();
    run(1.1);  // the first network's video has no unit and fails
    // The fallback's video had loaded while this counter was listening, so a count of 0 also shows
    // that its loading does not raise the ready event.
    EXPECT_EQ(counted(ready), 0);
    ASSERT_TRUE(view().fullScreenIsVideo());
    EXPECT_EQ(view().fullScreenNetwork(), FALLBACK);
    // Playing to the end pays the reward but leaves the video on the screen; the tap on the
    // collect button below takes it away.
    run(settings().rewardedSeconds + 0.1);
    EXPECT_EQ(counted(chips), 1);
    ASSERT_TRUE(tap("AdRewardCollectBtn"));
    EXPECT_FALSE(view().fullScreenShowing());
}

TEST_F(AdsTest, AFallbackVideoThatIsNotReadyIsRequestedAndNothingShows) {
    // Set before the start, so the video requested then has failed by 2 s. The watch request first
    // tries the first network, which has no unit and fails within the next 1.1 s; only then is the
    // fallback found empty and asked a second time.
    settings().fallbackFill = 0.0;
    AdHelper& helper = startHelper();
    run(2.0);
    EXPECT_EQ(fallback().created(AdKind::Rewarded), 1);
    helper.watchRewardedVideo();
    run(1.1);
    EXPECT_FALSE(view().fullScreenShowing());
    EXPECT_EQ(fallback().created(AdKind::Rewarded), 2);
}

// The player asks again right after an ad: on quitting twice, or at the video button
// twice. Each time an ad shows, from whichever network has one (the first network's video
// has no unit, so every video is the fallback's).
class AskedAgain : public AdsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AskedAgain, AnAdAskedForRightAfterTheLastOneShowsEveryTime) {
    const bool video = GetParam();
    settings().firstFill = 0.0;  // every interstitial from the fallback as well
    AdHelper& helper = startHelper();
    const int chips = count(AdHelper::onRewardChips(*app), subscriptions);
    run(7.0);
    for (int showing = 1; showing <= 3; ++showing) {
        SCOPED_TRACE(showing);
        if (video) {
            helper.watchRewardedVideo();
            run(1.1);  // the first network's answer: no video
        } else {
            helper.ShowInterstitial();
            run(kFrame);
        }
        ASSERT_TRUE(view().fullScreenShowing());
        EXPECT_EQ(view().fullScreenNetwork(), FALLBACK);
        EXPECT_EQ(view().fullScreenIsVideo(), video);
        if (video) {
            run(settings().rewardedSeconds + 0.1);
            EXPECT_EQ(counted(chips), showing);
            ASSERT_TRUE(tap("AdRewardCollectBtn"));
        } else {
            run(1.5);  // a look at it, then the close button
            ASSERT_TRUE(tap(HouseAdView::CLOSE));
        }
        EXPECT_FALSE(view().fullScreenShowing());
        run(kFrame);  // and at once the next request
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AskedAgain, ::testing::Bool(),
                         [](const auto& kind) { return kind.param ? "Video" : "Interstitial"; });

TEST_F(AdsTest, AVideoClosedBeforeItsEndPaysNothing) {
    AdHelper& helper = startHelper();
    const int chips = count(AdHelper::onRewardChips(*app), subscriptions);
    run(2.0);
    helper.watchRewardedVideo();
    run(1.1);
    ASSERT_TRUE(view().fullScreenIsVideo());
    // Must stay short of the video's full length, or the reward would fall due before the back
    // key. A `rewardedSeconds` of about 3 or less would break this test.
    run(3.0);
    pressBack();
    EXPECT_FALSE(view().fullScreenShowing());
    // Runs for a whole video length after the close, so a countdown that went on without the
    // picture would show up as a payment.
    run(settings().rewardedSeconds);
    EXPECT_EQ(counted(chips), 0);
}

// --- Ads off -------------------------------------------------------------------------------

TEST_F(AdsTest, WithAdsOffNothingIsRequestedOrShown) {
    // Must come before startHelper, because the scheduler starts the fallback service in its first
    // frame.
    PreferenceManager::setAdsEnabled(*app, false);
    AdHelper& helper = startHelper();
    AdHelper::setBannerArea(*app, true);
    // Long enough to pass the five-second wait, so the scheduled requests would have been made by
    // now if ads were on.
    run(8.0);
    helper.ShowInterstitial();
    helper.watchRewardedVideo();
    helper.RequestBanner();
    run(20.0);
    // Ads created and loads started are counted apart, since one ad can be loaded more than once.
    // The accessors install the networks if nothing else has, so the counts can be read even if
    // the scheduler left them alone.
    for (const AdKind kind : {AdKind::Banner, AdKind::Interstitial, AdKind::Rewarded}) {
        EXPECT_EQ(first().created(kind), 0);
        EXPECT_EQ(first().loads(kind), 0);
        EXPECT_EQ(fallback().created(kind), 0);
        EXPECT_EQ(fallback().loads(kind), 0);
    }
    EXPECT_FALSE(fallback().initialized());
    EXPECT_FALSE(view().fullScreenShowing());
    EXPECT_FALSE(view().bannerShowing());
}

// --- The fallback service ------------------------------------------------------------------

class InMobiTest : public AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        // Done before the service is built, as no scheduler is started in these tests: requests
        // come only from the calls a test makes on the service.
        HouseAdNetwork::installIfNone(*app);
        service = std::make_unique<InMobiAdService>(*app);
        service->accountID = "0123456789abcdef0123456789abcdef";
        service->androidBannerID = "1000000000001";
        service->androidInterstitialID = "1000000000002";
        service->androidRewardID = "1000000000003";
    }
    // Destroyed before the app it was built on, because a derived fixture's members go before
    // those of its base.
    std::unique_ptr<InMobiAdService> service;
    std::vector<std::pair<bool, int>> reports;
    // Appends each report in order, so a test can check the values and also how often the callback
    // ran.
    InMobiAdService::RewardAdCallback recorder() {
        return [this](bool completed, int amount) { reports.emplace_back(completed, amount); };
    }
};

TEST_F(InMobiTest, TestModeUsesTheTestIdentifiersForEveryRequest) {
    service->testMode = true;
    // The fixture's identifiers are emptied, so the checks can pass only if test mode fills in its
    // own.
    service->accountID.clear();
    service->androidBannerID.clear();
    service->androidInterstitialID.clear();
    service->androidRewardID.clear();
    service->StartService();
    // Called so that a banner ad exists too; its identifier is checked with the other two.
    service->ShowbannerAd();
    EXPECT_EQ(service->accountID, InMobiAdService::TESTAPPID);
    EXPECT_EQ(fallback().accountId(), InMobiAdService::TESTAPPID);
    ASSERT_TRUE(service->interstitialAd && service->rewardedVideoAd && service->bannerAd);
    EXPECT_EQ(service->interstitialAd->unitId(), InMobiAdService::TEST_INTERSTITIAL_ID);
    EXPECT_EQ(service->rewardedVideoAd->unitId(), InMobiAdService::TEST_REWARD_ID);
    EXPECT_EQ(service->bannerAd->unitId(), InMobiAdService::TEST_BANNER_ID);
}

TEST_F(InMobiTest, AnEmptyInterstitialPlacementMakesNoAdAndShowingOnlyAsksAgain) {
    service->androidInterstitialID.clear();
    service->StartService();
    EXPECT_EQ(service->interstitialAd, nullptr);
    EXPECT_EQ(fallback().created(AdKind::Interstitial), 0);
    // The empty placement holds back its own kind only: the rewarded video is still made.
    EXPECT_NE(service->rewardedVideoAd, nullptr);
    run(2.0);
    service->ShowInterstitial();
    run(kFrame);
    EXPECT_FALSE(view().fullScreenShowing());
    EXPECT_EQ(service->interstitialAd, nullptr);
}

TEST_F(InMobiTest, AShownInterstitialIsNotShownAgainAndTheNextIsRequestedAsItShows) {
    service->StartService();
    run(1.1);
    ASSERT_TRUE(service->IsInterstitialAdReady());
    service->ShowInterstitial();
    EXPECT_EQ(fallback().created(AdKind::Interstitial), 2);  // the next one, at once
    run(kFrame);
    EXPECT_EQ(view().fullScreenNetwork(), FALLBACK);
    // Closes by itself after its time; the next one has loaded meanwhile.
    run(settings().interstitialSeconds + 0.1);
    EXPECT_FALSE(view().fullScreenShowing());
    ASSERT_TRUE(service->IsInterstitialAdReady());
    service->ShowInterstitial();
    run(kFrame);
    EXPECT_TRUE(view().fullScreenShowing());
    EXPECT_EQ(fallback().shown(AdKind::Interstitial), 2);
    EXPECT_EQ(fallback().created(AdKind::Interstitial), 3);
}

TEST_F(InMobiTest, ARewardedVideoThatIsNotReadyReportsFalseZeroOnceAndIsRequested) {
    // StartService has not run, so no video exists. The callback gets its answer within the call,
    // before a frame has passed, and the same call creates the video that is ready 2 s later.
    // Loading it brings no second report.
    service->ShowRewardBasedVideo(recorder());
    EXPECT_EQ(reports, (std::vector<std::pair<bool, int>>{{false, 0}}));
    EXPECT_NE(service->rewardedVideoAd, nullptr);
    run(2.0);
    EXPECT_EQ(reports.size(), 1U);
    EXPECT_TRUE(service->IsRewadAdReady());
}

TEST_F(InMobiTest, ACompletedRewardReportsTrueAThousand) {
    service->StartService();
    run(1.1);
    service->ShowRewardBasedVideo(recorder());
    run(settings().rewardedSeconds + 0.1);
    EXPECT_EQ(reports, (std::vector<std::pair<bool, int>>{{true, InMobiAdService::REWARD_AMOUNT}}));
}

TEST_F(InMobiTest, AVideoThatCannotBeShownReportsFalseZeroThroughTheLatestCallback) {
    service->StartService();
    run(1.1);
    service->ShowInterstitial();  // the screen is taken
    run(kFrame);
    std::vector<std::pair<bool, int>> earlier;
    service->ShowRewardBasedVideo(
        [&](bool completed, int amount) { earlier.emplace_back(completed, amount); });
    // A later request replaces the callback before the display failure is reported.
    service->rewardAdCallback = recorder();
    // The display failure arrives in this frame, not within the show call. The service uses the
    // callback it holds at that moment, so the one set in between hears of it.
    run(kFrame);
    EXPECT_TRUE(earlier.empty());
    EXPECT_EQ(reports, (std::vector<std::pair<bool, int>>{{false, 0}}));
}

TEST_F(InMobiTest, ShowingTheBannerTwiceMakesOneAndHidingItTakesItAway) {
    // Without room given on the screen the banner would load but never appear, and the check on
    // its network would fail.
    view().setBannerArea(true);
    service->ShowbannerAd();
    service->ShowbannerAd();
    EXPECT_EQ(fallback().created(AdKind::Banner), 1);
    run(1.1);
    EXPECT_EQ(view().bannerNetwork(), FALLBACK);
    // Hiding drops the ad object itself and not just its picture.
    service->HideBannerAd();
    EXPECT_EQ(service->bannerAd, nullptr);
    EXPECT_FALSE(view().bannerShowing());
}

// --- The house ads on the screen -----------------------------------------------------------

TEST_F(AdsTest, AnInterstitialClosesByItsButtonByTheBackKeyOrByItselfEachOnce) {
    for (const std::string how : {"button", "back", "time"}) {
        SCOPED_TRACE(how);
        Ad& ad = *first().create(AdKind::Interstitial, "unit", BannerPosition::Bottom).release();
        // Takes ownership back after the release above, so the ad is deleted at the end of each
        // round and the next way of closing starts with a new one.
        std::unique_ptr<Ad> owned(&ad);
        int closed = 0;
        ad.onClosed.add([&] { ++closed; });
        ad.load();
        run(1.1);
        ASSERT_TRUE(ad.isLoaded());
        ad.show();
        run(kFrame);
        ASSERT_TRUE(view().fullScreenShowing());
        // Showing uses the load up: the ad counts as not loaded while it is still on the screen.
        EXPECT_FALSE(ad.isLoaded());
        if (how == "button") {
            ASSERT_TRUE(tap(HouseAdView::CLOSE));
        } else if (how == "back") {
            pressBack();
        } else {
            // Stops about half a second before the ad's time is up to see that it does not close
            // early; the next 0.6 s goes past the end.
            run(settings().interstitialSeconds - 0.5);
            EXPECT_TRUE(view().fullScreenShowing());
            run(0.6);
        }
        EXPECT_FALSE(view().fullScreenShowing());
        // Gives an ad closed by hand time to reach its automatic close as well, which would make
        // the count 2.
        run(10.0);
        EXPECT_EQ(closed, 1);
    }
}

TEST_F(AdsTest, AFullScreenAdTakesTheBackKeyFromTheScreensBelow) {
    // Stands for a screen below the ad: an ordinary component that looks for the back key in each
    // frame.
    struct BackReader : Component {
        using Component::Component;
        int presses = 0;
        void update(float /*dt*/) override {
            if (app().input().wasPressed(Key::Back)) {
                ++presses;
            }
        }
    };
    BackReader& reader = app->sceneRoot().createChild("Reader").addComponent<BackReader>();
    std::unique_ptr<Ad> ad = first().create(AdKind::Interstitial, "unit", BannerPosition::Bottom);
    ad->load();
    run(1.1);
    ad->show();
    run(kFrame);
    pressBack();
    EXPECT_EQ(reader.presses, 0);
    EXPECT_FALSE(view().fullScreenShowing());
    // The first press closed the ad and was kept from the reader. This one has no ad to close and
    // reaches it, which also proves that the reader works and the earlier 0 was no accident.
    pressBack();
    EXPECT_EQ(reader.presses, 1);
}

TEST_F(AdsTest, OneFullScreenAdAtATimeASecondShowFails) {
    std::unique_ptr<Ad> one = first().create(AdKind::Interstitial, "unit", BannerPosition::Bottom);
    std::unique_ptr<Ad> two =
        fallback().create(AdKind::Interstitial, "unit", BannerPosition::Bottom);
    std::string failure;
    two->onShowFailed.add([&](const std::string& why) { failure = why; });
    one->load();
    two->load();
    run(1.1);
    // Both ads are loaded and asked to show before a frame runs, so the order of these two calls
    // decides which one gets the screen.
    one->show();
    two->show();
    run(kFrame);
    EXPECT_EQ(view().fullScreenNetwork(), FIRST);
    EXPECT_FALSE(failure.empty());
    // The refused ad keeps its load and was not used up by the failed attempt.
    EXPECT_TRUE(two->isLoaded());
}

TEST_F(AdsTest, AnAdDestroyedOnTheScreenHearsNothingMore) {
    std::unique_ptr<Ad> ad = first().create(AdKind::Interstitial, "unit", BannerPosition::Bottom);
    int closed = 0;
    ad->onClosed.add([&] { ++closed; });
    ad->load();
    run(1.1);
    ad->show();
    run(kFrame);
    // Destroys the ad while its picture is up. The view keeps the picture and its close button
    // working, but must no longer call the ad or its listener.
    ad.reset();
    ASSERT_TRUE(tap(HouseAdView::CLOSE));
    EXPECT_FALSE(view().fullScreenShowing());
    EXPECT_EQ(closed, 0);
}

TEST_F(AdsTest, AFillRateFillsAboutThatShareOfRequests) {
    settings().firstFill = 0.3;
    int loaded = 0;
    constexpr int kRequests = 400;
    for (int i = 0; i < kRequests; ++i) {
        std::unique_ptr<Ad> ad =
            first().create(AdKind::Interstitial, "unit", BannerPosition::Bottom);
        ad->load();
        app->advance(1.05, 0.35);
        loaded += ad->isLoaded() ? 1 : 0;
    }
    // At 0.3, about 120 of the 400 requests should fill. The limits are 80 and 160, more than four
    // standard deviations (about 9 each) away, so chance alone hardly ever crosses them.
    EXPECT_GT(loaded, kRequests * 2 / 10);
    EXPECT_LT(loaded, kRequests * 4 / 10);
}

}  // namespace
}  // namespace kaz
