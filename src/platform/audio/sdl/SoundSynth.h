// The game's own sounds, made at start from a few oscillators and noise rather than read
// from files: soft clicks, card swishes, chimes, short melodies and a gentle music loop.
// Each clip is mono floating-point samples in -1..1; `toWav` packs them as a 16-bit WAV
// file in memory, which the mixer reads as it would a file on disk.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <span>
#include <string_view>
#include <vector>

namespace kaz::synth {

inline constexpr int SAMPLE_RATE = 44100;

// The clip of that name (one of the sound list's clips, platform/SoundList.h); empty
// for a name it does not know. The music loops seamlessly: its end runs into its start.
[[nodiscard]] std::vector<float> clip(std::string_view name, int rate = SAMPLE_RATE);
[[nodiscard]] std::span<const std::string_view> names();

[[nodiscard]] std::vector<std::uint8_t> toWav(std::span<const float> samples, int rate);

// Makes every clip of `names()` on worker threads from the moment it is made, so that the
// game can open its window meanwhile; take() waits for one clip and hands it over.
// Clips that `skip` names are not made (a copy kept from an earlier start stands in).
class Workshop {
public:
    using Skip = std::function<bool(std::string_view name)>;
    explicit Workshop(int rate = SAMPLE_RATE, const Skip& skip = {});
    [[nodiscard]] int rate() const { return mRate; }
    // The clip of that name (once: a second take of it is empty), empty for an unknown name.
    [[nodiscard]] std::vector<float> take(std::string_view name);

private:
    int mRate;
    std::vector<std::future<std::vector<float>>> mClips;  // parallel to names()
};

}  // namespace kaz::synth
