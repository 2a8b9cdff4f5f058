// The desktop's ad networks. A phone build would reach the ad networks' SDKs here; a
// desktop has none, so each of the two names is served by a house network of the game's
// own: it "fills" a request with one of the game's own promotions (drawn by
// `HouseAdView`), after the load time and with the fill rate its settings give, and it
// answers with the same events a network's SDK raises. A unit left empty fails to load,
// as an unconfigured unit does on a phone.
//
// A fill of 1 fills every request, 0 none; in between, a request is filled by chance (a
// generator of the network's own, so ads never disturb the game's deals).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "ads/AdNetwork.h"
#include "ads/AdSettings.h"

namespace kaz {

class App;

class HouseAdNetwork : public AdNetwork {
public:
    // `fill` and `loadSeconds` pick this network's fill rate and load time among the app's
    // ad settings; they are read at every request, so a change applies to the next one.
    HouseAdNetwork(App& app, std::string name, double AdSettings::*fill,
                   double AdSettings::*loadSeconds);
    ~HouseAdNetwork() override;

    [[nodiscard]] const std::string& name() const override { return mName; }
    void initialize(const std::string& accountId) override;
    [[nodiscard]] std::unique_ptr<Ad> create(AdKind kind, std::string unitId,
                                             BannerPosition position) override;
    [[nodiscard]] Ad* sharedRewardedVideo() override;

    // What the network has been asked, by kind: ads made, loads asked for, ads shown.
    [[nodiscard]] int created(AdKind kind) const { return mCreated[index(kind)]; }
    [[nodiscard]] int loads(AdKind kind) const { return mLoads[index(kind)]; }
    [[nodiscard]] int shown(AdKind kind) const { return mShown[index(kind)]; }
    [[nodiscard]] bool initialized() const { return mInitialized; }
    [[nodiscard]] const std::string& accountId() const { return mAccountId; }

    // Installs a house network under each of the two names, unless networks are there.
    static void installIfNone(App& app);

private:
    class HouseAd;
    friend class HouseAd;

    static std::size_t index(AdKind kind) { return static_cast<std::size_t>(kind); }
    // Whether this request is filled.
    bool fills();
    [[nodiscard]] int nextCreative() { return mCreative++; }

    App& mApp;
    std::string mName;
    double AdSettings::*mFill;
    double AdSettings::*mLoadSeconds;
    std::string mAccountId;
    bool mInitialized = false;
    std::array<int, 3> mCreated{};
    std::array<int, 3> mLoads{};
    std::array<int, 3> mShown{};
    int mCreative = 0;
    std::minstd_rand mDraws;
    std::unique_ptr<Ad> mShared;
};

}  // namespace kaz
