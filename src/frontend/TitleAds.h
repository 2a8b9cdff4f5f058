// The title's corner for ads: the coin balance under the badge with the button that plays
// a rewarded video for coins (a line under it says when the video is on its way, and when
// there is none to be had), and the banner area at the bottom edge, open while the title
// screen shows (the server line moves up out of the banner's way). A reward adds
// REWARD_COINS to the balance of whoever plays: the login's balance when someone is logged
// in, else the guest's. With ads off (the stored `adsEnabled`) the corner hides and no
// banner shows.
//
// `TitleAds::build(screen)` makes the nodes on the title screen.
#pragma once

#include <cstdint>
#include <string>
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
    static constexpr const char* STATUS = "VideoStatus";
    static constexpr std::int64_t REWARD_COINS = 1000;
    // How long a tap waits for its video before saying there is none, and how long the
    // note stays.
    static constexpr double VIDEO_WAIT = 3.0;
    static constexpr double NOTE_TIME = 2.5;

    explicit TitleAds(Node& node);

    static TitleAds& build(Node& screen);

    // The balance the corner shows and a reward adds to.
    [[nodiscard]] std::int64_t coins() const;
    void onRewardChips();
    void onWatchVideo();

protected:
    void onEnable() override;
    void onDisable() override;
    void update(float dt) override;

private:
    // Shows the corner (or hides it with ads off) and opens the banner area.
    void show();
    void refresh();

    void setStatus(const std::string& text);

    Text* mCoins = nullptr;
    Text* mStatus = nullptr;
    Node* mPlate = nullptr;
    double mWaitingSince = -1.0;  // a tap waits for its video
    double mNoteUntil = -1.0;
    std::vector<Subscription> mSubscriptions;
};

}  // namespace kaz
