/*
 * Counts one seat's turn down in the frame update and reports through state the app holds once for
 * all timers: two events and the remaining time last written. startTimer arms the countdown,
 * update lowers it and redraws the fill, and the pause handler, subscribed while the component is
 * enabled, takes off the paused time.
 */
#include "table/Timer.h"

#include <algorithm>
#include <cmath>

#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"

namespace kaz {

namespace {

// The class-level state shared by every timer of an app.
struct TimerShared {
    Event<std::int32_t> onTimeOut;
    Event<std::int32_t> onTimerAboutToEnd;
    float waitTime = 0.0F;
};

}  // namespace

Timer::Timer(Node& node) : Component(node) {}

Event<std::int32_t>& Timer::onTimeOut(App& app) {
    return app.global<TimerShared>().onTimeOut;
}

Event<std::int32_t>& Timer::onTimerAboutToEnd(App& app) {
    return app.global<TimerShared>().onTimerAboutToEnd;
}

float Timer::getTimer(App& app) {
    return app.global<TimerShared>().waitTime;
}

void Timer::setWaitTime(float seconds) {
    app().global<TimerShared>().waitTime = seconds;
}

void Timer::showFill(float fraction) {
    if (timerImage != nullptr) {
        timerImage->setFillAmount(fraction);
    }
}

void Timer::startTimer() {
    // Stopping first resets the time and the fill, so a restart in mid-turn begins at a full 15 s
    // again.
    stopTimer();
    showFill(1.0F);
    if (timerImage != nullptr) {
        timerImage->node().setActive(true);
    }
    coolingDown = true;
    onlineTimer = TURN_TIME;
    setWaitTime(TURN_TIME);
}

void Timer::stopTimer() {
    coolingDown = false;
    if (timerImage != nullptr) {
        timerImage->node().setActive(false);
    }
    showFill(1.0F);
    onlineTimer = TURN_TIME;
    setWaitTime(TURN_TIME);
}

void Timer::onEnable() {
    mPauseSubscription = app().onPause.subscribe([this](bool paused) { onPause(paused); });
}

void Timer::onDisable() {
    mPauseSubscription.reset();
}

void Timer::onPause(bool paused) {
    app().log("PAUSE********* ", paused ? "True" : "False");
    if (paused) {
        timeBeforePause = app().realTime();
        return;
    }
    timeAfterPause = app().realTime();
    if (coolingDown) {
        onlineTimer -= static_cast<float>(std::fabs(timeAfterPause - timeBeforePause));
    }
}

void Timer::update(float dt) {
    if (!coolingDown) {
        return;
    }
    onlineTimer -= dt;
    setWaitTime(onlineTimer);
    // With 0.3 s left the share is 0.02, which raises the warning. A resume that left -4 s clamps
    // to 0 and times out.
    const float fraction = std::clamp(onlineTimer / TURN_TIME, 0.0F, 1.0F);
    showFill(fraction);
    if (fraction <= 0.0F) {
        // Cleared before the event is raised, so a listener that calls startTimer keeps its new
        // countdown.
        coolingDown = false;
        onTimeOut(app()).raise(mId);
    } else if (fraction <= ABOUT_TO_END_FRACTION) {
        onTimerAboutToEnd(app()).raise(mId);
    }
}

}  // namespace kaz
