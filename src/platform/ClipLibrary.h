// The app's library of pre-made animation clips: each a length and a function that poses a
// node at a fraction of the clip. A ClipPlayer (ClipPlayer.h) plays one on its node.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace kaz {

class Node;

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

}  // namespace kaz
