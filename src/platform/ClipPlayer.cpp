#include "platform/ClipPlayer.h"

#include <algorithm>

#include "platform/App.h"
#include "platform/Node.h"

namespace kaz {

ClipPlayer::ClipPlayer(Node& node) : Component(node) {}

bool ClipPlayer::play(std::string_view name) {
    const ClipLibrary::Clip* clip = app().clips().find(name);
    if (clip == nullptr) {
        app().log("no animation clip named ", name);
        return false;
    }
    mClip = clip;
    mName = std::string(name);
    mTime = 0.0F;
    if (mClip->pose) {
        mClip->pose(node(), 0.0F);
    }
    return true;
}

void ClipPlayer::stop() {
    mClip = nullptr;
}

void ClipPlayer::update(float dt) {
    if (mClip == nullptr) {
        return;
    }
    mTime += dt;
    const float fraction = mClip->length <= 0.0F ? 1.0F : std::min(1.0F, mTime / mClip->length);
    if (mClip->pose) {
        mClip->pose(node(), fraction);
    }
    if (fraction >= 1.0F) {
        // Cleared, and the name copied, before raising: a handler can then call play without the
        // new clip being wiped or the name changing for later handlers.
        mClip = nullptr;
        const std::string finished = mName;
        onFinished.raise(finished);
    }
}

}  // namespace kaz
