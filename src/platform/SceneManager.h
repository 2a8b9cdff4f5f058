// Scenes by name: a builder per name that fills a fresh scene root. A load asked for
// during a frame happens at its end (step 9); the old scene's nodes and everything they
// own go first.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace kaz {

class Node;

class SceneManager {
public:
    using Builder = std::function<void(Node& root)>;

    void add(std::string name, Builder builder);
    [[nodiscard]] bool has(std::string_view name) const;
    [[nodiscard]] const Builder* find(std::string_view name) const;

private:
    std::map<std::string, Builder, std::less<>> mBuilders;
};

}  // namespace kaz
