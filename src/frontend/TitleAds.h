// The title's corner for ads: the coin balance under the badge with the button that plays
// a rewarded video for coins, and the banner area at the bottom edge, open while the title
// screen shows (the server line moves up out of the banner's way). A reward adds
// REWARD_COINS to the balance of whoever plays: the login's balance when someone is logged
// in, else the guest's. With ads off (the stored `adsEnabled`) the corner hides and no
// banner shows.
//
// `TitleAds::build(screen)` makes the nodes on the title screen.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/Event.h"

namespace kaz {

class Text;

class TitleAds : public Component {
public:
    static constexpr const char* OBJECT_NAME = "TitleAds";
    static constexpr const char* COINS = "CoinBalance";
    static constexpr const char* WATCH = "WatchVideoBtn";
    static constexpr std::int64_t REWARD_COINS = 1000;

    explicit TitleAds(Node& node);

    static TitleAds& build(Node& screen);

    // The balance the corner shows and a reward adds to.
    [[nodiscard]] std::int64_t coins() const;
    void onRewardChips();
    void onWatchVideo();

protected:
    void onEnable() override;
    void onDisable() override;

private:
    // Shows the corner (or hides it with ads off) and opens the banner area.
    void show();
    void refresh();

    Text* mCoins = nullptr;
    Node* mPlate = nullptr;
    std::vector<Subscription> mSubscriptions;
};

}  // namespace kaz
