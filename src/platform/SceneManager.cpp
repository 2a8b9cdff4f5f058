/*
 * Maps scene names to builders: adding a name again replaces its builder, and looking up an
 * unknown one gives null rather than an entry.
 */
#include "platform/SceneManager.h"

namespace kaz {

void SceneManager::add(std::string name, Builder builder) {
    mBuilders[std::move(name)] = std::move(builder);
}

bool SceneManager::has(std::string_view name) const {
    return mBuilders.contains(name);
}

const SceneManager::Builder* SceneManager::find(std::string_view name) const {
    const auto it = mBuilders.find(name);
    return it == mBuilders.end() ? nullptr : &it->second;
}

}  // namespace kaz
