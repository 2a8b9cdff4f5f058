/*
 * Imitates an ad SDK: a timer, the ad's unit and the fill setting decide the answer to a request,
 * and HouseAdView draws the ad. HouseAd tracks one ad from load through finishLoad to Loaded, then
 * through show and the view's callbacks to Used; a banner goes on the screen in finishLoad. Each
 * ad refers to its HouseAdNetwork for the name, random draws and counters, so the network must
 * outlive its ads. Load results are raised from a delayed call, not inside load.
 */
#include "ads/HouseAdNetwork.h"

#include <functional>
#include <string>
#include <utility>

#include "platform/App.h"
#include "platform/Owner.h"
#include "platform/ads/HouseAdView.h"

namespace kaz {

namespace {

const char* kindName(AdKind kind) {
    switch (kind) {
        case AdKind::Banner:
            return "banner";
        case AdKind::Interstitial:
            return "interstitial";
        case AdKind::Rewarded:
            return "rewarded video";
    }
    return "ad";
}

}  // namespace

// One house ad. Its events come from delayed calls of its own (a later frame, as an SDK's
// callbacks do) and from the view; the view's callbacks hold only a weak mark of the ad,
// so an ad that goes while it is on the screen hears nothing more.
class HouseAdNetwork::HouseAd final : public Ad, public Owner {
public:
    HouseAd(HouseAdNetwork& network, AdKind kind, std::string unitId, BannerPosition position)
        : Owner(network.mApp),
          mNetwork(network),
          mKind(kind),
          mUnitId(std::move(unitId)),
          mPosition(position) {}

    ~HouseAd() override { takeBannerAway(); }

    [[nodiscard]] AdKind kind() const override { return mKind; }
    [[nodiscard]] const std::string& unitId() const override { return mUnitId; }
    void setUnitId(std::string unitId) override { mUnitId = std::move(unitId); }

    void load() override {
        if (mState == State::Showing || mState == State::Destroyed) {
            return;
        }
        // Must come before the state changes, because takeBannerAway acts only on a Loaded banner.
        takeBannerAway();
        mState = State::Loading;
        ++mNetwork.mLoads[index(mKind)];
        // Leaves one answer, that of the newest request: with a load time of 1 second, calls at 0
        // and 0.5 seconds give a single result at about 1.5, though mLoads counts both.
        cancelInvoke("loadResult");
        const double wait = AdSettings::of(app()).*mNetwork.mLoadSeconds;
        invoke("loadResult", wait, [this] { finishLoad(); });
    }

    [[nodiscard]] bool isLoaded() const override { return mState == State::Loaded; }

    void show() override {
        if (mKind == AdKind::Banner || mState == State::Destroyed) {
            return;  // a banner shows itself once loaded
        }
        if (mState != State::Loaded) {
            later("showFailed", [this] { onShowFailed.raise("Ad is not ready"); });
            return;
        }
        HouseAdView& view = HouseAdView::of(app());
        const AdSettings& settings = AdSettings::of(app());
        std::weak_ptr<bool> alive = mAlive;
        const std::function<void()> closed = [this, alive] {
            if (!alive.expired()) {
                onViewClosed();
            }
        };
        bool showing = false;
        if (mKind == AdKind::Interstitial) {
            showing = view.showInterstitial(mNetwork.mName, mNetwork.nextCreative(),
                                            settings.interstitialSeconds, closed);
        } else {
            // The view gets a whole number while the event keeps the fraction: 2.9 is passed as 2
            // and raised as 2.9.
            const double amount = settings.rewardAmount;
            showing = view.showRewarded(
                mNetwork.mName, settings.rewardedSeconds, static_cast<int>(amount),
                [this, alive, amount] {
                    if (!alive.expired()) {
                        app().log(mNetwork.mName, " house: reward of ", amount);
                        onRewarded.raise(amount);
                    }
                },
                closed);
        }
        // A refusal leaves the ad Loaded, so show can be tried again later. It is not counted in
        // mShown, but an interstitial has already used up a creative number.
        if (!showing) {
            later("showFailed", [this] { onShowFailed.raise("Another ad is showing"); });
            return;
        }
        mState = State::Showing;
        ++mNetwork.mShown[index(mKind)];
        app().log(mNetwork.mName, " house: ", kindName(mKind), " shown");
        later("shown", [this] { onShown.raise(); });
    }

    void destroy() override {
        // The banner goes first, while the state is still Loaded. Cancelling the calls then drops
        // any pending result, and Destroyed makes later load and show calls return at once.
        takeBannerAway();
        cancelAllInvokes();
        mState = State::Destroyed;
        mAlive = std::make_shared<bool>(true);  // the view's callbacks now reach nothing
    }

private:
    // Idle is a new ad or a failed load, and Used is one that has closed; both can be loaded
    // again. Destroyed is final.
    enum class State : std::uint8_t { Idle, Loading, Loaded, Showing, Used, Destroyed };

    void later(std::string name, std::function<void()> fn) {
        invoke(std::move(name), 0.0, std::move(fn));
    }

    void finishLoad() {
        const std::string& network = mNetwork.mName;
        // Tested before fills, so a missing unit uses no random draw. In each branch the state is
        // set before the event, since a handler may query or reload the ad.
        if (mUnitId.empty()) {
            mState = State::Idle;
            app().log(network, " house: ", kindName(mKind), " not loaded: no ad unit");
            onFailedToLoad.raise("Ad unit is not configured");
            return;
        }
        if (!mNetwork.fills()) {
            mState = State::Idle;
            app().log(network, " house: ", kindName(mKind), " not loaded: no fill");
            onFailedToLoad.raise("No fill");
            return;
        }
        mState = State::Loaded;
        app().log(network, " house: ", kindName(mKind), " loaded for ", mUnitId);
        if (mKind == AdKind::Banner) {
            HouseAdView::of(app()).showBanner(network, mNetwork.nextCreative(),
                                              mPosition == BannerPosition::Top);
            ++mNetwork.mShown[index(mKind)];
        }
        onLoaded.raise();
    }

    void takeBannerAway() {
        if (mKind != AdKind::Banner || mState != State::Loaded) {
            return;
        }
        // The view is told the network's name and not which ad, so an old banner has to go before
        // a newer one of the same network loads. Looking the view up with find keeps clean-up from
        // asking for one when there is none.
        if (HouseAdView* view = HouseAdView::find(app())) {
            view->removeBanner(mNetwork.mName);
        }
    }

    void onViewClosed() {
        // Set before the event because the scheduler's close handler calls load, which returns
        // early for an ad still Showing.
        mState = State::Used;
        onClosed.raise();
    }

    HouseAdNetwork& mNetwork;
    AdKind mKind;
    std::string mUnitId;
    BannerPosition mPosition;
    State mState = State::Idle;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

// The seed comes from mName, since the parameter has been moved from by then; this works because
// mName is declared before mDraws. The | 1U makes the seed odd and so never zero.
HouseAdNetwork::HouseAdNetwork(App& app, std::string name, double AdSettings::*fill,
                               double AdSettings::*loadSeconds)
    : mApp(app),
      mName(std::move(name)),
      mFill(fill),
      mLoadSeconds(loadSeconds),
      mDraws(static_cast<std::minstd_rand::result_type>(std::hash<std::string>{}(mName) | 1U)) {}

HouseAdNetwork::~HouseAdNetwork() = default;

void HouseAdNetwork::initialize(const std::string& accountId) {
    mAccountId = accountId;
    mInitialized = true;
    mApp.log(mName, " house: started for account ", accountId.empty() ? "(none)" : accountId);
}

std::unique_ptr<Ad> HouseAdNetwork::create(AdKind kind, std::string unitId,
                                           BannerPosition position) {
    ++mCreated[index(kind)];
    return std::make_unique<HouseAd>(*this, kind, std::move(unitId), position);
}

Ad* HouseAdNetwork::sharedRewardedVideo() {
    // Made on first use and left out of mCreated, though its loads and showings are counted. The
    // network keeps ownership.
    if (!mShared) {
        mShared = std::make_unique<HouseAd>(*this, AdKind::Rewarded, std::string(),
                                            BannerPosition::Bottom);
    }
    return mShared.get();
}

bool HouseAdNetwork::fills() {
    const double fill = AdSettings::of(mApp).*mFill;
    if (fill >= 1.0) {
        return true;
    }
    if (fill <= 0.0) {
        return false;
    }
    // The draw lies in [0, 1): with a fill of 0.25, a draw of 0.1 is filled and one of 0.6 is not.
    // Fills of 1 and 0 are settled above without using a draw.
    return std::uniform_real_distribution<double>(0.0, 1.0)(mDraws) < fill;
}

void HouseAdNetwork::installIfNone(App& app) {
    AdNetworks& networks = AdNetworks::of(app);
    // Each slot is tested alone, so a network already put in one of them stays and the other still
    // gets a house network.
    if (!networks.first) {
        networks.first = std::make_unique<HouseAdNetwork>(
            app, AdNetworks::FIRST, &AdSettings::firstFill, &AdSettings::firstLoadSeconds);
    }
    if (!networks.fallback) {
        networks.fallback = std::make_unique<HouseAdNetwork>(
            app, AdNetworks::FALLBACK, &AdSettings::fallbackFill, &AdSettings::fallbackLoadSeconds);
    }
}

AdNetworks& AdNetworks::of(App& app) {
    return app.global<AdNetworks>();
}

AdSettings& AdSettings::of(App& app) {
    return app.global<AdSettings>();
}

}  // namespace kaz
