#include "platform/RichText.h"

#include <cctype>

namespace kaz {

namespace {

// Takes exactly six digits of either case, each shifting the value by four bits: "FF8000" gives
// 0xFF8000. Anything else gives no value, which is also how isTag tells a colour tag from text.
std::optional<std::uint32_t> hexColour(std::string_view digits) {
    if (digits.size() != 6) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isxdigit(u) == 0) {
            return std::nullopt;
        }
        const std::uint32_t nibble = std::isdigit(u) != 0
                                         ? static_cast<std::uint32_t>(u - '0')
                                         : static_cast<std::uint32_t>(std::tolower(u) - 'a' + 10);
        value = value * 16U + nibble;
    }
    return value;
}

struct Reader {
    std::vector<RichLine> lines{RichLine{}};
    std::vector<std::uint32_t> colours;
    std::vector<RichLine::Align> aligns;
    int boldDepth = 0;
    bool lineStarted = false;

    void text(std::string_view piece) {
        if (piece.empty()) {
            return;
        }
        RichLine& line = lines.back();
        // Only the first non-empty piece fixes the alignment; an align tag later in the line takes
        // effect from the next line.
        if (!lineStarted) {
            line.align = aligns.empty() ? RichLine::Align::Default : aligns.back();
            lineStarted = true;
        }
        RichRun run;
        if (!colours.empty()) {
            run.rgb = colours.back();
        }
        run.bold = boldDepth > 0;
        // Tags that change nothing in the end leave no seam: "a<b></b>b" becomes the single run
        // "ab".
        if (!line.runs.empty() && line.runs.back().rgb == run.rgb &&
            line.runs.back().bold == run.bold) {
            line.runs.back().text.append(piece);
            return;
        }
        run.text = std::string(piece);
        line.runs.push_back(std::move(run));
    }

    void newLine() {
        // A line that ends without text still takes the alignment open at its break.
        if (!lineStarted) {
            lines.back().align = aligns.empty() ? RichLine::Align::Default : aligns.back();
        }
        lines.emplace_back();
        lineStarted = false;
    }

    static bool isTag(std::string_view inner) {
        if (inner == "lt" || inner == "b" || inner == "/b" || inner == "/color" ||
            inner == "/align" || inner == "align=left" || inner == "align=right" ||
            inner == "align=center") {
            return true;
        }
        return !inner.empty() && inner.front() == '#' && hexColour(inner.substr(1)).has_value();
    }

    // Applies a tag that isTag accepts.
    void tag(std::string_view inner) {
        if (inner == "lt") {
            text("<");
        } else if (inner == "b") {
            ++boldDepth;
        } else if (inner == "/b") {
            // Clamped at zero, so a stray closing tag does not cancel a later opening one.
            boldDepth = boldDepth > 0 ? boldDepth - 1 : 0;
        } else if (inner == "/color") {
            if (!colours.empty()) {
                colours.pop_back();
            }
        } else if (inner == "/align") {
            if (!aligns.empty()) {
                aligns.pop_back();
            }
        } else if (inner == "align=left") {
            aligns.push_back(RichLine::Align::Left);
        } else if (inner == "align=right") {
            aligns.push_back(RichLine::Align::Right);
        } else if (inner == "align=center") {
            aligns.push_back(RichLine::Align::Center);
        } else if (!inner.empty() && inner.front() == '#') {
            // isTag has already parsed these digits, so the white fallback is not reached from
            // parseRichText.
            colours.push_back(hexColour(inner.substr(1)).value_or(0xFFFFFFU));
        }
    }
};

}  // namespace

// plainFrom marks the start of text not yet handed over and i the character being examined. Text
// is handed over only at a line break, a recognised tag or the end, so unknown tags stay inside it
// untouched.
std::vector<RichLine> parseRichText(std::string_view markup) {
    Reader reader;
    std::size_t plainFrom = 0;
    std::size_t i = 0;
    while (i < markup.size()) {
        const char c = markup[i];
        if (c == '\n') {
            reader.text(markup.substr(plainFrom, i - plainFrom));
            reader.newLine();
            plainFrom = ++i;
            continue;
        }
        if (c == '<') {
            const std::size_t close = markup.find('>', i + 1);
            if (close != std::string_view::npos) {
                const std::string_view inner = markup.substr(i + 1, close - i - 1);
                const std::string_view before = markup.substr(plainFrom, i - plainFrom);
                if (Reader::isTag(inner)) {
                    // The text before the tag keeps the style in effect before it.
                    reader.text(before);
                    reader.tag(inner);
                    i = close + 1;
                    plainFrom = i;
                    continue;
                }
            }
        }
        // Moves on by one character even after a rejected "<", so a tag starting inside the
        // rejected stretch is still found: in "<<b>x" the first "<" stays as text and "<b>" turns
        // bold on.
        ++i;
    }
    reader.text(markup.substr(plainFrom));
    // The last line has no break to settle its alignment, so an empty one is settled here.
    if (!reader.lineStarted) {
        reader.lines.back().align =
            reader.aligns.empty() ? RichLine::Align::Default : reader.aligns.back();
    }
    return reader.lines;
}

// Only "<" can open a tag, so ">" passes unchanged: "a<b>" becomes "a<lt>b>". A "\r\n" pair
// becomes two spaces.
std::string escapeMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '<') {
            out += "<lt>";
        } else if (c == '\n' || c == '\r') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Stricter than the parser: "a < b" is reported as not plain although parsing would leave its text
// unchanged.
bool isPlainText(std::string_view text) {
    return text.find('<') == std::string_view::npos && text.find('\n') == std::string_view::npos;
}

}  // namespace kaz
