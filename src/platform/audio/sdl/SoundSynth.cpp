#include "platform/audio/sdl/SoundSynth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/Background.h"
#include "platform/SoundList.h"

namespace kaz::synth {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Every clip of the sound list: the effects, then the music.
constexpr std::array<std::string_view, NUM_OF_SFX + NUM_OF_MUSIC> kNames = [] {
    std::array<std::string_view, NUM_OF_SFX + NUM_OF_MUSIC> names{};
    std::size_t i = 0;
    for (const char* name : SFX_CLIP_NAMES) {
        names[i++] = name;
    }
    for (const char* name : MUSIC_CLIP_NAMES) {
        names[i++] = name;
    }
    return names;
}();

double midi(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// A small, deterministic noise source (the same sounds on every start).
struct Noise {
    std::uint32_t state = 0x9E3779B9U;
    float next() {
        state ^= state << 13U;
        state ^= state >> 17U;
        state ^= state << 5U;
        return static_cast<float>(state) / 2147483648.0F - 1.0F;
    }
};

class Track {
public:
    Track(double seconds, int rate)
        : mRate(rate), mOut(static_cast<std::size_t>(seconds * rate), 0.0F) {}

    [[nodiscard]] int rate() const { return mRate; }
    std::vector<float>& samples() { return mOut; }

    // A bell-like tone: a few decaying partials, a soft attack.
    void bell(double at, double freq, double length, float gain, double decay = 6.0) {
        static constexpr std::array<std::pair<double, float>, 3> partials{
            {{1.0, 1.0F}, {2.0, 0.35F}, {3.01, 0.12F}}};
        for (const auto& [ratio, level] : partials) {
            tone(at, freq * ratio, length, gain * level, decay * ratio, 0.004);
        }
    }

    // A sine with an exponential decay and a linear attack, added in.
    void tone(double at, double freq, double length, float gain, double decay, double attack,
              double glideTo = 0.0) {
        const auto first = static_cast<std::size_t>(at * mRate);
        const auto count = static_cast<std::size_t>(length * mRate);
        const double step = std::exp(-decay / mRate);
        const auto attackSamples = static_cast<std::size_t>(attack * mRate) + 1U;
        const auto fadeSamples = std::min(count, static_cast<std::size_t>(0.01 * mRate) + 1U);
        // A rotating phasor: two multiplies a sample instead of a sine.
        double w = kTwoPi * freq / mRate;
        double re = 1.0;
        double im = 0.0;
        double cw = std::cos(w);
        double sw = std::sin(w);
        const double glideStep =
            glideTo > 0.0 ? (glideTo - freq) / static_cast<double>(count) : 0.0;
        double env = 1.0;
        for (std::size_t i = 0; i < count; ++i) {
            if (glideStep != 0.0 && i % 64 == 0) {
                w = kTwoPi * (freq + glideStep * static_cast<double>(i)) / mRate;
                cw = std::cos(w);
                sw = std::sin(w);
            }
            const double nextRe = re * cw - im * sw;
            im = re * sw + im * cw;
            re = nextRe;
            double shaped = env;
            env *= step;
            if (i < attackSamples) {
                shaped *= static_cast<double>(i) / static_cast<double>(attackSamples);
            }
            if (count - i < fadeSamples) {  // no click at the end
                shaped *= static_cast<double>(count - i) / static_cast<double>(fadeSamples);
            }
            add(first + i, static_cast<float>(im * shaped) * gain);
        }
    }

    // Noise shaped by a rise-and-fall envelope and a moving low-pass: a card's swish.
    void swish(double at, double length, float gain, double brightFrom, double brightTo) {
        const auto first = static_cast<std::size_t>(at * mRate);
        const auto count = static_cast<std::size_t>(length * mRate);
        float low = 0.0F;
        float lower = 0.0F;
        for (std::size_t i = 0; i < count; ++i) {
            const double x = static_cast<double>(i) / static_cast<double>(count);
            const double cutoff = brightFrom + (brightTo - brightFrom) * x;
            const auto k = static_cast<float>(1.0 - std::exp(-kTwoPi * cutoff / mRate));
            low += k * (mNoise.next() - low);
            lower += k * (low - lower);
            const double env = std::sin(M_PI * std::pow(x, 0.6));
            add(first + i, static_cast<float>((low - lower * 0.5F) * env) * gain);
        }
    }

    void add(std::size_t index, float value) {
        if (index < mOut.size()) {
            mOut[index] += value;
        }
    }

private:
    int mRate;
    std::vector<float> mOut;
    Noise mNoise;
};

// Keeps the clip inside -peak..peak without changing quiet clips.
void limit(std::vector<float>& samples, float peak) {
    float most = 0.0F;
    for (const float s : samples) {
        most = std::max(most, std::fabs(s));
    }
    if (most > peak) {
        for (float& s : samples) {
            s *= peak / most;
        }
    }
}

// Scales the clip so that its loudest sample reaches `peak`.
void normalise(std::vector<float>& samples, float peak) {
    float most = 0.0F;
    for (const float s : samples) {
        most = std::max(most, std::fabs(s));
    }
    if (most > 0.0F) {
        for (float& s : samples) {
            s *= peak / most;
        }
    }
}

// Eight bars of soft chords with a plucked arpeggio over them, at 92 beats a minute.
std::vector<float> music(int rate) {
    constexpr double beat = 60.0 / 92.0;
    constexpr int bars = 8;
    constexpr double length = bars * 4 * beat;
    // Two rounds of C major 7, A minor 7, F major 7, G 6 (as MIDI notes).
    constexpr std::array<std::array<int, 4>, 4> chords{
        {{48, 55, 64, 71}, {45, 52, 60, 67}, {41, 48, 57, 64}, {43, 50, 59, 64}}};
    Track track(length + 3.0, rate);  // room for the last notes' tails, folded back below
    for (int bar = 0; bar < bars; ++bar) {
        const auto& chord = chords[static_cast<std::size_t>(bar % 4)];
        const double start = bar * 4 * beat;
        for (const int note : chord) {
            track.tone(start, midi(note), 4 * beat + 0.6, 0.05F, 0.35, 0.25);
        }
        track.tone(start, midi(chord[0] - 12), 4 * beat, 0.09F, 0.6, 0.02);
        static constexpr std::array<int, 8> pattern{0, 1, 2, 3, 2, 1, 2, 3};
        for (int step = 0; step < 8; ++step) {
            const int note =
                chord[static_cast<std::size_t>(pattern[static_cast<std::size_t>(step)])] + 12;
            track.bell(start + step * beat * 0.5, midi(note), 1.2, 0.05F, 4.5);
        }
    }
    std::vector<float> out(track.samples().begin(),
                           track.samples().begin() + static_cast<std::ptrdiff_t>(length * rate));
    // What rings past the end sounds again at the start, so the loop has no seam.
    for (std::size_t i = out.size(); i < track.samples().size(); ++i) {
        out[i - out.size()] += track.samples()[i];
    }
    // The loop plays at a third of full volume under the effects: bring it to full scale.
    normalise(out, 0.8F);
    return out;
}

}  // namespace

std::span<const std::string_view> names() {
    return kNames;
}

std::vector<float> clip(std::string_view name, int rate) {
    if (name == clipName(Music::TABLE)) {
        return music(rate);
    }
    std::vector<float> out;
    if (name == clipName(Sfx::TAP)) {  // a soft wooden click
        Track t(0.09, rate);
        t.tone(0.0, 1250.0, 0.09, 0.45F, 60.0, 0.001);
        t.tone(0.0, 2600.0, 0.05, 0.15F, 110.0, 0.0005);
        out = std::move(t.samples());
    } else if (name == clipName(Sfx::CARD_MOVE)) {  // a card sliding over felt
        Track t(0.16, rate);
        t.swish(0.0, 0.16, 1.6F, 900.0, 4500.0);
        out = std::move(t.samples());
    } else if (name == clipName(Sfx::COLOR_SET)) {  // a two-note chime
        Track t(0.7, rate);
        t.bell(0.0, midi(88), 0.6, 0.28F);
        t.bell(0.09, midi(95), 0.6, 0.24F);
        out = std::move(t.samples());
    } else if (name == clipName(Sfx::LOSE)) {  // three falling notes
        Track t(1.1, rate);
        const std::array<int, 3> notes{67, 64, 60};
        for (std::size_t i = 0; i < notes.size(); ++i) {
            t.tone(static_cast<double>(i) * 0.22, midi(notes[i]), 0.6, 0.3F, 3.5, 0.02);
            t.tone(static_cast<double>(i) * 0.22, midi(notes[i] - 12), 0.6, 0.15F, 3.5, 0.02);
        }
        out = std::move(t.samples());
    } else if (name == clipName(Sfx::WIN)) {  // a rising arpeggio that rings out
        Track t(1.4, rate);
        const std::array<int, 4> notes{72, 76, 79, 84};
        for (std::size_t i = 0; i < notes.size(); ++i) {
            t.bell(static_cast<double>(i) * 0.11, midi(notes[i]), 1.0, 0.25F, 3.0);
        }
        out = std::move(t.samples());
    } else if (name == clipName(Sfx::ALERT)) {  // two quick blips
        Track t(0.3, rate);
        t.tone(0.0, 880.0, 0.1, 0.3F, 18.0, 0.003);
        t.tone(0.14, 1175.0, 0.12, 0.3F, 18.0, 0.003);
        out = std::move(t.samples());
    } else if (name == clipName(Sfx::REVERSE)) {  // a sweep up and back down
        Track t(0.36, rate);
        t.tone(0.0, 420.0, 0.18, 0.3F, 4.0, 0.01, 900.0);
        t.tone(0.17, 900.0, 0.19, 0.3F, 6.0, 0.005, 420.0);
        t.swish(0.0, 0.34, 0.5F, 700.0, 2500.0);
        out = std::move(t.samples());
    } else if (name == clipName(Sfx::DRAW_TWO)) {  // two swishes over a soft thump
        Track t(0.42, rate);
        t.swish(0.0, 0.14, 1.3F, 1000.0, 4000.0);
        t.swish(0.15, 0.14, 1.3F, 1000.0, 4000.0);
        t.tone(0.0, 110.0, 0.25, 0.4F, 14.0, 0.004, 70.0);
        out = std::move(t.samples());
    } else if (name == clipName(Sfx::ONE_CARD_CALL)) {  // a bright chord that rings
        Track t(0.9, rate);
        for (const int note : {76, 81, 85, 88}) {
            t.bell(0.0, midi(note), 0.85, 0.16F, 3.5);
        }
        out = std::move(t.samples());
    } else if (name == clipName(Sfx::LEVEL_UP)) {  // a quick run up, then a held chord
        Track t(1.6, rate);
        const std::array<int, 5> run{67, 71, 74, 79, 83};
        for (std::size_t i = 0; i < run.size(); ++i) {
            t.bell(static_cast<double>(i) * 0.07, midi(run[i]), 0.4, 0.18F, 6.0);
        }
        for (const int note : {79, 83, 86, 91}) {
            t.bell(0.42, midi(note), 1.1, 0.15F, 2.2);
        }
        out = std::move(t.samples());
    }
    limit(out, 0.9F);
    return out;
}

std::vector<std::uint8_t> toWav(std::span<const float> samples, int rate) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2U);
    std::vector<std::uint8_t> out;
    out.reserve(44U + dataBytes);
    const auto text = [&](std::string_view tag) {
        for (const char c : tag) {
            out.push_back(static_cast<std::uint8_t>(c));
        }
    };
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(
                static_cast<std::uint8_t>((v >> (8U * static_cast<unsigned>(i))) & 0xFFU));
        }
    };
    const auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFFU));
        out.push_back(static_cast<std::uint8_t>(v >> 8U));
    };
    const auto r = static_cast<std::uint32_t>(rate);
    text("RIFF");
    u32(36U + dataBytes);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(r);
    u32(r * 2U);
    u16(2);
    u16(16);
    text("data");
    u32(dataBytes);
    for (const float s : samples) {
        const auto v =
            static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0F, 1.0F) * 32767.0F));
        u16(static_cast<std::uint16_t>(v));
    }
    return out;
}

Workshop::Workshop(int rate, const Skip& skip) : mRate(rate) {
    for (const std::string_view name : kNames) {
        if (skip && skip(name)) {
            mClips.emplace_back();  // not valid: take() hands out nothing
        } else {
            mClips.push_back(inBackground([name, rate] { return clip(name, rate); }));
        }
    }
}

std::vector<float> Workshop::take(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name && mClips[i].valid()) {
            return mClips[i].get();
        }
    }
    return {};
}

}  // namespace kaz::synth
