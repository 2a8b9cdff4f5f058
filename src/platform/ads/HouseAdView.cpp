#include "platform/ads/HouseAdView.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "platform/Canvas.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/widgets/Build.h"
#include "platform/widgets/Button.h"

namespace kaz {

namespace {

using build::child;
using build::label;
using build::picture;

constexpr Vec2 CANVAS = Canvas::SIZE;
constexpr Vec2 CARD{100.0F, 146.0F};
constexpr Vec2 BANNER_SIZE{640.0F, 72.0F};
constexpr float BANNER_MARGIN = 6.0F;
constexpr float RAYS_TURN = 6.0F;  // degrees a second

constexpr Color RED = Color::fromRgba8(244, 58, 58);
constexpr Color GREEN = Color::fromRgba8(21, 169, 21);
constexpr Color BLUE = Color::fromRgba8(59, 85, 244);
constexpr Color YELLOW = Color::fromRgba8(255, 198, 0);
constexpr Color GOLD = Color::fromRgba8(255, 214, 92);
constexpr Color SOFT = {1.0F, 1.0F, 1.0F, 0.82F};
constexpr Color FAINT = {1.0F, 1.0F, 1.0F, 0.6F};

// One promotion of the game: its headline, two lines of text, the felt it lies on and the
// line its banner carries.
struct Creative {
    const char* headline;
    const char* line1;
    const char* line2;
    const char* felt;
    const char* banner;
    const char* bannerNote;
};

// The order matters: creativeArt picks the picture by the same index, with the room at 0, the call
// at 1 and the card fan for the rest. An entry too few would still compile and leave null strings.
constexpr std::array<Creative, HouseAdView::CREATIVES> CREATIVE_LIST{{
    {"PLAY WITH FRIENDS", "Create a private room and share its five-character code.",
     "Your friends type it in, and you play round after round.", "BG2", "Play with friends",
     "share a room code, play round after round"},
    {"DON'T FORGET TO CALL!", "Down to one card? Press the call button before your turn ends,",
     "or the table catches you and you draw two.", "BG3", "One card left? Call KAZ!",
     "or draw two when the table catches you"},
    {"A SHAPE FOR EVERY COLOUR", "Circle, square, diamond, triangle: every colour carries",
     "its own shape, so every player can tell the cards apart.", "BG1", "A shape for every colour",
     "circle, square, diamond, triangle"},
}};

// The second modulo is there for negative indexes, whose remainder is negative in C++. With three
// promotions, -1 gives 2 and 4 gives 1, so callers can simply count up or down.
const Creative& creativeOf(int index) {
    const int n = HouseAdView::CREATIVES;
    return CREATIVE_LIST[static_cast<std::size_t>(((index % n) + n) % n)];
}

// A face-up card as the table draws one: the off-white body, the coloured field, the
// white symbol in the middle and in two corners, the colour's shape under the symbol.
Node& card(Node& parent, std::string_view name, Vec2 position, float tilt, Color colour,
           const std::string& symbol, const std::string& cue, float scale = 1.0F) {
    // The parts below are placed relative to this node, so tilt and scale turn and size the card
    // as a whole.
    Node& node = child(parent, name, position, CARD);
    node.setRotationZ(tilt);
    node.setScale(scale);
    picture(node, "shadow", {4.0F, -5.0F}, {112.0F, 158.0F}, "card/shadow");
    picture(node, "frame", {}, CARD, "card/frame");
    // Eight units smaller each way, 92 by 138, which leaves 4 units of the frame visible on every
    // side.
    picture(node, "color", {}, {CARD.x - 8.0F, CARD.y - 8.0F}, "card/face").setColor(colour);
    picture(node, "imageC", {}, {64.0F, 64.0F}, symbol);
    picture(node, "cue", {0.0F, -48.0F}, {16.0F, 16.0F}, cue);
    picture(node, "imageLT", {-35.0F, 56.0F}, {22.0F, 22.0F}, symbol);
    // Sits opposite the top left symbol and is turned upside down, so the card reads the same from
    // both ends.
    picture(node, "imageRB", {35.0F, -56.0F}, {22.0F, 22.0F}, symbol).setRotationZ(180.0F);
    return node;
}

// The small "AD" mark every ad carries in its corner.
void adMark(Node& parent, Vec2 position, const std::string& network, float width) {
    Node& tag = picture(parent, "AdTag", position, {46.0F, 24.0F}, "ad/tag");
    label(tag, "Text", {0.0F, 0.0F}, "AD", 15.0F, true, 44.0F);
    // Positions are centres, so half the width is added to put the text's left edge 30 units right
    // of the tag's centre, whatever width is passed. The tag reaches 23 units from its centre,
    // which leaves a gap of 7.
    Text& who = label(parent, "AdSponsor", {position.x + 30.0F + width / 2.0F, position.y},
                      std::string("kaz house ad \xC2\xB7 ").append(network), 15.0F, false, width);
    who.setAlign(Text::Align::Left);
    who.node().setColor(FAINT);
}

// The picture in the middle of an interstitial, by promotion.
void creativeArt(Node& art, int creative) {
    // Wraps the index just as creativeOf does; the two must agree, or the picture would not fit
    // the headline.
    switch (((creative % HouseAdView::CREATIVES) + HouseAdView::CREATIVES) %
            HouseAdView::CREATIVES) {
        case 0: {
            // Four players round a private room's code.
            const std::array<Vec2, 4> seats{Vec2{-300.0F, -10.0F}, Vec2{-110.0F, 50.0F},
                                            Vec2{110.0F, 50.0F}, Vec2{300.0F, -10.0F}};
            const std::array<int, 4> faces{3, 7, 10, 5};
            for (std::size_t i = 0; i < seats.size(); ++i) {
                Node& seat = child(art, std::string("Seat").append(std::to_string(i)), seats[i]);
                picture(seat, "Ring", {}, {112.0F, 112.0F}, "avatar/ring");
                picture(seat, "Avatar", {}, {104.0F, 104.0F},
                        std::string("avatars/").append(std::to_string(faces[i])));
            }
            // The code shown is fixed text, part of the picture; no room is looked up.
            Node& code =
                picture(art, "Code", {0.0F, -80.0F}, {330.0F, 56.0F}, "plate/notification");
            label(code, "Text", {0.0F, 1.0F}, "Room Code:  KZ7Q4", 28.0F, true, 320.0F)
                .node()
                .setColor(GOLD);
            break;
        }
        case 1: {
            // The last card, and the call that saves it.
            card(art, "Card", {-120.0F, -10.0F}, 8.0F, RED, "card/7", "card/cue/red", 1.25F);
            picture(art, "Call", {110.0F, -20.0F}, {150.0F, 150.0F}, "button/kaz");
            picture(art, "Bubble", {190.0F, 80.0F}, {144.0F, 72.0F}, "badge/kaz_call");
            break;
        }
        default: {
            // A fan of the four colours, each with its shape.
            struct Face {
                Color colour;
                const char* symbol;
                const char* cue;
            };
            const std::array<Face, 4> fan{Face{RED, "card/3", "card/cue/red"},
                                          Face{GREEN, "card/5", "card/cue/green"},
                                          Face{BLUE, "card/8", "card/cue/blue"},
                                          Face{YELLOW, "card/skip", "card/cue/yellow"}};
            for (std::size_t i = 0; i < fan.size(); ++i) {
                // Centres the fan on the middle: the four cards get k = -1.5, -0.5, 0.5 and 1.5.
                // The first stands at x = -142.5, 21 units down, tilted 13.5 degrees; the last
                // mirrors it.
                const float k = static_cast<float>(i) - 1.5F;
                card(art, std::string("Card").append(std::to_string(i)),
                     {k * 95.0F, -std::abs(k) * 14.0F}, -k * 9.0F, fan[i].colour, fan[i].symbol,
                     fan[i].cue, 1.15F);
            }
            break;
        }
    }
}

// Makes a picture that can be tapped, with a caption if one is given. The caption's size follows
// the button's height: 76 units high gives text of about 27.
Node& captionButton(Node& parent, std::string_view name, Vec2 position, Vec2 size,
                    std::string_view sprite, std::string caption, std::function<void()> action) {
    Node& node = picture(parent, name, position, size, sprite);
    Button& tap = node.addComponent<Button>(std::move(action));
    // Only these sprites get a pressed picture, named by a suffix: button/green becomes
    // button/green_pressed. A new sprite under that prefix needs such a picture too; dialog/close
    // goes without.
    if (sprite.starts_with("button/")) {
        tap.setPressedSprite(std::string(sprite).append("_pressed"));
    }
    if (!caption.empty()) {
        label(node, "Text", {0.0F, 2.0F}, std::move(caption), size.y * 0.36F, true, size.x);
    }
    return node;
}

// The app's live view, if any; cleared when the view goes.
struct HouseAdViewLink {
    HouseAdView* view = nullptr;
};

// Rounds up, so 4.2 seconds left reads 5 and 0 appears only at the end. The tiny subtraction keeps
// a value like 5.0000001 from reading 6, and negative times read 0.
std::string secondsText(double seconds) {
    return std::to_string(static_cast<int>(std::ceil(std::max(seconds, 0.0) - 1e-6)));
}

}  // namespace

HouseAdView::HouseAdView(Node& node) : Component(node) {
    // After the frame's input is delivered and before the screens read it: the back key
    // belongs to a full-screen ad while one is up.
    mInputHook = app().addFrameHook(FramePhase::Network, [this] { onFrameInput(); });
}

// Repeats the work of onDestroy for a view that goes without it. The hook captures this object and
// must not outlive it; an id of 0 means it has been removed already.
HouseAdView::~HouseAdView() {
    HouseAdViewLink& link = app().global<HouseAdViewLink>();
    if (link.view == this) {
        link.view = nullptr;
    }
    if (mInputHook != 0) {
        app().removeFrameHook(mInputHook);
    }
}

// Creates the view on first use, under the persistent root. The link is set only here, so a view
// added to a node by other means is not found by find.
HouseAdView& HouseAdView::of(App& app) {
    if (HouseAdView* view = find(app)) {
        return *view;
    }
    Node& node = app.persistentRoot().createChild(OBJECT_NAME);
    node.setSize(CANVAS);
    HouseAdView& view = node.addComponent<HouseAdView>();
    app.global<HouseAdViewLink>().view = &view;
    return view;
}

HouseAdView* HouseAdView::find(App& app) {
    return app.global<HouseAdViewLink>().view;
}

void HouseAdView::onDestroy() {
    HouseAdViewLink& link = app().global<HouseAdViewLink>();
    // Compared first, so that a view going late does not wipe the link to another one.
    if (link.view == this) {
        link.view = nullptr;
    }
    if (mInputHook != 0) {
        app().removeFrameHook(mInputHook);
        mInputHook = 0;
    }
}

bool HouseAdView::fullScreenShowing() const {
    return mFull != nullptr;
}

void HouseAdView::onFrameInput() {
    // Key presses are left alone while no full-screen ad is up. For a rewarded ad still playing,
    // leaving this way forgoes the reward.
    if (mFull != nullptr && app().input().wasPressed(Key::Back)) {
        app().input().consume(Key::Back);
        closeFullScreen();
    }
}

// Returns false and changes nothing if a full-screen ad is already up; the callback is then never
// called. Otherwise it runs once the ad closes, whether by button, back key or timer.
bool HouseAdView::showInterstitial(const std::string& network, int creative, double closeAfter,
                                   std::function<void()> onClosed) {
    if (mFull != nullptr) {
        return false;
    }
    buildInterstitial(network, creative);
    mFullNetwork = network;
    mOnClosed = std::move(onClosed);
    mOnRewarded = nullptr;
    mIsVideo = false;
    mRewardPaid = false;
    // The countdown is worked out from these two values, while the closing itself comes from the
    // timer below. Both are given the same length, so keep them in step.
    mShownAt = app().time();
    mRunFor = closeAfter;
    invoke("closeInterstitial", closeAfter, [this] { closeFullScreen(); });
    // Fills in the countdown at once; its label was built empty.
    update(0.0F);
    return true;
}

// Refuses like showInterstitial. The reward callback runs when the time is up; the closing
// callback runs at each close, early ones included, so it says nothing about whether the reward
// was earned.
bool HouseAdView::showRewarded(const std::string& network, double seconds, int amount,
                               std::function<void()> onRewarded, std::function<void()> onClosed) {
    if (mFull != nullptr) {
        return false;
    }
    buildRewarded(network, amount);
    mFullNetwork = network;
    mOnClosed = std::move(onClosed);
    mOnRewarded = std::move(onRewarded);
    // Tells update and finishReward which kind of ad is up; the two kinds share the start time and
    // length.
    mIsVideo = true;
    // Cleared for each ad, or finishReward would take this one as paid and never pay it.
    mRewardPaid = false;
    mShownAt = app().time();
    mRunFor = seconds;
    invoke("rewardVideoEnd", seconds, [this] { finishReward(); });
    update(0.0F);
    return true;
}

// Called by the timer at the end of the video. It pays once and swaps the playing panel for the
// finished one, but leaves the ad open until the player closes it.
void HouseAdView::finishReward() {
    if (mFull == nullptr || !mIsVideo || mRewardPaid) {
        return;
    }
    // Set before the handler runs, so a second call cannot pay again.
    mRewardPaid = true;
    if (mRewardRing != nullptr) {
        mRewardRing->setFillAmount(0.0F);
    }
    if (Node* playing = mFull->find("Playing")) {
        playing->setActive(false);
    }
    if (Node* done = mFull->find(REWARD_DONE)) {
        done->setActive(true);
        app().tweens().punchScale(*done, {0.15F, 0.15F}, 0.5F).owner(*this);
    }
    // The handler may close the ad: it runs last.
    if (auto paid = mOnRewarded) {
        // Calls a copy: if the handler closes the ad, closeNow clears the member, which would
        // otherwise destroy the function while it is running.
        paid();
    }
}

// The buttons, the back key and the timer all come through here; the check makes a second close in
// a row do nothing.
void HouseAdView::closeFullScreen() {
    if (mFull == nullptr) {
        return;
    }
    closeNow();
}

// Needs a full-screen ad to be up. The order counts: timers and pointers go first, then the node,
// then the banner returns, and the callback comes last.
void HouseAdView::closeNow() {
    // Both timers are stopped, whichever kind of ad it was. One left over could close the next ad
    // early or pay its reward too soon.
    cancelInvoke("closeInterstitial");
    cancelInvoke("rewardVideoEnd");
    Node* full = mFull;
    // Must be cleared before refreshBanner, which shows no banner while it is set.
    mFull = nullptr;
    mFullNetwork.clear();
    mCountdown = nullptr;
    mRewardSeconds = nullptr;
    mRewardRing = nullptr;
    mRays = nullptr;
    mOnRewarded = nullptr;
    full->setActive(false);
    full->destroy();
    refreshBanner();
    // Moved out first, because the callback may show another ad and so store a new closing
    // callback in the member. The member is then emptied outright, as a moved-from function is
    // left in an unspecified state.
    if (auto closed = std::move(mOnClosed)) {
        mOnClosed = nullptr;
        closed();
    }
}

// Also called with 0 right after an ad is built, to fill in its texts without moving the rays.
void HouseAdView::update(float dt) {
    if (mRays != nullptr) {
        mRays->setRotationZ(mRays->rotation().z - RAYS_TURN * dt);
    }
    if (mFull == nullptr) {
        return;
    }
    // Taken from the clock and not summed from dt, so frame steps add no error. An ad of 15
    // seconds shown at 100 has 11.8 left at 103.2 and reads 12.
    const double left = mRunFor - (app().time() - mShownAt);
    if (!mIsVideo && mCountdown != nullptr) {
        mCountdown->setText(std::string("Closes in ").append(secondsText(left)));
    }
    // Stops once the reward is paid, so the ring stays at the 0 that finishReward gave it.
    if (mIsVideo && !mRewardPaid) {
        // The video's cards rock gently while it plays.
        if (Node* fan = mFull->find("Playing/Fan")) {
            const double t = app().time() - mShownAt;
            for (std::size_t i = 0; i < fan->childCount(); ++i) {
                Node& c = fan->child(i);
                // Each card runs 1.3 radians ahead of the one before, so they do not move as one;
                // a full swing takes about 2.6 seconds.
                const double phase = t * 2.4 + static_cast<double>(i) * 1.3;
                // The same spread as in buildRewarded, whose factors 20 and 8 are repeated here;
                // change them in both places. The first card rests at y = -30 and tilt 12, and
                // moves between -44 and -16 and between 8 and 16 degrees. Its x is left as built.
                const float k = static_cast<float>(i) - 1.5F;
                c.setPosition({c.position().x,
                               -std::abs(k) * 20.0F + 14.0F * static_cast<float>(std::sin(phase))});
                c.setRotationZ(-k * 8.0F + 4.0F * static_cast<float>(std::cos(phase)));
            }
        }
        if (mRewardSeconds != nullptr) {
            mRewardSeconds->setText(secondsText(left));
        }
        // A video of no length would divide by zero, so its ring is left alone. The clamp covers a
        // frame that falls after the end but before the timer has paid.
        if (mRewardRing != nullptr && mRunFor > 0.0) {
            mRewardRing->setFillAmount(static_cast<float>(std::clamp(left / mRunFor, 0.0, 1.0)));
        }
    }
}

// Builds the whole screen and stores the pointers that update uses; closeNow resets them. The
// caller has checked that no other ad is up.
void HouseAdView::buildInterstitial(const std::string& network, int creative) {
    const Creative& look = creativeOf(creative);
    Node& full = picture(node(), INTERSTITIAL, {}, CANVAS, look.felt);
    full.setInteractive(true);  // nothing under it takes a tap
    mFull = &full;

    Node& rays = picture(full, "Rays", {0.0F, 40.0F}, {760.0F, 760.0F}, "glow/rays");
    rays.setColor({1.0F, 1.0F, 1.0F, 0.3F});
    mRays = &rays;
    picture(full, "Glow", {0.0F, 40.0F}, {520.0F, 520.0F}, "glow")
        .setColor({1.0F, 1.0F, 1.0F, 0.5F});

    adMark(full, {-604.0F, 330.0F}, network, 300.0F);
    captionButton(full, CLOSE, {596.0F, 316.0F}, {56.0F, 56.0F}, "dialog/close", "",
                  [this] { closeFullScreen(); });
    Node& plate = picture(full, "CountdownPlate", {470.0F, 316.0F}, {170.0F, 34.0F}, "plate/name");
    // Kept so that update can write the remaining time into it.
    mCountdown = &label(plate, COUNTDOWN, {0.0F, 1.0F}, "", 17.0F, true, 160.0F);

    Text& headline = label(full, HEADLINE, {0.0F, 236.0F}, look.headline, 52.0F, true, 1100.0F);
    headline.node().setColor(GOLD);
    Node& art = child(full, "Art", {0.0F, 40.0F});
    creativeArt(art, creative);
    label(full, "Line1", {0.0F, -138.0F}, look.line1, 25.0F, false, 1100.0F).node().setColor(SOFT);
    label(full, "Line2", {0.0F, -174.0F}, look.line2, 25.0F, false, 1100.0F).node().setColor(SOFT);
    captionButton(full, CONTINUE, {0.0F, -268.0F}, {260.0F, 76.0F}, "button/green", "CONTINUE",
                  [this] { closeFullScreen(); });
    // Brought in front of the view's other children, such as a banner shown earlier.
    full.setAsLastSibling();
    // Owned by the view as well as by the node, so the tween ends with whichever goes first.
    app().tweens().punchScale(art, {0.08F, 0.08F}, 0.6F).owner(*this);
    // The full-screen pointer is set by now, so this takes the banner down.
    refreshBanner();
}

// Builds both phases at once: a panel for the playing video and a hidden one for the payout. The
// close button belongs to neither, so it works in both. Other methods look up Playing, its Fan and
// the finished panel by name, so renaming one here silently stops its animation or the switch
// between panels.
void HouseAdView::buildRewarded(const std::string& network, int amount) {
    Node& full = picture(node(), REWARDED, {}, CANVAS, "BG2");
    full.setInteractive(true);
    mFull = &full;
    Node& shade = picture(full, "Shade", {}, CANVAS, "dialog/shade");
    shade.setColor({0.0F, 0.0F, 0.0F, 0.35F});

    Node& rays = picture(full, "Rays", {0.0F, 30.0F}, {820.0F, 820.0F}, "glow/rays");
    rays.setColor({1.0F, 0.9F, 0.5F, 0.35F});
    mRays = &rays;
    adMark(full, {-604.0F, 330.0F}, network, 300.0F);
    captionButton(full, REWARD_CLOSE, {596.0F, 316.0F}, {56.0F, 56.0F}, "dialog/close", "",
                  [this] { closeFullScreen(); });
    const std::string coins = std::to_string(amount);

    // While it plays: the cards fanned out under the ring that counts down.
    Node& playing = child(full, "Playing");
    label(playing, "Headline", {0.0F, 250.0F},
          std::string("WATCH TO EARN ").append(coins).append(" COINS"), 46.0F, true, 1100.0F)
        .node()
        .setColor(GOLD);
    Node& fan = child(playing, "Fan", {0.0F, 10.0F});
    const std::array<Color, 4> colours{RED, YELLOW, GREEN, BLUE};
    const std::array<const char*, 4> symbols{"card/9", "card/reverse", "card/2", "card/drawtwo"};
    const std::array<const char*, 4> cues{"card/cue/red", "card/cue/yellow", "card/cue/green",
                                          "card/cue/blue"};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const float k = static_cast<float>(i) - 1.5F;
        // Leaves the middle free for the timer ring: the cards stand at -350, -150, 150 and 350.
        // At scale 1.1 a card is 110 wide, so the inner ones start about 95 from the centre, while
        // the ring reaches 75.
        const float x = (k < 0.0F ? -1.0F : 1.0F) * (std::abs(k) < 1.0F ? 150.0F : 350.0F);
        card(fan, std::string("Card").append(std::to_string(i)), {x, -std::abs(k) * 20.0F},
             -k * 8.0F, colours[i], symbols[i], cues[i], 1.1F);
    }
    Node& ringNode = child(playing, "Timer", {0.0F, 20.0F});
    picture(ringNode, "Track", {}, {150.0F, 150.0F}, "timer/track");
    Node& ring = picture(ringNode, REWARD_RING, {}, {150.0F, 150.0F}, "timer/ring");
    ring.setColor(GOLD);
    mRewardRing = ring.getComponent<Image>();
    // Without a radial fill the amount set by update would not mean a share of the circle. The
    // amount starts at 1, a full ring.
    mRewardRing->setFill(Image::Fill::Radial360);
    picture(ringNode, "Coin", {}, {96.0F, 96.0F}, "ad/coin");
    Node& secondsPlate =
        picture(ringNode, "SecondsPlate", {0.0F, -108.0F}, {120.0F, 40.0F}, "plate/name");
    mRewardSeconds = &label(secondsPlate, REWARD_SECONDS, {0.0F, 1.0F}, "", 24.0F, true, 110.0F);
    label(playing, "Line", {0.0F, -200.0F}, "Your reward arrives when the ring runs out.", 24.0F,
          false, 1000.0F)
        .node()
        .setColor(SOFT);
    label(playing, "Skip", {0.0F, -236.0F}, "Closing early forgoes it.", 19.0F, false, 1000.0F)
        .node()
        .setColor(FAINT);

    // When it has paid out.
    Node& done = child(full, REWARD_DONE);
    picture(done, "Glow", {0.0F, 60.0F}, {420.0F, 420.0F}, "glow").setColor(GOLD);
    picture(done, "Coin", {0.0F, 60.0F}, {200.0F, 200.0F}, "ad/coin");
    label(done, "Headline", {0.0F, 250.0F}, "REWARD EARNED", 52.0F, true, 1000.0F)
        .node()
        .setColor(GOLD);
    label(done, "Amount", {0.0F, -90.0F}, std::string("+").append(coins).append(" coins"), 44.0F,
          true, 600.0F);
    // Only closes the screen; the reward was paid when the video ended, so leaving by the close
    // button or the back key at this stage loses nothing.
    captionButton(done, "AdRewardCollectBtn", {0.0F, -220.0F}, {260.0F, 76.0F}, "button/green",
                  "COLLECT", [this] { closeFullScreen(); });
    // Hidden until finishReward shows it.
    done.setActive(false);
    full.setAsLastSibling();
    refreshBanner();
}

// Keeps one entry per network and puts the newest last, which is the one shown. After A, B and A
// again the list is B, A and A shows; removing A brings B back.
void HouseAdView::showBanner(const std::string& network, int creative, bool atTop) {
    removeBanner(network);
    mBanners.push_back({network, creative, atTop});
    refreshBanner();
}

// For a network without a banner this just draws the current one again.
void HouseAdView::removeBanner(const std::string& network) {
    std::erase_if(mBanners, [&](const Banner& b) { return b.network == network; });
    refreshBanner();
}

// Banners stay in the list while the area is closed, so opening it shows the latest without a new
// call.
void HouseAdView::setBannerArea(bool open) {
    mBannerArea = open;
    refreshBanner();
}

bool HouseAdView::bannerShowing() const {
    // A banner under an inactive parent does not count as showing.
    return mBannerNode != nullptr && mBannerNode->activeInHierarchy();
}

std::string HouseAdView::bannerNetwork() const {
    // The last entry exists whenever a banner node does, because each change to the list is
    // followed by refreshBanner.
    return bannerShowing() ? mBanners.back().network : std::string();
}

// Removes the current banner and builds a new one if one is due, so callers only change the state
// and call this. It must run after any change to the list, the area or the full-screen ad.
void HouseAdView::refreshBanner() {
    if (mBannerNode != nullptr) {
        mBannerNode->setActive(false);
        mBannerNode->destroy();
        mBannerNode = nullptr;
    }
    // A full-screen ad covers the banner; it comes back when that closes.
    if (mBanners.empty() || !mBannerArea || mFull != nullptr) {
        return;
    }
    const Banner& shown = mBanners.back();
    const Creative& look = creativeOf(shown.creative);
    // The distance of the banner's centre from the middle of the canvas, with the margin kept to
    // the edge: a canvas 720 high gives 324 - 6 = 318. The sign then chooses top or bottom.
    const float y = (CANVAS.y - BANNER_SIZE.y) / 2.0F - BANNER_MARGIN;
    Node& banner = picture(node(), BANNER, {0.0F, shown.atTop ? y : -y}, BANNER_SIZE, "ad/banner");
    banner.setInteractive(true);
    mBannerNode = &banner;
    Node& tag =
        picture(banner, "AdTag", {-BANNER_SIZE.x / 2.0F + 30.0F, 18.0F}, {38.0F, 20.0F}, "ad/tag");
    label(tag, "Text", {}, "AD", 12.0F, true, 36.0F);
    // Three small cards fanned at the left.
    const std::array<Color, 3> colours{RED, BLUE, YELLOW};
    const std::array<const char*, 3> symbols{"card/7", "card/reverse", "card/2"};
    const std::array<const char*, 3> cues{"card/cue/red", "card/cue/blue", "card/cue/yellow"};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // k is -1, 0 and 1, which puts the cards at x = -254, -234 and -214 with tilts of 14, 0
        // and -14 degrees. At scale 0.36 each is 36 wide, so they overlap.
        const float k = static_cast<float>(i) - 1.0F;
        card(banner, std::string("Card").append(std::to_string(i)),
             {-BANNER_SIZE.x / 2.0F + 86.0F + k * 20.0F, -3.0F}, -k * 14.0F, colours[i], symbols[i],
             cues[i], 0.36F);
    }
    // Centred at 60 and 460 wide, so the left-aligned text starts at x = -170, clear of the cards.
    // The note below uses the same numbers to line up with it.
    Text& title = label(banner, "Line", {60.0F, 12.0F}, look.banner, 24.0F, true, 460.0F);
    title.setAlign(Text::Align::Left);
    title.node().setColor(GOLD);
    Text& note = label(banner, "Note", {60.0F, -16.0F}, look.bannerNote, 17.0F, false, 460.0F);
    note.setAlign(Text::Align::Left);
    note.node().setColor(SOFT);
    Text& who = label(banner, "AdSponsor", {BANNER_SIZE.x / 2.0F - 70.0F, -24.0F}, shown.network,
                      12.0F, false, 120.0F);
    who.setAlign(Text::Align::Right);
    who.node().setColor(FAINT);
    if (mFull != nullptr) {
        mFull->setAsLastSibling();
    }
}

}  // namespace kaz
