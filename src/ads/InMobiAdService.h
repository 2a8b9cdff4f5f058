// The fallback ad network's service for the ad scheduler (`AdHelper`): it starts the
// network, keeps an interstitial and a rewarded video requested (the next one as soon as
// one shows), shows them when asked, and puts up a banner on demand. In test mode the network's
// fixed test identifiers take the place of the configured ones.
//
// It talks to the network named "InMobi" in the app (`AdNetworks::of(app).fallback`); on
// the desktop that is a house network. Every operation runs on the game thread, and so do
// the network's events.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/AdNetwork.h"
#include "platform/Event.h"

namespace kaz {

class App;

class InMobiAdService {
public:
    // The result of a rewarded video shown for a caller: whether it ran to its reward, and
    // the reward.
    using RewardAdCallback = std::function<void(bool completed, int amount)>;

    static constexpr const char* TESTAPPID = "4028cb8b2c3a0b45012c9b8e1f6a03e2";
    static constexpr const char* TEST_BANNER_ID = "1447912324502";
    static constexpr const char* TEST_INTERSTITIAL_ID = "1446377525790";
    static constexpr const char* TEST_REWARD_ID = "1465237901291";
    static constexpr int REWARD_AMOUNT = 1000;

    explicit InMobiAdService(App& app);
    InMobiAdService(const InMobiAdService&) = delete;
    InMobiAdService& operator=(const InMobiAdService&) = delete;
    ~InMobiAdService();

    // Settings.
    std::string accountID;
    bool testMode = false;
    BannerPosition bannerPosition = BannerPosition::Bottom;
    std::string androidBannerID;
    std::string androidInterstitialID;
    std::string androidRewardID;
    std::string iosBannerID;
    std::string iosInterstitialID;
    std::string iosRewardID;

    // The ads of the last requests, each absent until its first request.
    std::unique_ptr<Ad> bannerAd;
    std::unique_ptr<Ad> interstitialAd;
    std::unique_ptr<Ad> rewardedVideoAd;
    // The ads last shown, kept until the next showing of their kind: each showing requests
    // the next ad of its kind at once, so that the next call finds one loaded.
    std::unique_ptr<Ad> shownInterstitialAd;
    std::unique_ptr<Ad> shownRewardedVideoAd;
    // The callback of the last rewarded-video show request.
    RewardAdCallback rewardAdCallback;

    // Starts the network, then requests an interstitial and a rewarded video.
    // NOLINTNEXTLINE(readability-identifier-naming): the service's own name
    void StartService();
    void initializeInMobiAds();
    // NOLINTNEXTLINE(readability-identifier-naming): the service's own name
    void RequestInterstitial();
    // NOLINTNEXTLINE(readability-identifier-naming): the service's own name
    void RequestRewardBasedVideo();
    // NOLINTNEXTLINE(readability-identifier-naming): the service's own name
    void RequestBanner();
    // Shows the interstitial when it is ready; otherwise requests one.
    // NOLINTNEXTLINE(readability-identifier-naming): the service's own name
    void ShowInterstitial();
    // Shows the rewarded video when it is ready, reporting through `callback`; otherwise
    // requests one and reports (false, 0) at once.
    // NOLINTNEXTLINE(readability-identifier-naming): the service's own name
    void ShowRewardBasedVideo(RewardAdCallback callback);
    // NOLINTNEXTLINE(readability-identifier-naming): the service's own name
    void ShowRewardBasedVideo();
    // Requests a banner unless one exists.
    // NOLINTNEXTLINE(readability-identifier-naming): the service's own name
    void ShowbannerAd();
    // NOLINTNEXTLINE(readability-identifier-naming): the service's own name
    void HideBannerAd();
    // NOLINTNEXTLINE(readability-identifier-naming): the service's own name
    [[nodiscard]] bool IsInterstitialAdReady() const;
    // NOLINTNEXTLINE(readability-identifier-naming): the service's own name
    [[nodiscard]] bool IsRewadAdReady() const;

private:
    [[nodiscard]] AdNetwork* network() const;
    // The placement of a request: the test one in test mode, else the configured one.
    [[nodiscard]] std::string placement(const std::string& configured, const char* test) const;

    App& mApp;
};

}  // namespace kaz
