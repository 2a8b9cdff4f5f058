// Plain-text log lines without levels. Each app has one Log; lines go to stderr
// unless a sink (or none) is set. Tokens and secrets are never passed here.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace kaz {

class Log {
public:
    using Sink = std::function<void(std::string_view)>;

    Log();

    // Replaces the sink; an empty function drops every line.
    void setSink(Sink sink);
    void toStderr();

    void line(std::string_view text) const;

    // Concatenates the pieces as they print on a stream (bools as true/false).
    template <class... Parts>
    void operator()(const Parts&... parts) const {
        if (!mSink) {
            return;
        }
        std::ostringstream out;
        out << std::boolalpha;
        (out << ... << parts);
        line(out.str());
    }

private:
    Sink mSink;
};

}  // namespace kaz
