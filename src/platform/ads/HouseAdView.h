// Where the house ads are drawn: the game's own advertising, shown by the desktop networks
// that stand in for the phone's ad SDKs. One view per app, on the long-lived object
// "HouseAds" (drawn over every scene, and first to take the pointer), made on first use.
//
// Full-screen ads, one at a time:
// - an interstitial fills the window with one of the game's own promotions; its close
//   button, its "continue" button or the back key closes it, and it closes by itself after
//   the time it is given, counting down in its corner;
// - a rewarded video plays for the time it is given with a ring counting down; when the
//   ring runs out it pays out (its callback) and offers to close; closing it before then
//   (its close button or the back key) pays nothing.
// Banners: each network's latest banner; the one loaded last shows, at the bottom (or the
// top) of the window, but only while a screen that has room for it says so
// (`setBannerArea`): the title does, the table never.
//
// Everything here runs on the app's clock: a test advances it and sees the ad count down.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/App.h"
#include "platform/Component.h"

namespace kaz {

class Text;
class Image;

class HouseAdView : public Component {
public:
    static constexpr const char* OBJECT_NAME = "HouseAds";
    static constexpr const char* INTERSTITIAL = "AdInterstitial";
    static constexpr const char* CLOSE = "AdCloseBtn";
    static constexpr const char* CONTINUE = "AdContinueBtn";
    static constexpr const char* COUNTDOWN = "AdCountdown";
    static constexpr const char* HEADLINE = "AdHeadline";
    static constexpr const char* REWARDED = "AdRewarded";
    static constexpr const char* REWARD_CLOSE = "AdRewardCloseBtn";
    static constexpr const char* REWARD_RING = "AdRewardRing";
    static constexpr const char* REWARD_SECONDS = "AdRewardSeconds";
    static constexpr const char* REWARD_DONE = "AdRewardDone";
    static constexpr const char* BANNER = "AdBanner";
    // The promotions the house ads take turns with.
    static constexpr int CREATIVES = 3;

    explicit HouseAdView(Node& node);
    ~HouseAdView() override;

    // The app's view, made under the long-lived objects when first asked for.
    [[nodiscard]] static HouseAdView& of(App& app);
    // The app's view if it has one (never makes one: safe while the app closes).
    [[nodiscard]] static HouseAdView* find(App& app);

    // Full-screen ads. A show is refused (false) while another full-screen ad is up.
    [[nodiscard]] bool fullScreenShowing() const;
    // Whose full-screen ad is up (empty: none), and whether it is a video.
    [[nodiscard]] const std::string& fullScreenNetwork() const { return mFullNetwork; }
    [[nodiscard]] bool fullScreenIsVideo() const { return mFull != nullptr && mIsVideo; }
    bool showInterstitial(const std::string& network, int creative, double closeAfter,
                          std::function<void()> onClosed);
    bool showRewarded(const std::string& network, double seconds, int amount,
                      std::function<void()> onRewarded, std::function<void()> onClosed);
    // Closes the full-screen ad as its close button does.
    void closeFullScreen();

    // Banners, one per network: shown once loaded, taken away when the network destroys it.
    void showBanner(const std::string& network, int creative, bool atTop);
    void removeBanner(const std::string& network);
    // A screen with room for a banner opens the area while it shows and closes it after.
    void setBannerArea(bool open);
    [[nodiscard]] bool bannerArea() const { return mBannerArea; }
    // A banner is on the screen now; whose.
    [[nodiscard]] bool bannerShowing() const;
    [[nodiscard]] std::string bannerNetwork() const;

protected:
    void update(float dt) override;
    void onDestroy() override;

private:
    struct Banner {
        std::string network;
        int creative = 0;
        bool atTop = false;
    };

    void onFrameInput();
    void buildInterstitial(const std::string& network, int creative);
    void buildRewarded(const std::string& network, int amount);
    void finishReward();
    void refreshBanner();
    void closeNow();

    Node* mFull = nullptr;  // the full-screen ad on the screen, if any
    std::string mFullNetwork;
    Node* mBannerNode = nullptr;
    Text* mCountdown = nullptr;
    Text* mRewardSeconds = nullptr;
    Image* mRewardRing = nullptr;
    Node* mRays = nullptr;
    std::function<void()> mOnClosed;
    std::function<void()> mOnRewarded;
    double mShownAt = 0.0;
    double mRunFor = 0.0;  // until the interstitial closes, or the video pays
    bool mIsVideo = false;
    bool mRewardPaid = false;
    std::vector<Banner> mBanners;  // in loading order; the last one shows
    bool mBannerArea = false;
    App::HookId mInputHook = 0;
};

}  // namespace kaz
