// Turns downloaded bytes into a picture's pixels (SDL2_image, from memory). Only PNG and
// JPEG are taken, and only up to MAX_SIDE pixels a side: the size is read from the file's
// header before anything is decoded, so a small file that claims a huge picture costs
// nothing. Safe to call from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/Pictures.h"

namespace kaz {

struct DecodedPicture {
    std::shared_ptr<const Picture> picture;  // null on failure
    std::string error;
};

class PictureDecoder {
public:
    static constexpr int MAX_SIDE = 2048;

    [[nodiscard]] static DecodedPicture decode(std::string_view bytes);
    // The largest centred square of the picture, cut round like the avatars (transparent
    // outside the circle, with a soft edge).
    [[nodiscard]] static std::shared_ptr<const Picture> roundCrop(const Picture& picture);
    // The width and height a PNG or JPEG header states; false for anything else.
    static bool headerSize(std::string_view bytes, int& width, int& height);
};

}  // namespace kaz
