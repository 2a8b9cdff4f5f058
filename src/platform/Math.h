// Small value types of the scene graph: 2D and 3D vectors and an RGBA colour.
#pragma once

#include <cmath>
#include <cstdint>

namespace kaz {

struct Vec2 {
    float x = 0.0F;
    float y = 0.0F;

    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    // Compares exactly, with no tolerance: results that differ only by rounding are unequal, and a
    // NaN equals nothing, itself included.
    friend bool operator==(Vec2 a, Vec2 b) = default;
};

struct Vec3 {
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;

    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend bool operator==(Vec3 a, Vec3 b) = default;
};

// Channels run 0..1; fromRgba8 takes the 0..255 form the game's colour settings use.
struct Color {
    float r = 1.0F;
    float g = 1.0F;
    float b = 1.0F;
    float a = 1.0F;

    static constexpr Color fromRgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                     std::uint8_t a = 255) {
        // Dividing by 255 makes both ends exact: 0 gives 0, 255 gives 1, and 51 gives about 0.2.
        return {static_cast<float>(r) / 255.0F, static_cast<float>(g) / 255.0F,
                static_cast<float>(b) / 255.0F, static_cast<float>(a) / 255.0F};
    }
    friend bool operator==(Color a, Color b) = default;
};

inline constexpr Color kWhite{1.0F, 1.0F, 1.0F, 1.0F};
inline constexpr Color kBlack{0.0F, 0.0F, 0.0F, 1.0F};

// t is not clamped: from 10 to 20, 0.25 gives 12.5 and 1.5 gives 25. For finite values t = 0 gives
// exactly a, while rounding can leave t = 1 slightly off b.
inline float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
inline Vec2 lerp(Vec2 a, Vec2 b, float t) {
    return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)};
}
inline Vec3 lerp(Vec3 a, Vec3 b, float t) {
    return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t)};
}
// Blends alpha like the other channels, without weighting the colour by it; a t outside 0..1 can
// take channels out of their range.
inline Color lerp(Color a, Color b, float t) {
    return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)};
}

}  // namespace kaz
