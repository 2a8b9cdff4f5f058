// The art's typeface, loaded from its file through FreeType rather than looked up by name,
// so the pictures come out the same on every machine. Internal to the art folder.
#pragma once

#include <memory>
#include <string>

// NOLINTNEXTLINE(bugprone-reserved-identifier): cairo's own
typedef struct _cairo_font_face cairo_font_face_t;

namespace kaz::art {

// The bold face of the art's numerals and labels, as Debian's fonts-dejavu-core installs it.
inline constexpr const char* DEFAULT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline constexpr const char* DEFAULT_LABEL_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct FontDeleter {
    void operator()(cairo_font_face_t* face) const;
};
using FontPtr = std::unique_ptr<cairo_font_face_t, FontDeleter>;

// Null when the file cannot be read as a font.
FontPtr loadFont(const std::string& path);

}  // namespace kaz::art
