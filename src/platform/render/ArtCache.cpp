#include "platform/render/ArtCache.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace kaz {

namespace {

constexpr std::array<char, 8> kMagic{'K', 'A', 'Z', 'A', 'R', 'T', '1', '\n'};
// The header after the magic: the key's length, the picture's width and height, and the
// checksum of its pixels.
constexpr std::size_t kHeader = kMagic.size() + 4 + 4 + 4 + 8;
// No picture of the art is larger (ArtBook::MAX_SIDE squared) and no key longer.
constexpr std::uint64_t kMaxPixelBytes = 8192ULL * 8192ULL * 4ULL;
constexpr std::uint32_t kMaxKey = 4096;

std::uint64_t fnv(std::uint64_t hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

// A checksum of the pixels, eight bytes a step (a full-screen picture is megabytes).
std::uint64_t checksum(const std::vector<std::uint8_t>& pixels) {
    std::uint64_t hash = 1469598103934665603ULL;
    std::size_t i = 0;
    for (; i + 8 <= pixels.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, pixels.data() + i, 8);
        hash = (hash ^ word) * 1099511628211ULL;
        hash ^= hash >> 29U;
    }
    return fnv(hash, pixels.data() + i, pixels.size() - i);
}

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8U * static_cast<unsigned>(i))) & 0xFFU));
    }
}

void put64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>((v >> (8U * static_cast<unsigned>(i))) & 0xFFU));
    }
}

std::uint64_t get(const char* data, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8U) | static_cast<unsigned char>(data[i]);
    }
    return v;
}

// A name that is only letters, digits, dots and dashes, whatever the version says.
std::string safeName(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        out.push_back(plain ? c : '_');
    }
    return out.empty() ? std::string("_") : out;
}

// A float's bits, for a key that tells apart sizes a printed number would round together.
std::uint32_t bitsOf(float value) {
    std::uint32_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string hex(std::uint64_t v) {
    std::array<char, 17> text{};
    std::snprintf(text.data(), text.size(), "%016llx", static_cast<unsigned long long>(v));
    return {text.data(), 16};
}

}  // namespace

ArtCache::ArtCache(std::filesystem::path folder, const std::string& version,
                   std::string fingerprint)
    : mFolder(std::move(folder)),
      mVersion(safeName(version)),
      mFingerprint(std::move(fingerprint)) {
    if (!mFolder.empty()) {
        removeOtherVersions();
    }
}

std::string ArtCache::fileFingerprint(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        return "";
    }
    const auto changed = std::filesystem::last_write_time(file, ec);
    if (ec) {
        return "";
    }
    // The clock's count may be wider than 64 bits (the browser's library): the low 64 do.
    return std::to_string(size) + "@" +
           std::to_string(static_cast<long long>(changed.time_since_epoch().count()));
}

std::string ArtCache::keyOf(std::string_view sprite, Vec2 layout, int width, int height) const {
    return std::string(sprite)
        .append("|")
        .append(std::to_string(width))
        .append("x")
        .append(std::to_string(height))
        .append("|")
        .append(hex(bitsOf(layout.x)))
        .append(hex(bitsOf(layout.y)))
        .append("|")
        .append(mFingerprint);
}

std::filesystem::path ArtCache::scaleFolder(float scale) const {
    return mFolder / ("v" + mVersion + "-s" + std::to_string(std::lround(scale * 1000.0F)));
}

std::filesystem::path ArtCache::fileOf(std::string_view sprite, Vec2 layout, float scale, int width,
                                       int height) const {
    const std::string key = keyOf(sprite, layout, width, height);
    return scaleFolder(scale) / (hex(fnv(1469598103934665603ULL, key.data(), key.size())) + ".art");
}

void ArtCache::removeOtherVersions() const {
    std::error_code ec;
    const std::string ours = "v" + mVersion + "-s";
    for (const auto& entry : std::filesystem::directory_iterator(mFolder, ec)) {
        const std::string name = entry.path().filename().string();
        std::error_code kind;
        // Only the cache's own folders, never through a link.
        if (name.size() > 1 && name[0] == 'v' && name.rfind(ours, 0) != 0 &&
            entry.symlink_status(kind).type() == std::filesystem::file_type::directory) {
            std::filesystem::remove_all(entry.path(), kind);
        }
    }
}

void ArtCache::keepFewScales(const std::filesystem::path& current) const {
    std::error_code ec;
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> scales;
    const std::string ours = "v" + mVersion + "-s";
    for (const auto& entry : std::filesystem::directory_iterator(mFolder, ec)) {
        std::error_code kind;
        if (entry.path() != current && entry.path().filename().string().rfind(ours, 0) == 0 &&
            entry.symlink_status(kind).type() == std::filesystem::file_type::directory) {
            scales.emplace_back(std::filesystem::last_write_time(entry.path(), kind), entry.path());
        }
    }
    if (static_cast<int>(scales.size()) < MAX_SCALES) {
        return;
    }
    std::sort(scales.begin(), scales.end());  // the least recently written first
    for (std::size_t i = 0; i + (MAX_SCALES - 1) < scales.size(); ++i) {
        std::filesystem::remove_all(scales[i].second, ec);
    }
}

std::optional<Bitmap> ArtCache::load(std::string_view sprite, Vec2 layout, float scale, int width,
                                     int height) const {
    if (!enabled() || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height * 4U;
    const std::string key = keyOf(sprite, layout, width, height);
    if (bytes > kMaxPixelBytes || key.size() > kMaxKey) {
        return std::nullopt;
    }
    std::ifstream in(fileOf(sprite, layout, scale, width, height), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::array<char, kHeader> header{};
    if (!in.read(header.data(), header.size()) ||
        !std::equal(kMagic.begin(), kMagic.end(), header.begin())) {
        return std::nullopt;
    }
    const char* p = header.data() + kMagic.size();
    const auto keySize = static_cast<std::uint32_t>(get(p, 4));
    const auto w = static_cast<std::uint32_t>(get(p + 4, 4));
    const auto h = static_cast<std::uint32_t>(get(p + 8, 4));
    const std::uint64_t sum = get(p + 12, 8);
    if (keySize != key.size() || w != static_cast<std::uint32_t>(width) ||
        h != static_cast<std::uint32_t>(height)) {
        return std::nullopt;
    }
    std::string storedKey(keySize, '\0');
    if (!in.read(storedKey.data(), keySize) || storedKey != key) {
        return std::nullopt;  // another picture with the same file name
    }
    Bitmap bitmap(width, height);
    // The pixels are read as the bytes they are.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    char* const into = reinterpret_cast<char*>(bitmap.pixels.data());
    if (!in.read(into, static_cast<std::streamsize>(bytes)) ||
        in.peek() != std::char_traits<char>::eof() || checksum(bitmap.pixels) != sum) {
        return std::nullopt;  // short, longer than it says, or other pixels
    }
    return bitmap;
}

bool ArtCache::store(std::string_view sprite, Vec2 layout, float scale,
                     const Bitmap& bitmap) const {
    if (!enabled() || bitmap.empty() ||
        bitmap.pixels.size() != static_cast<std::size_t>(bitmap.width) * bitmap.height * 4U) {
        return false;
    }
    const std::string key = keyOf(sprite, layout, bitmap.width, bitmap.height);
    if (bitmap.pixels.size() > kMaxPixelBytes || key.size() > kMaxKey) {
        return false;
    }
    const std::filesystem::path folder = scaleFolder(scale);
    std::error_code ec;
    if (std::filesystem::create_directories(folder, ec)) {
        keepFewScales(folder);
    }
    if (ec) {
        return false;
    }
    std::string header(kMagic.begin(), kMagic.end());
    put32(header, static_cast<std::uint32_t>(key.size()));
    put32(header, static_cast<std::uint32_t>(bitmap.width));
    put32(header, static_cast<std::uint32_t>(bitmap.height));
    put64(header, checksum(bitmap.pixels));
    header += key;
    const std::filesystem::path file = fileOf(sprite, layout, scale, bitmap.width, bitmap.height);
    // A name of its own for each writer (threads of this run, other runs on the same folder).
    static std::atomic<std::uint64_t> writes{0};
    std::filesystem::path temporary = file;
    temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++writes);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
        // The pixels are written as the bytes they are.
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
        const char* const from = reinterpret_cast<const char*>(bitmap.pixels.data());
        out.write(from, static_cast<std::streamsize>(bitmap.pixels.size()));
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace kaz
