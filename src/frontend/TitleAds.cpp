#include "frontend/TitleAds.h"

#include <string>

#include "ads/AdHelper.h"
#include "data/PreferenceManager.h"
#include "frontend/ButtonTap.h"
#include "frontend/SoundManager.h"
#include "frontend/TitleLayout.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/ads/HouseAdView.h"
#include "platform/widgets/Build.h"
#include "platform/widgets/Button.h"
#include "services/FBManager.h"

namespace kaz {

namespace {

constexpr float SERVER_LINE_OVER_BANNER = -268.0F;  // clear of the banner at the bottom
constexpr Color GOLD = Color::fromRgba8(255, 214, 92);

bool loggedIn(App& app) {
    // No login manager counts as not logged in, so the guest balance is used.
    FBManager* login = FBManager::instance(app);
    return login != nullptr && login->isLoggedIn();
}

}  // namespace

TitleAds::TitleAds(Node& node) : Component(node) {}

TitleAds& TitleAds::build(Node& screen) {
    using build::child;
    using build::label;
    using build::picture;
    Node& corner = child(screen, OBJECT_NAME, {-540.0F, 120.0F});
    TitleAds& ads = corner.addComponent<TitleAds>();

    Node& plate = picture(corner, COINS, {0.0F, 30.0F}, {150.0F, 34.0F}, TitleSprites::NAME_PLATE);
    picture(plate, "Coin", {-60.0F, 0.0F}, {40.0F, 40.0F}, "ad/coin");
    Text& amount = label(plate, "Amount", {12.0F, 1.0F}, "", 19.0F, true, 110.0F);
    amount.node().setColor(GOLD);
    ads.mCoins = &amount;
    ads.mPlate = &plate;

    Node& watch =
        picture(corner, WATCH, {0.0F, -22.0F}, {170.0F, 54.0F}, TitleSprites::BUTTON_BLUE);
    Button& tap = watch.addComponent<Button>([&ads] { ads.onWatchVideo(); });
    tap.setPressedSprite(
        std::string(TitleSprites::BUTTON_BLUE).append(TitleSprites::PRESSED_SUFFIX));
    watch.addComponent<ButtonTap>();
    label(watch, "Text", {0.0F, 2.0F}, "+1000 VIDEO", 18.0F, true, 160.0F);
    // The status line starts at the button's left edge and runs right, towards the middle
    // of the screen: a line centred under the button began beyond the window's left edge.
    constexpr float STATUS_WIDTH = 270.0F;
    Text& status = label(corner, STATUS, {-85.0F + STATUS_WIDTH / 2.0F, -64.0F}, "", 15.0F, false,
                         STATUS_WIDTH);
    status.setAlign(Text::Align::Left);
    status.node().setColor({1.0F, 1.0F, 1.0F, 0.8F});
    ads.mStatus = &status;
    if (ads.isLive()) {
        ads.show();  // it went live before its nodes were there
    }
    return ads;
}

std::int64_t TitleAds::coins() const {
    return loggedIn(app()) ? PreferenceManager::coins_fb(app())
                           : PreferenceManager::coins_guest(app());
}

void TitleAds::onEnable() {
    App& app = this->app();
    mSubscriptions.push_back(AdHelper::onRewardChips(app).subscribe([this] { onRewardChips(); }));
    show();
}

void TitleAds::show() {
    App& app = this->app();
    const bool on = AdHelper::adsOn(app);
    // Only the children are switched: the corner node itself stays active, so this component keeps
    // its subscription and its updates while ads are off.
    for (std::size_t i = 0; i < node().childCount(); ++i) {
        node().child(i).setActive(on);
    }
    AdHelper::setBannerArea(app, true);
    if (on) {
        if (Node* line = app.findObject(TitleLayout::SERVER_LINE)) {
            line->setPosition({line->position().x, SERVER_LINE_OVER_BANNER});
        }
    }
    refresh();
}

void TitleAds::onDisable() {
    mSubscriptions.clear();
    // Tested before the mark is reset below, so the helper is told to stop only when a request is
    // still waiting.
    if (AdHelper* ads = AdHelper::instance(app()); ads != nullptr && mWaitingSince >= 0.0) {
        ads->stopWaitingForVideo();
    }
    mWaitingSince = -1.0;
    mNoteUntil = -1.0;
    setStatus("");
    AdHelper::setBannerArea(app(), false);
}

void TitleAds::onWatchVideo() {
    AdHelper* ads = AdHelper::instance(app());
    if (ads == nullptr) {
        return;
    }
    if (SoundManager* sound = SoundManager::instance(app())) {
        sound->playSfx(Sfx::TAP);
    }
    mWaitingSince = app().time();
    // The end time of an older note would otherwise clear the loading text in a later update.
    mNoteUntil = -1.0;
    setStatus("Loading a video...");
    ads->watchRewardedVideo();
}

void TitleAds::update(float /*dt*/) {
    const double now = app().time();
    const HouseAdView* view = HouseAdView::find(app());
    // A wait ends in one of two ways: a full-screen ad shows and the text goes, or more than
    // VIDEO_WAIT passes and a note takes its place for NOTE_TIME.
    if (mWaitingSince >= 0.0) {
        if (view != nullptr && view->fullScreenShowing()) {
            mWaitingSince = -1.0;
            setStatus("");
        } else if (now - mWaitingSince > VIDEO_WAIT) {
            mWaitingSince = -1.0;
            mNoteUntil = now + NOTE_TIME;
            setStatus("No video right now. Try again soon.");
        }
    }
    if (mNoteUntil >= 0.0 && now > mNoteUntil) {
        mNoteUntil = -1.0;
        setStatus("");
    }
}

void TitleAds::setStatus(const std::string& text) {
    if (mStatus != nullptr) {
        mStatus->setText(text);
    }
}

void TitleAds::onRewardChips() {
    App& app = this->app();
    // The same login test as in coins picks the balance, so the reward goes to the one on display.
    if (loggedIn(app)) {
        PreferenceManager::setCoins_fb(app, PreferenceManager::coins_fb(app) + REWARD_COINS);
    } else {
        PreferenceManager::setCoins_guest(app, PreferenceManager::coins_guest(app) + REWARD_COINS);
    }
    app.log("reward: ", REWARD_COINS, " coins, balance ", coins());
    // Has to follow the store above, as it reads the new balance back through coins.
    refresh();
    if (mPlate != nullptr) {
        app.tweens().punchScale(*mPlate, {0.25F, 0.25F}, 0.5F).owner(*this);
    }
}

void TitleAds::refresh() {
    // Null until build has made the label, and show can already run before that, from onEnable.
    if (mCoins != nullptr) {
        mCoins->setText(std::to_string(coins()));
    }
}

}  // namespace kaz
