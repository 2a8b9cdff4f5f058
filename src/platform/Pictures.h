// Pictures that are not drawn by the art but come as pixels at run time (a profile picture
// downloaded and decoded). Each app has one store; a picture in it has a name that an
// Image shows like any other ("web/3"), and the window draws its pixels scaled to the
// node. The store keeps the latest few dozen pictures and forgets the oldest beyond that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kaz {

class App;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // straight alpha, row by row from the top left
};

class PictureStore {
public:
    static constexpr std::string_view PREFIX = "web/";
    static constexpr std::size_t CAPACITY = 48;

    [[nodiscard]] static PictureStore& of(App& app);

    // Keeps the picture and answers the name it is shown by.
    std::string add(std::shared_ptr<const Picture> picture);
    // The picture of that name, or null (also for a name that is not of this store).
    [[nodiscard]] std::shared_ptr<const Picture> find(std::string_view name) const;
    [[nodiscard]] static bool isStoreName(std::string_view name) {
        return name.starts_with(PREFIX);
    }
    [[nodiscard]] std::size_t size() const { return mPictures.size(); }

private:
    struct Entry {
        std::string name;
        std::shared_ptr<const Picture> picture;
    };
    std::deque<Entry> mPictures;  // oldest first
    std::uint64_t mLast = 0;
};

}  // namespace kaz
