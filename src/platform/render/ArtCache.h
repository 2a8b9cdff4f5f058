// The painted pictures of earlier runs, kept in a folder of the data folder, so that a start
// shows its first frame without painting again what the last one painted. Pictures are kept
// per pixel scale, in a sub-folder named by the game's version and the scale (the folders of
// other versions go when the cache opens), one file per picture and pixel size.
//
// A file is written whole to a temporary name and then renamed over the old one, so a
// reader sees an old file or a new one, never half of one. It names the picture, its size
// and the art's fingerprint (the typeface it was painted with) and carries a checksum of its
// pixels: a file that does not say exactly what was asked for, is short or has other pixels
// is a miss, and the picture is painted and written afresh.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Math.h"
#include "platform/render/art/Bitmap.h"

namespace kaz {

class ArtCache {
public:
    // `folder` is the cache's own folder (made when missing); `version` the game's version;
    // `fingerprint` whatever else changes the painted pixels (the typeface file). An empty
    // folder makes a cache that keeps nothing.
    ArtCache(std::filesystem::path folder, const std::string& version, std::string fingerprint);

    // The picture painted for `sprite` on a node of layout size `layout` at `scale` pixels a
    // unit, `width` x `height` pixels, if kept.
    [[nodiscard]] std::optional<Bitmap> load(std::string_view sprite, Vec2 layout, float scale,
                                             int width, int height) const;
    // Keeps a painted picture; false (and nothing kept) when it cannot be written.
    bool store(std::string_view sprite, Vec2 layout, float scale, const Bitmap& bitmap) const;

    // The file that keeps a picture (for tests that damage it).
    [[nodiscard]] std::filesystem::path fileOf(std::string_view sprite, Vec2 layout, float scale,
                                               int width, int height) const;
    // At most this many pixel scales are kept (a window resized often makes many).
    static constexpr int MAX_SCALES = 3;
    [[nodiscard]] bool enabled() const { return !mFolder.empty(); }

    // The fingerprint of a typeface file: its size and time of change ("" when missing).
    [[nodiscard]] static std::string fileFingerprint(const std::filesystem::path& file);

private:
    [[nodiscard]] std::string keyOf(std::string_view sprite, Vec2 layout, int width,
                                    int height) const;
    [[nodiscard]] std::filesystem::path scaleFolder(float scale) const;
    void removeOtherVersions() const;
    void keepFewScales(const std::filesystem::path& current) const;

    std::filesystem::path mFolder;
    std::string mVersion;
    std::string mFingerprint;
};

}  // namespace kaz
