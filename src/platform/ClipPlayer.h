// Pre-made animation clips: the app's library of named clips (a length and a function
// that poses a node at a fraction of the clip) and the player component that plays one
// on its node for the clip's length and then finishes.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/Component.h"
#include "platform/Event.h"

namespace kaz {

class ClipLibrary {
public:
    using Pose = std::function<void(Node&, float fraction)>;
    struct Clip {
        float length = 0.0F;
        Pose pose;
    };

    void define(std::string name, float length, Pose pose);
    [[nodiscard]] const Clip* find(std::string_view name) const;

private:
    std::map<std::string, Clip, std::less<>> mClips;
};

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
