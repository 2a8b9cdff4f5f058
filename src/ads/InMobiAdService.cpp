#include "ads/InMobiAdService.h"

#include <string>
#include <utility>

#include "platform/App.h"

namespace kaz {

InMobiAdService::InMobiAdService(App& app) : mApp(app) {}

InMobiAdService::~InMobiAdService() = default;

AdNetwork* InMobiAdService::network() const {
    return AdNetworks::of(mApp).fallback.get();
}

// In test mode the configured text is ignored, even when it is empty. Otherwise an empty one comes
// back as it is, and the request methods take that as a kind switched off.
std::string InMobiAdService::placement(const std::string& configured, const char* test) const {
    return testMode ? std::string(test) : configured;
}

void InMobiAdService::StartService() {
    initializeInMobiAds();
    RequestInterstitial();
    RequestRewardBasedVideo();
}

void InMobiAdService::initializeInMobiAds() {
    std::string account = accountID;
    if (testMode) {
        account = TESTAPPID;
        accountID = account;
    }
    if (AdNetwork* sdk = network()) {
        // The phone SDK also takes a log level ("Debug") and the user's age (25) here; the
        // house network has neither.
        sdk->initialize(account);
    }
}

void InMobiAdService::RequestInterstitial() {
    mApp.log("InMobiAdService RequestInterstitial");
    const std::string id = placement(androidInterstitialID, TEST_INTERSTITIAL_ID);
    AdNetwork* sdk = network();
    if (id.empty() || sdk == nullptr) {
        return;
    }
    interstitialAd = sdk->create(AdKind::Interstitial, id, bannerPosition);
    Ad& ad = *interstitialAd;
    ad.onLoaded.add([this] { mApp.log("InMobiAdService HandleOnInterstitalAdLoadSucceeded"); });
    ad.onFailedToLoad.add([this](const std::string& error) {
        mApp.log("InMobiAdService HandleOnInterstitalAdLoadFailed ", error);
    });
    ad.load();
}

void InMobiAdService::RequestRewardBasedVideo() {
    mApp.log("InMobiAdService RequestRewardBasedVideo");
    const std::string id = placement(androidRewardID, TEST_REWARD_ID);
    AdNetwork* sdk = network();
    if (id.empty() || sdk == nullptr) {
        return;
    }
    rewardedVideoAd = sdk->create(AdKind::Rewarded, id, bannerPosition);
    Ad& ad = *rewardedVideoAd;
    ad.onLoaded.add([this] { mApp.log("InMobiAdService HandleOnRewardAdLoadSucceeded"); });
    ad.onFailedToLoad.add([this](const std::string& error) {
        mApp.log("InMobiAdService HandleOnRewardAdLoadFailed", error);
    });
    ad.onShowFailed.add([this](const std::string& /*error*/) {
        if (rewardAdCallback) {
            // Called through a copy because the callback may call ShowRewardBasedVideo, which
            // assigns rewardAdCallback and would destroy the function while it runs.
            RewardAdCallback callback = rewardAdCallback;
            callback(false, 0);
        }
    });
    ad.onRewarded.add([this](double /*amount*/) {
        if (rewardAdCallback) {
            RewardAdCallback callback = rewardAdCallback;
            // The amount passed on is REWARD_AMOUNT, not what the network reports.
            callback(true, REWARD_AMOUNT);
        }
    });
    ad.load();
}

void InMobiAdService::RequestBanner() {
    mApp.log("InMobiAdService RequestBanner");
    const std::string id = placement(androidBannerID, TEST_BANNER_ID);
    AdNetwork* sdk = network();
    if (id.empty() || sdk == nullptr) {
        return;
    }
    // The phone's banner is 320 x 50 at `bannerPosition`; the house banner keeps the place.
    bannerAd = sdk->create(AdKind::Banner, id, bannerPosition);
    Ad& ad = *bannerAd;
    ad.onLoaded.add([this] { mApp.log("InMobiAdService HandleOnBannerAdLoadSucceeded"); });
    ad.onFailedToLoad.add([this](const std::string& error) {
        mApp.log("InMobiAdService HandleOnBannerAdLoadFailed ", error);
    });
    ad.load();
}

void InMobiAdService::ShowInterstitial() {
    if (IsInterstitialAdReady()) {
        shownInterstitialAd = std::move(interstitialAd);
        shownInterstitialAd->show();
        RequestInterstitial();
        return;
    }
    mApp.log("InMobiAdService Interstitial is not ready yet");
    RequestInterstitial();
}

void InMobiAdService::ShowRewardBasedVideo(RewardAdCallback callback) {
    rewardAdCallback = std::move(callback);
    if (IsRewadAdReady()) {
        shownRewardedVideoAd = std::move(rewardedVideoAd);
        shownRewardedVideoAd->show();
        RequestRewardBasedVideo();
        return;
    }
    mApp.log("InMobiAdService Rewarded video ad is not ready yet");
    RequestRewardBasedVideo();
    if (rewardAdCallback) {
        RewardAdCallback report = rewardAdCallback;
        report(false, 0);
    }
}

void InMobiAdService::ShowRewardBasedVideo() {
    ShowRewardBasedVideo(RewardAdCallback{});
}

void InMobiAdService::ShowbannerAd() {
    // bannerAd is set as soon as a request is made, so calls during the load add no second banner.
    // HideBannerAd empties it, and the next call asks again.
    if (!bannerAd) {
        RequestBanner();
    }
}

void InMobiAdService::HideBannerAd() {
    if (bannerAd) {
        bannerAd->destroy();
        bannerAd.reset();
    }
}

bool InMobiAdService::IsInterstitialAdReady() const {
    return interstitialAd && interstitialAd->isLoaded();
}

// False also while a video loads, runs or has been used, so the next ShowRewardBasedVideo replaces
// a used one.
bool InMobiAdService::IsRewadAdReady() const {
    return rewardedVideoAd && rewardedVideoAd->isLoaded();
}

}  // namespace kaz
