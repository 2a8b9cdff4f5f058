// The turn countdown of one seat, shown as a radial fill at the seat's badge. A running
// timer counts 15 s of frame time down; in its last 0.45 s (a remaining share of 0.03 or
// less) it raises `onTimerAboutToEnd` on every frame, and at zero it raises `onTimeOut`
// once and stops. Both events are class-level (one per app, shared by every seat's timer)
// and carry the timer's seat `mId`. Time the app spends paused counts against the turn:
// on resume the real time of the pause is taken off, so a used-up turn times out on the
// first frame after it.
#pragma once

#include <cstdint>

#include "platform/Component.h"
#include "platform/Event.h"

namespace kaz {

class App;
class Image;

class Timer : public Component {
public:
    static constexpr float TURN_TIME = 15.0F;
    static constexpr float ABOUT_TO_END_FRACTION = 0.03F;

    explicit Timer(Node& node);

    [[nodiscard]] static Event<std::int32_t>& onTimeOut(App& app);
    [[nodiscard]] static Event<std::int32_t>& onTimerAboutToEnd(App& app);
    // Time left of the timer that last changed (class-level `waitTime`).
    [[nodiscard]] static float getTimer(App& app);

    void startTimer();
    void stopTimer();

    Image* timerImage = nullptr;  // the radial fill; shown only while running
    bool coolingDown = false;
    float onlineTimer = TURN_TIME;
    double timeBeforePause = 0.0;
    double timeAfterPause = 0.0;
    std::int32_t mId = 0;

protected:
    void onEnable() override;
    void onDisable() override;
    void update(float dt) override;

private:
    void onPause(bool paused);
    void showFill(float fraction);
    void setWaitTime(float seconds);

    Subscription mPauseSubscription;
};

}  // namespace kaz
