/*
 * Files run-time pictures under generated names and evicts the oldest beyond the capacity; a
 * caller still holding the shared pointer keeps the pixels alive.
 */
#include "platform/Pictures.h"

#include "platform/App.h"

namespace kaz {

PictureStore& PictureStore::of(App& app) {
    return app.global<PictureStore>();
}

std::string PictureStore::add(std::shared_ptr<const Picture> picture) {
    // The counter never goes back, so an evicted name is not reused: the 49th add drops web/1.
    std::string name = std::string(PREFIX).append(std::to_string(++mLast));
    mPictures.push_back({name, std::move(picture)});
    while (mPictures.size() > CAPACITY) {
        mPictures.pop_front();
    }
    return name;
}

std::shared_ptr<const Picture> PictureStore::find(std::string_view name) const {
    if (!isStoreName(name)) {
        return nullptr;
    }
    for (auto it = mPictures.rbegin(); it != mPictures.rend(); ++it) {
        if (it->name == name) {
            return it->picture;
        }
    }
    return nullptr;
}

}  // namespace kaz
