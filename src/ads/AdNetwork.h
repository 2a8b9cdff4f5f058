// What the ad scheduler and the fallback service need of an ad network, and nothing more:
// ad objects of three kinds that load, report loaded or failed, show, report shown, show
// failed and closed, and (a rewarded video) report its reward. Every event reaches its
// handlers on the game thread, in a later frame than the call that caused it, as a
// network's SDK delivers them.
//
// The networks are found by name in the app: `AdNetworks::of(app)`. A game on the desktop
// has the house networks (`HouseAdNetwork`) under the two names; a test may put any network
// of its own there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Event.h"

namespace kaz {

class App;

enum class AdKind : std::uint8_t { Banner, Interstitial, Rewarded };

enum class BannerPosition : std::uint8_t { Bottom, Top };

// One ad of a network, made for an ad unit (a placement). A banner shows itself once it has
// loaded; the other kinds show when asked and are used once.
class Ad {
public:
    Ad() = default;
    Ad(const Ad&) = delete;
    Ad& operator=(const Ad&) = delete;
    virtual ~Ad() = default;

    [[nodiscard]] virtual AdKind kind() const = 0;
    [[nodiscard]] virtual const std::string& unitId() const = 0;
    // The unit of the next load (a shared object is loaded for a unit each time).
    virtual void setUnitId(std::string unitId) = 0;
    // Asks the network for an ad with an empty request; onLoaded or onFailedToLoad answers.
    virtual void load() = 0;
    // Loaded and not yet shown.
    [[nodiscard]] virtual bool isLoaded() const = 0;
    // Shows a loaded ad (onShown, later onClosed); one that is not ready answers with
    // onShowFailed.
    virtual void show() = 0;
    // Takes the ad off the screen and forgets it; no event follows.
    virtual void destroy() = 0;

    Event<> onLoaded;
    Event<const std::string&> onFailedToLoad;  // the network's reason
    Event<> onShown;
    Event<const std::string&> onShowFailed;
    Event<> onClosed;
    Event<double> onRewarded;  // the amount the network reports
};

class AdNetwork {
public:
    AdNetwork() = default;
    AdNetwork(const AdNetwork&) = delete;
    AdNetwork& operator=(const AdNetwork&) = delete;
    virtual ~AdNetwork() = default;

    [[nodiscard]] virtual const std::string& name() const = 0;
    // Starts the network for an account; ads made before it still load.
    virtual void initialize(const std::string& accountId) = 0;
    // A new ad of the kind for the unit; a banner goes at `position`.
    [[nodiscard]] virtual std::unique_ptr<Ad> create(AdKind kind, std::string unitId,
                                                     BannerPosition position) = 0;
    // The network's one shared rewarded video, when the network keeps one; it lives as
    // long as the network.
    [[nodiscard]] virtual Ad* sharedRewardedVideo() = 0;
};

// The app's two ad networks: the first one the scheduler asks, and the fallback.
struct AdNetworks {
    static constexpr const char* FIRST = "AdMob";
    static constexpr const char* FALLBACK = "InMobi";

    std::unique_ptr<AdNetwork> first;
    std::unique_ptr<AdNetwork> fallback;

    [[nodiscard]] static AdNetworks& of(App& app);
};

}  // namespace kaz
