// The rich-text markup of the game's labels, read into lines of styled runs for drawing:
// "<align=left>" / "<align=right>" / "<align=center>" closed by "</align>", a colour as six
// hexadecimal digits after "<#" closed by "</color>", bold "<b>" ... "</b>", and "<lt>" for
// a literal "<" (what `escapeMarkup` writes for text that must show as it is). Tags nest;
// a closing tag with nothing open is dropped, and anything that is not one of these tags
// stays as text. A line takes the alignment in effect where its first text starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kaz {

struct RichRun {
    std::string text;
    std::optional<std::uint32_t> rgb;  // 0xRRGGBB; none: the label's own colour
    bool bold = false;
    friend bool operator==(const RichRun&, const RichRun&) = default;
};

struct RichLine {
    enum class Align : std::uint8_t { Default, Left, Center, Right };
    Align align = Align::Default;  // Default: the label's own alignment
    std::vector<RichRun> runs;
};

// Splits at line breaks; a run never holds a line break and neighbouring runs of one
// style are merged.
[[nodiscard]] std::vector<RichLine> parseRichText(std::string_view markup);

// The text as markup that shows it exactly as it is: every "<" becomes "<lt>", and line
// breaks become spaces (a line from outside stays one line).
[[nodiscard]] std::string escapeMarkup(std::string_view text);

// Whether the text holds nothing that the markup changes (drawn as it stands).
[[nodiscard]] bool isPlainText(std::string_view text);

}  // namespace kaz
