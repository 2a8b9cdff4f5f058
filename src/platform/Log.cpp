/*
 * Passes each line to a replaceable sink; the default one writes the text and a newline to stderr.
 */
#include "platform/Log.h"

#include <cstdio>

namespace kaz {

Log::Log() {
    toStderr();
}

void Log::setSink(Sink sink) {
    mSink = std::move(sink);
}

void Log::toStderr() {
    mSink = [](std::string_view text) {
        // Written by length, since a string_view need not end in a null character.
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
    };
}

void Log::line(std::string_view text) const {
    if (mSink) {
        mSink(text);
    }
}

}  // namespace kaz
