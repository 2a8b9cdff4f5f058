#include "platform/ClipLibrary.h"

#include <algorithm>
#include <utility>

namespace kaz {

void ClipLibrary::define(std::string name, float length, Pose pose) {
    mClips[std::move(name)] = Clip{std::max(0.0F, length), std::move(pose)};
}

const ClipLibrary::Clip* ClipLibrary::find(std::string_view name) const {
    const auto it = mClips.find(name);
    return it == mClips.end() ? nullptr : &it->second;
}

}  // namespace kaz
