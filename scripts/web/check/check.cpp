// Links every library of the browser build's prefix and uses each once. Run in node, it
// draws with cairo into an image surface, renders a glyph of an embedded font through
// FreeType, SDL2_ttf and cairo's FreeType backend, decodes a PNG with SDL2_image, and
// round-trips a protobuf-lite message. SDL's video and audio and SDL2_mixer need a
// browser; here they are linked and only called where node allows.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

#include "check.pb.h"

namespace {

int failures = 0;

void expect(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) {
        ++failures;
    }
}

constexpr const char* kFont = "/fonts/DejaVuSans.ttf";

// A 2x1 RGBA PNG: one red pixel, one half-transparent blue one.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0xf4, 0x22, 0x7f, 0x8a, 0x00, 0x00, 0x00, 0x0e, 0x49, 0x44, 0x41, 0x54, 0x78,
    0xda, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x42, 0x0d, 0x00, 0x0f, 0x7a, 0x03, 0x7e, 0x6a,
    0x81, 0x31, 0xe1, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60,
    0x82};

void checkCairo() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.0, 0.0, 1.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    cairo_rectangle(cr, 4, 4, 8, 8);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    auto pixel = [&](int x, int y) {
        return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    };
    expect(pixel(8, 8) == 0xffff0000u && pixel(1, 1) == 0xff0000ffu,
           "cairo fills a rectangle on an image surface");
    cairo_surface_destroy(surface);
}

// Arcs and curves reach cairo's spline flattening through callbacks, for fills and strokes
// alike: a callback of the wrong type traps in WebAssembly.
void checkCairoCurves() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.0, 1.0, 0.0);
    cairo_arc(cr, 16, 16, 10, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 2, 30);
    cairo_curve_to(cr, 10, 20, 22, 20, 30, 30);  // through (16, 22.5), level there
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    auto pixel = [&](int x, int y) {
        return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    };
    expect(cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && pixel(16, 12) == 0xff00ff00u &&
               pixel(16, 22) == 0xffff0000u && pixel(1, 1) == 0u,
           "cairo fills an arc and strokes a curve");
    cairo_surface_destroy(surface);
}

void checkFreeTypeAndCairoFt() {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool loaded = FT_Init_FreeType(&library) == 0 && FT_New_Face(library, kFont, 0, &face) == 0;
    expect(loaded, "FreeType opens the embedded TrueType font");
    if (!loaded) {
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 32);
    bool rendered = FT_Load_Char(face, 'K', FT_LOAD_RENDER) == 0 &&
                    face->glyph->bitmap.width > 0 && face->glyph->bitmap.rows > 0;
    expect(rendered, "FreeType renders a glyph");

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 64, 64);
    cairo_t* cr = cairo_create(surface);
    cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(face, 0);
    cairo_set_font_face(cr, font);
    cairo_set_font_size(cr, 40);
    cairo_move_to(cr, 8, 48);
    cairo_show_text(cr, "K");
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int inked = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            inked += data[y * stride + x] > 128 ? 1 : 0;
        }
    }
    expect(cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && inked > 50,
           "cairo draws text through its FreeType font backend");
    cairo_surface_destroy(surface);
    cairo_font_face_destroy(font);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

void checkTtf() {
    expect(TTF_Init() == 0, "SDL2_ttf starts");
    TTF_Font* font = TTF_OpenFont(kFont, 24);
    expect(font != nullptr, "SDL2_ttf opens the font");
    if (font == nullptr) {
        return;
    }
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* text = TTF_RenderUTF8_Blended(font, "kaz", white);
    expect(text != nullptr && text->w > 20 && text->h > 10, "SDL2_ttf renders a line of text");
    SDL_FreeSurface(text);
    TTF_CloseFont(font);
    TTF_Quit();
}

void checkImage() {
    expect((IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG) & (IMG_INIT_PNG | IMG_INIT_JPG)) ==
               (IMG_INIT_PNG | IMG_INIT_JPG),
           "SDL2_image supports PNG and JPEG");
    SDL_Surface* image = IMG_Load_RW(SDL_RWFromConstMem(kPng, sizeof kPng), 1);
    bool decoded = image != nullptr && image->w == 2 && image->h == 1;
    if (decoded) {
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(image, SDL_PIXELFORMAT_RGBA32, 0);
        const auto* p = static_cast<const unsigned char*>(rgba->pixels);
        decoded = p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] == 255 && p[4] == 0 &&
                  p[5] == 0 && p[6] == 255 && p[7] == 128;
        SDL_FreeSurface(rgba);
    }
    expect(decoded, "SDL2_image decodes a PNG from memory");
    SDL_FreeSurface(image);
    IMG_Quit();
}

void checkProtobuf() {
    webcheck::Probe probe;
    probe.set_name("table \xc3\xa9");
    probe.set_seats(4);
    probe.add_scores(-7);
    probe.add_scores(120);
    const std::string bytes = probe.SerializeAsString();
    webcheck::Probe back;
    const google::protobuf::MessageLite& lite = back;
    expect(back.ParseFromString(bytes) && back.name() == probe.name() && back.seats() == 4 &&
               back.scores_size() == 2 && back.scores(0) == -7 && back.scores(1) == 120 &&
               lite.GetTypeName() == "webcheck.Probe",
           "protobuf-lite round-trips a message");
}

void checkSdl() {
    // The Emscripten video and audio drivers need a page; linking them is the check here.
    // Timers and events work in node.
    expect(SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS) == 0, "SDL starts its timers and events");
    SDL_version linked;
    SDL_GetVersion(&linked);
    std::printf("SDL %d.%d.%d, video drivers:", linked.major, linked.minor, linked.patch);
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        std::printf(" %s", SDL_GetVideoDriver(i));
    }
    std::printf(", audio drivers:");
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        std::printf(" %s", SDL_GetAudioDriver(i));
    }
    std::printf("\n");
    bool emscripten = SDL_GetNumVideoDrivers() > 0 &&
                      std::string(SDL_GetVideoDriver(0)) == "emscripten";
    expect(emscripten, "SDL has the Emscripten video driver");
    if (std::getenv("KAZ_CHECK_BROWSER") != nullptr) {
        expect(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_AUDIO) == 0, "SDL video and audio");
        expect(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0, "SDL2_mixer opens audio");
        Mix_CloseAudio();
    }
    // Only WAV is built in: no codec library reports itself.
    expect(Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3 | MIX_INIT_FLAC | MIX_INIT_MOD |
                    MIX_INIT_MID | MIX_INIT_OPUS) == 0,
           "SDL2_mixer carries no codec library");
    Mix_Quit();
}

}  // namespace

int main() {
    checkCairo();
    checkCairoCurves();
    checkFreeTypeAndCairoFt();
    checkTtf();
    checkImage();
    checkProtobuf();
    checkSdl();
    SDL_Quit();
    std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks FAILED");
    return failures == 0 ? 0 : 1;
}
