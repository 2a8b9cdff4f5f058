// The relay fuzz target's input: a first byte of options, then steps, each a byte that
// picks one of the fuzzed connections (bit 7: close it and open it again first), a
// little-endian 16-bit length, that many bytes of frame, and a byte of tenths of a second
// the clock moves after it. The seed writer builds valid sessions in the same form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kaz::fuzz {

inline constexpr int kFuzzedConnections = 4;

struct Step {
    int connection = 0;
    bool reopen = false;
    std::string frame;
    std::uint8_t tenths = 0;
};

inline std::string encode(std::uint8_t options, const std::vector<Step>& steps) {
    std::string out(1, static_cast<char>(options));
    for (const Step& step : steps) {
        out.push_back(
            static_cast<char>((step.connection % kFuzzedConnections) | (step.reopen ? 0x80 : 0)));
        out.push_back(static_cast<char>(step.frame.size() & 0xff));
        out.push_back(static_cast<char>((step.frame.size() >> 8) & 0xff));
        out.append(step.frame);
        out.push_back(static_cast<char>(step.tenths));
    }
    return out;
}

// Reads as many whole or partial steps as the bytes hold.
inline std::vector<Step> decode(const std::uint8_t* data, std::size_t size) {
    std::vector<Step> steps;
    std::size_t at = 1;
    while (at + 3 <= size) {
        Step step;
        step.connection = (data[at] & 0x7f) % kFuzzedConnections;
        step.reopen = (data[at] & 0x80) != 0;
        const std::size_t length = data[at + 1] | (static_cast<std::size_t>(data[at + 2]) << 8);
        at += 3;
        const std::size_t take = std::min(length, size - at);
        step.frame.assign(reinterpret_cast<const char*>(data + at), take);
        at += take;
        if (at < size) {
            step.tenths = data[at++];
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

}  // namespace kaz::fuzz
