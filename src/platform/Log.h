// Plain-text log lines without levels. Each app has one Log; lines go to stderr
// unless a sink (or none) is set. Tokens and secrets are never passed here.
#pragma once

#include <algorithm>
#include <charconv>
#include <concepts>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace kaz {

class Log {
public:
    using Sink = std::function<void(std::string_view)>;

    Log();

    // Replaces the sink; an empty function drops every line.
    void setSink(Sink sink);
    void toStderr();

    void line(std::string_view text) const;

    // Concatenates the pieces as they print on a stream (bools as true/false, floating
    // point with six significant digits). Text and numbers are appended directly: a stream
    // per line costs more than the rest of a busy frame.
    template <class... Parts>
    void operator()(const Parts&... parts) const {
        if (!mSink) {
            return;
        }
        std::string text;
        text.reserve(64);
        (append(text, parts), ...);
        line(text);
    }

private:
    template <class T>
    static void append(std::string& text, const T& part) {
        if constexpr (std::is_same_v<T, bool>) {
            const std::string_view word = part ? "true" : "false";
            text.append(word.data(), word.size());
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            const std::string_view piece(part);
            text.append(piece.data(), piece.size());
        } else if constexpr (std::is_same_v<T, char>) {
            text += part;
        } else if constexpr (std::integral<T>) {
            // Written in place (an append of a local buffer trips a false -Wrestrict).
            const std::size_t at = text.size();
            text.resize(at + 24);
            const auto end = std::to_chars(text.data() + at, text.data() + text.size(), part);
            text.resize(static_cast<std::size_t>(end.ptr - text.data()));
        } else if constexpr (std::floating_point<T>) {
            // As %g writes it (not to_chars: the browser build's C++ library has no
            // floating-point form of it).
            char written[32];
            const int n = std::snprintf(written, sizeof written, "%g", static_cast<double>(part));
            text.append(written, static_cast<std::size_t>(std::max(n, 0)));
        } else {
            std::ostringstream out;
            out << std::boolalpha << part;
            text += out.str();
        }
    }

    Sink mSink;
};

}  // namespace kaz
