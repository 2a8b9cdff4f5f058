// libFuzzer target: the rich-text markup of the game's labels. Whatever the bytes, reading
// them must not crash and must give lines that the window can draw as they are: one line
// per line break, no empty run, no line break inside a run, neighbouring runs of different
// styles, never more text than was given. And text escaped for the markup must show exactly
// as it was typed, in the style of the markup around it: that is what keeps a player's
// chat line or name from changing how anything else looks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/RichText.h"

namespace {

void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

std::string shown(const kaz::RichLine& line) {
    std::string text;
    for (const kaz::RichRun& run : line.runs) {
        text += run.text;
    }
    return text;
}

// What escaped text shows: the text itself, with its line breaks as spaces.
std::string asShown(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\n', ' ');
    std::replace(out.begin(), out.end(), '\r', ' ');
    return out;
}

void checkLines(std::string_view markup) {
    const auto lines = kaz::parseRichText(markup);
    require(lines.size() ==
            static_cast<std::size_t>(std::count(markup.begin(), markup.end(), '\n')) + 1);
    std::size_t total = 0;
    for (const kaz::RichLine& line : lines) {
        for (std::size_t i = 0; i < line.runs.size(); ++i) {
            const kaz::RichRun& run = line.runs[i];
            require(!run.text.empty());
            require(run.text.find('\n') == std::string::npos);
            if (i > 0) {
                const kaz::RichRun& before = line.runs[i - 1];
                require(before.rgb != run.rgb || before.bold != run.bold);
            }
            total += run.text.size();
        }
    }
    require(total <= markup.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkLines(input);

    // Escaped, the text shows as it is, on one line, in the label's own style.
    const std::string escaped = kaz::escapeMarkup(input);
    checkLines(escaped);
    const auto plain = kaz::parseRichText(escaped);
    require(plain.size() == 1);
    require(shown(plain[0]) == asShown(input));
    require(plain[0].align == kaz::RichLine::Align::Default);
    for (const kaz::RichRun& run : plain[0].runs) {
        require(!run.rgb && !run.bold);
    }

    // Inside markup of its own, escaped text takes that markup's style and nothing else,
    // and what follows the markup is not touched by it.
    const std::string framed = "<align=left><#f1ff6f><b>" + escaped + "</b></color></align>after";
    const auto lines = kaz::parseRichText(framed);
    require(lines.size() == 1);
    require(shown(lines[0]) == asShown(input) + "after");
    if (!input.empty()) {
        require(lines[0].align == kaz::RichLine::Align::Left);
        require(lines[0].runs.size() == 2);
        require(lines[0].runs[0].bold && lines[0].runs[0].rgb == 0xf1ff6fU);
    }
    require(!lines[0].runs.back().bold && !lines[0].runs.back().rgb);

    // Text that the markup does not change is drawn as it stands.
    if (kaz::isPlainText(input)) {
        const auto same = kaz::parseRichText(input);
        require(same.size() == 1 && shown(same[0]) == input);
    }
    return 0;
}
