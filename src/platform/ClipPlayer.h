// The player component that plays one of the app's animation clips (ClipLibrary.h) on its
// node for the clip's length and then finishes.
#pragma once

#include <string>
#include <string_view>

#include "platform/ClipLibrary.h"
#include "platform/Component.h"
#include "platform/Event.h"

namespace kaz {

class ClipPlayer : public Component {
public:
    explicit ClipPlayer(Node& node);

    // Starts the clip from its beginning; false (and nothing plays) for an unknown name.
    bool play(std::string_view name);
    // Stops at once, without finishing.
    void stop();
    [[nodiscard]] bool isPlaying() const { return mClip != nullptr; }
    [[nodiscard]] const std::string& clipName() const { return mName; }

    // Raised with the clip's name when it has played to its end.
    Event<const std::string&> onFinished;

protected:
    void update(float dt) override;

private:
    const ClipLibrary::Clip* mClip = nullptr;
    std::string mName;
    float mTime = 0.0F;
};

}  // namespace kaz
