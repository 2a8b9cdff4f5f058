/*
 * Schedules ads for the whole app: awake copies the settings and builds the fallback service,
 * start queues the first requests, and the networks' events drive the rest. A banner or rewarded
 * video that fails to load, or an interstitial not loaded when wanted, hands the job to
 * mInMobiAdService. For videos, flags link a request to its answer, which comes in a later frame.
 * The live instance and the class-level events sit in per-app state, so a listener can subscribe
 * without a scheduler. The request and show methods return early for a duplicate or while ads are
 * off.
 */
#include "ads/AdHelper.h"

#include <string>
#include <utility>

#include "ads/AdSettings.h"
#include "ads/HouseAdNetwork.h"
#include "data/PreferenceManager.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/ads/HouseAdView.h"

namespace kaz {

namespace {

// The class-level state of the scheduler: its single live instance and its events.
struct AdHelperState {
    AdHelper* myInstance = nullptr;
    bool bannerArea = false;
    Event<> onRewardChips;
    Event<> onRewardAdsReady;
    Event<> onInterstialAdClosed;
};

AdHelperState& state(App& app) {
    return app.global<AdHelperState>();
}

}  // namespace

AdHelper::AdHelper(Node& node) : Component(node) {}

AdHelper::~AdHelper() = default;

AdHelper& AdHelper::addTo(Node& parent) {
    Node& node = parent.createChild(OBJECT_NAME);
    AdHelper& added = node.addComponent<AdHelper>();
    // The new component may have been refused as a duplicate, so the caller gets the registered
    // instance, which can be an older one, and the new component only when none is registered.
    AdHelper* live = instance(parent.app());
    return live != nullptr ? *live : added;
}

AdHelper* AdHelper::instance(App& app) {
    return state(app).myInstance;
}

Event<>& AdHelper::onRewardChips(App& app) {
    return state(app).onRewardChips;
}

Event<>& AdHelper::onRewardAdsReady(App& app) {
    return state(app).onRewardAdsReady;
}

Event<>& AdHelper::onInterstialAdClosed(App& app) {
    return state(app).onInterstialAdClosed;
}

bool AdHelper::adsOn(App& app) {
    return PreferenceManager::adsEnabled(app);
}

void AdHelper::setBannerArea(App& app, bool open) {
    state(app).bannerArea = open;
    const bool shown = open && adsOn(app);
    // The lookup comes first so that closing the area, or opening it with ads off, does not ask
    // for a view merely to tell it to show nothing.
    if (HouseAdView* view = HouseAdView::find(app)) {
        view->setBannerArea(shown);
    } else if (shown) {
        HouseAdView::of(app).setBannerArea(true);
    }
}

AdNetwork* AdHelper::network() const {
    return AdNetworks::of(app()).first.get();
}

void AdHelper::awake() {
    if (!keepAsSingleInstance(state(app()).myInstance)) {
        mIsDuplicate = true;
        return;
    }
    App& app = this->app();
    HouseAdNetwork::installIfNone(app);
    const AdSettings& settings = AdSettings::of(app);
    // The settings are copied once, here, so a later change to AdSettings reaches neither these
    // identifiers nor the service's.
    ADMOB_ANDROID_BANNER_ID = settings.firstBannerId;
    ADMOB_ANDROID_INTER_ID = settings.firstInterstitialId;
    mInMobiAdService = std::make_unique<InMobiAdService>(app);
    InMobiAdService& inMobi = *mInMobiAdService;
    inMobi.accountID = settings.fallbackAccountId;
    inMobi.testMode = settings.testMode;
    inMobi.bannerPosition = BannerPosition::Bottom;
    inMobi.androidBannerID = settings.fallbackBannerId;
    inMobi.androidInterstitialID = settings.fallbackInterstitialId;
    inMobi.androidRewardID = settings.fallbackRewardId;
}

void AdHelper::start() {
    if (mIsDuplicate) {
        return;
    }
    if (!adsOn(app())) {
        app().log("ads are off");
        return;
    }
    invoke("RequestBanner", FIRST_REQUEST_DELAY, [this] { RequestBanner(); });
    invoke("RequestInterstitial", FIRST_REQUEST_DELAY, [this] { RequestInterstitial(); });
    mInMobiAdService->StartService();
}

void AdHelper::onDestroy() {
    AdHelperState& shared = state(app());
    // A duplicate is destroyed too, and must leave the live instance's registration alone.
    if (shared.myInstance == this) {
        shared.myInstance = nullptr;
        // The handlers capture this, while the shared video belongs to the network and can outlive
        // the scheduler, so they have to go here.
        mRewardHandlers.clear();
        // The ads go with the scheduler; the banner leaves the screen.
        bannerView.reset();
        interstitial.reset();
        mInMobiAdService.reset();
    }
}

void AdHelper::RequestBanner() {
    if (mIsDuplicate || !adsOn(app())) {
        return;
    }
    app().log(ADMOB_ANDROID_BANNER_ID);
    AdNetwork* sdk = network();
    if (sdk == nullptr) {
        return;
    }
    // The assignment destroys any earlier banner before the new one starts to load, so the old
    // one's removal cannot take the new one off the screen.
    bannerView = sdk->create(AdKind::Banner, ADMOB_ANDROID_BANNER_ID, BannerPosition::Bottom);
    bannerView->onFailedToLoad.add([this](const std::string& /*message*/) {
        if (mInMobiAdService) {
            mInMobiAdService->ShowbannerAd();
        }
    });
    bannerView->load();
}

void AdHelper::RequestInterstitial() {
    if (mIsDuplicate || !adsOn(app())) {
        return;
    }
    AdNetwork* sdk = network();
    if (sdk == nullptr) {
        return;
    }
    interstitial =
        sdk->create(AdKind::Interstitial, ADMOB_ANDROID_INTER_ID, BannerPosition::Bottom);
    Ad& ad = *interstitial;
    ad.onLoaded.add([this] { app().log("HandleInterstitialLoaded event received."); });
    ad.onFailedToLoad.add([this](const std::string& message) {
        app().log("HandleInterstitialFailedToLoad event received with message: ", message);
    });
    // The handler replaces the ad that raises it; the ad touches nothing after raising.
    ad.onClosed.add([this] { HandleInterstitialClosed(); });
    ad.load();
}

void AdHelper::HandleInterstitialClosed() {
    app().log("HandleInterstitialClosed event received");
    // The next ad is requested first, so listeners run with the reload already under way. If ads
    // were switched off meanwhile, the request returns early but the event is still raised.
    RequestInterstitial();
    state(app()).onInterstialAdClosed.raise();
}

void AdHelper::ShowInterstitial() {
    if (mIsDuplicate) {
        return;
    }
    if (!adsOn(app())) {
        app().log("ads are off: no interstitial");
        return;
    }
    if (interstitial && interstitial->isLoaded()) {
        interstitial->show();
        return;
    }
    app().log("Interstitial is not ready yet.");
    if (mInMobiAdService) {
        mInMobiAdService->ShowInterstitial();
    }
}

void AdHelper::RequestRewardVideoAds() {
    if (mIsDuplicate || !adsOn(app())) {
        return;
    }
    AdNetwork* sdk = network();
    rewardAds = sdk != nullptr ? sdk->sharedRewardedVideo() : nullptr;
    if (rewardAds == nullptr) {
        return;
    }
    // The shared object keeps its handlers: a second request replaces them rather than
    // adding a second set.
    mRewardHandlers.clear();
    Ad& ad = *rewardAds;
    mRewardHandlers.push_back(ad.onClosed.subscribe([this] {
        app().log("reward ad closed");
        rewardAds->setUnitId(ADMOB_ANDROID_REWARD_ID);
        rewardAds->load();
    }));
    mRewardHandlers.push_back(ad.onLoaded.subscribe([this] {
        app().log("reward ad loaded");
        mVideoWithdrawn = false;
        // Listeners run before mShowWhenReady is tested, so one that calls stopWaitingForVideo
        // still prevents the showing.
        state(app()).onRewardAdsReady.raise();
        if (mShowWhenReady) {
            // Cleared before the showing, so that the reload after this video closes does not
            // start another by itself.
            mShowWhenReady = false;
            ShowRewardAds();
        }
    }));
    mRewardHandlers.push_back(ad.onRewarded.subscribe([this](double amount) {
        app().log("on rewarded: ", amount);
        payReward();
    }));
    mRewardHandlers.push_back(ad.onFailedToLoad.subscribe([this](const std::string& /*message*/) {
        if (!mInMobiAdService) {
            return;
        }
        mShowWhenReady = false;
        if (mVideoWithdrawn) {
            // Nobody waits for a video any more: keep the fallback's ready, show nothing.
            mVideoWithdrawn = false;
            if (!mInMobiAdService->IsRewadAdReady()) {
                mInMobiAdService->RequestRewardBasedVideo();
            }
            return;
        }
        // The fallback's video pays out as the first network's does: a new showing may
        // pay once.
        if (mInMobiAdService->IsRewadAdReady()) {
            mIsCallbackSent = false;
        }
        mInMobiAdService->ShowRewardBasedVideo([this](bool completed, int /*amount*/) {
            if (completed) {
                payReward();
            }
        });
    }));
    ad.setUnitId(ADMOB_ANDROID_REWARD_ID);
    ad.load();
}

// Pays at most once per showing: ShowRewardAds clears mIsCallbackSent, the first reward sets it
// and raises onRewardChips, and a second reward for the same video stops at the test. The event
// carries no amount: a reported 1000.0 goes to the log and no further.
void AdHelper::payReward() {
    if (mIsCallbackSent) {
        return;
    }
    mIsCallbackSent = true;
    state(app()).onRewardChips.raise();
}

void AdHelper::ShowRewardAds() {
    if (mIsDuplicate || !adsOn(app()) || rewardAds == nullptr) {
        return;
    }
    mIsCallbackSent = false;
    rewardAds->show();
}

void AdHelper::watchRewardedVideo() {
    if (mIsDuplicate || !adsOn(app())) {
        return;
    }
    if (rewardAds != nullptr && rewardAds->isLoaded()) {
        ShowRewardAds();
        return;
    }
    // Both flags are set before the request because the load handlers read them when the answer
    // comes. Were mVideoWithdrawn left over from an earlier wait, a failed load would fetch the
    // fallback's video without showing it.
    mShowWhenReady = true;
    mVideoWithdrawn = false;
    RequestRewardVideoAds();
}

// Turns a pending wish into a withdrawn one. If the load then succeeds, the video stays loaded for
// the next watchRewardedVideo; if it fails, the fallback gets one ready without showing it. With
// no wish pending, nothing changes.
void AdHelper::stopWaitingForVideo() {
    if (mShowWhenReady) {
        mShowWhenReady = false;
        mVideoWithdrawn = true;
    }
}

}  // namespace kaz
