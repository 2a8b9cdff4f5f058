// The app's one ad scheduler, the long-lived object "AdHelper". Five seconds after it
// starts it loads a banner and an interstitial from the first network ("AdMob"), and it
// starts the fallback service (`InMobiAdService`) at once. It shows an interstitial when
// the table asks (after a round, on quitting), and offers a rewarded video. Whenever the
// first network has no ad, the fallback takes over: a banner that fails to load is
// replaced by the fallback's banner, an interstitial asked for while none is loaded comes
// from the fallback, and a rewarded video that fails to load is shown (or fetched) by the
// fallback.
//
// The stored preference `adsEnabled` silences it: while it is false the scheduler requests
// and shows nothing, and the banner area stays empty.
//
// Build one with `AdHelper::addTo(parent)` (a copy brought by a later scene removes
// itself); find it by `AdHelper::instance(app)` or through the object "AdHelper".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ads/AdNetwork.h"
#include "ads/InMobiAdService.h"
#include "platform/Component.h"
#include "platform/Event.h"

namespace kaz {

class App;

class AdHelper : public Component {
public:
    static constexpr const char* OBJECT_NAME = "AdHelper";
    static constexpr double FIRST_REQUEST_DELAY = 5.0;
    // The first network's rewarded video has no unit of its own.
    static constexpr const char* ADMOB_ANDROID_REWARD_ID = "";

    using RewardAdCallback = InMobiAdService::RewardAdCallback;

    explicit AdHelper(Node& node);
    ~AdHelper() override;

    static AdHelper& addTo(Node& parent);
    [[nodiscard]] static AdHelper* instance(App& app);

    // Class-level events, one of each per app.
    [[nodiscard]] static Event<>& onRewardChips(App& app);
    [[nodiscard]] static Event<>& onRewardAdsReady(App& app);
    [[nodiscard]] static Event<>& onInterstialAdClosed(App& app);

    // A screen with room for a banner opens the banner area while it shows (the title);
    // nothing shows there while ads are off.
    static void setBannerArea(App& app, bool open);
    [[nodiscard]] static bool adsOn(App& app);

    // Settings, taken from the app's ad settings when the scheduler is made.
    std::string ADMOB_ANDROID_BANNER_ID;
    std::string ADMOB_ANDROID_INTER_ID;

    std::unique_ptr<Ad> bannerView;
    std::unique_ptr<Ad> interstitial;
    Ad* rewardAds = nullptr;  // the first network's shared rewarded video
    bool mIsCallbackSent = false;
    std::unique_ptr<InMobiAdService> mInMobiAdService;

    // NOLINTNEXTLINE(readability-identifier-naming): the scheduler's own name
    void RequestBanner();
    // NOLINTNEXTLINE(readability-identifier-naming): the scheduler's own name
    void RequestInterstitial();
    // From the first network when one is loaded, else from the fallback.
    // NOLINTNEXTLINE(readability-identifier-naming): the scheduler's own name
    void ShowInterstitial();
    // NOLINTNEXTLINE(readability-identifier-naming): the scheduler's own name
    void RequestRewardVideoAds();
    // NOLINTNEXTLINE(readability-identifier-naming): the scheduler's own name
    void ShowRewardAds();
    // The rewarded-video control: shows the video when it is loaded, else asks for one and
    // shows it as soon as it is ready.
    void watchRewardedVideo();
    // The control's screen goes (a table is loading): a video still on its way is not
    // shown when it comes, so that it never covers a game.
    void stopWaitingForVideo();

    [[nodiscard]] bool isDuplicate() const { return mIsDuplicate; }

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    // NOLINTNEXTLINE(readability-identifier-naming): the scheduler's own name
    void HandleInterstitialClosed();
    void payReward();
    [[nodiscard]] AdNetwork* network() const;

    bool mIsDuplicate = false;
    bool mShowWhenReady = false;
    bool mVideoWithdrawn = false;  // asked for by the control, then given up
    std::vector<Subscription> mRewardHandlers;
};

}  // namespace kaz
