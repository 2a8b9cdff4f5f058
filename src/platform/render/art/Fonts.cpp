#include "platform/render/art/Fonts.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>

#include <memory>
#include FT_FREETYPE_H

namespace kaz::art {

namespace {

// Each face has its own FreeType library, released with the face when cairo drops its last
// reference (cairo may keep a face cached after the book that loaded it is gone).
struct LoadedFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    LoadedFace() = default;
    LoadedFace(const LoadedFace&) = delete;
    LoadedFace& operator=(const LoadedFace&) = delete;
    ~LoadedFace() {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
};

void releaseFace(void* data) {
    const std::unique_ptr<LoadedFace> owned(static_cast<LoadedFace*>(data));
}

const cairo_user_data_key_t kFaceKey{};

}  // namespace

void FontDeleter::operator()(cairo_font_face_t* face) const {
    cairo_font_face_destroy(face);
}

FontPtr loadFont(const std::string& path) {
    auto loaded = std::make_unique<LoadedFace>();
    if (FT_Init_FreeType(&loaded->library) != 0) {
        return nullptr;
    }
    if (FT_New_Face(loaded->library, path.c_str(), 0, &loaded->face) != 0) {
        loaded->face = nullptr;
        return nullptr;
    }
    FontPtr face(cairo_ft_font_face_create_for_ft_face(loaded->face, 0));
    if (cairo_font_face_status(face.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(face.get(), &kFaceKey, loaded.get(), releaseFace) !=
            CAIRO_STATUS_SUCCESS) {
        face.reset();
        return nullptr;
    }
    loaded.release();  // NOLINT(bugprone-unused-return-value): now released by releaseFace
    return face;
}

}  // namespace kaz::art
