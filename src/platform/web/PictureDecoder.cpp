#include "platform/web/PictureDecoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace kaz {

namespace {

// Shifts bytes in, most significant first: 0x01 0x2C gives 1 * 256 + 44 = 300. The cast to
// unsigned char keeps a byte of 0x80 or more from being sign-extended. Nothing is bounds-checked
// here; callers check the length first.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8U) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// The 8-byte signature is followed by the IHDR chunk: its type at offset 12, width at 16 and
// height at 20, so 24 bytes are enough.
bool pngSize(std::string_view bytes, int& width, int& height) {
    static constexpr char SIGNATURE[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 24 || bytes.substr(0, 8) != std::string_view(SIGNATURE, 8) ||
        bytes.substr(12, 4) != "IHDR") {
        return false;
    }
    // A stated size can exceed an int. Capped at 2^30 it stays positive and far above MAX_SIDE, so
    // decode still refuses it.
    width = static_cast<int>(std::min<std::uint32_t>(bigEndian(bytes, 16, 4), 1U << 30U));
    height = static_cast<int>(std::min<std::uint32_t>(bigEndian(bytes, 20, 4), 1U << 30U));
    return true;
}

// Walks the JPEG's markers to the first start-of-frame, which holds the size.
bool jpegSize(std::string_view bytes, int& width, int& height) {
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xD8) {
        return false;
    }
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF) {
            return false;
        }
        const auto marker = static_cast<unsigned char>(bytes[at + 1]);
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;  // markers without a length
            continue;
        }
        const std::uint32_t length = bigEndian(bytes, at + 2, 2);
        if (length < 2) {
            return false;
        }
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (at + 9 > bytes.size()) {
                return false;
            }
            height = static_cast<int>(bigEndian(bytes, at + 5, 2));
            width = static_cast<int>(bigEndian(bytes, at + 7, 2));
            return true;
        }
        at += 2 + length;
    }
    return false;
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

}  // namespace

std::shared_ptr<const Picture> PictureDecoder::roundCrop(const Picture& picture) {
    const int side = std::min(picture.width, picture.height);
    auto out = std::make_shared<Picture>();
    if (side <= 0) {
        return out;
    }
    out->width = side;
    out->height = side;
    out->rgba.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4U);
    const int left = (picture.width - side) / 2;
    const int top = (picture.height - side) / 2;
    const float centre = static_cast<float>(side) * 0.5F;
    const float radius = centre * 0.94F;  // a margin, so that a ring around it shows
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const auto from =
                (static_cast<std::size_t>(top + y) * static_cast<std::size_t>(picture.width) +
                 static_cast<std::size_t>(left + x)) *
                4U;
            const auto to = (static_cast<std::size_t>(y) * static_cast<std::size_t>(side) +
                             static_cast<std::size_t>(x)) *
                            4U;
            std::memcpy(&out->rgba[to], &picture.rgba[from], 4);
            const float dx = static_cast<float>(x) + 0.5F - centre;
            const float dy = static_cast<float>(y) + 0.5F - centre;
            const float edge = std::clamp(radius - std::sqrt(dx * dx + dy * dy), 0.0F, 1.0F);
            out->rgba[to + 3] =
                static_cast<std::uint8_t>(static_cast<float>(out->rgba[to + 3]) * edge);
        }
    }
    return out;
}

bool PictureDecoder::headerSize(std::string_view bytes, int& width, int& height) {
    return pngSize(bytes, width, height) || jpegSize(bytes, width, height);
}

DecodedPicture PictureDecoder::decode(std::string_view bytes) {
    DecodedPicture out;
    int width = 0;
    int height = 0;
    if (!headerSize(bytes, width, height)) {
        out.error = "not a PNG or JPEG picture";
        return out;
    }
    if (width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE) {
        out.error = "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels is too large";
        return out;
    }
    // The decoders are loaded once, before any thread uses them.
    static std::once_flag once;
    std::call_once(once, [] { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); });
    // SDL reads straight from `bytes` without a copy, which works because the decoding ends before
    // this call returns.
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (source == nullptr) {
        out.error = SDL_GetError();
        return out;
    }
    // The 1 makes SDL_image close `source`, on failure too.
    const SurfacePtr loaded(IMG_Load_RW(source, 1));
    if (!loaded) {
        out.error = std::string("cannot decode the picture: ") + IMG_GetError();
        return out;
    }
    const SurfacePtr rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    // The decoded surface must have the size that passed the limit above.
    if (!rgba || rgba->w != width || rgba->h != height) {
        out.error = "cannot convert the picture";
        return out;
    }
    auto picture = std::make_shared<Picture>();
    picture->width = rgba->w;
    picture->height = rgba->h;
    const auto row = static_cast<std::size_t>(rgba->w) * 4U;
    picture->rgba.resize(row * static_cast<std::size_t>(rgba->h));
    // Copied row by row because a surface's pitch may include padding after the pixels.
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(&picture->rgba[row * static_cast<std::size_t>(y)],
                    static_cast<const std::uint8_t*>(rgba->pixels) +
                        static_cast<std::ptrdiff_t>(y) * rgba->pitch,
                    row);
    }
    out.picture = std::move(picture);
    return out;
}

}  // namespace kaz
