#include "platform/render/SceneRenderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/App.h"
#include "platform/Background.h"
#include "platform/Node.h"
#include "platform/Pictures.h"
#include "platform/RichText.h"
#include "platform/Widgets.h"
#include "platform/os/Memory.h"
#include "platform/render/ArtCache.h"
#include "platform/render/art/ArtBook.h"

namespace kaz {

namespace {

// A texture belongs to the SDL_Renderer that made it, so the pointers holding one must be released
// before that renderer is destroyed.
struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// SDL_ttf must still be initialised when a font is closed, so the font maps have to be gone before
// TTF_Quit.
struct FontDeleter {
    void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
};
using FontPtr = std::unique_ptr<TTF_Font, FontDeleter>;

// A text or picture not used for this many gathered frames gives its texture back (the
// title's pictures once the table is on, a label's old texts).
constexpr std::uint64_t kKeepFrames = 600;
// Steps of a radial fill's fan over the full turn.
constexpr int kFanSteps = 72;
// Cells of the grid a smoothly shaded picture is drawn as (ArtBook::shading): some 27
// pixels each over the canvas at one pixel per unit, finer than its gradients bend.
constexpr int kShadingColumns = 48;
constexpr int kShadingRows = 27;
// Segments of a shaded picture's ellipses.
constexpr int kEllipseSteps = 128;
// Threads that draw the pictures a frame needs for the first time (a scene's start).
constexpr unsigned kArtThreads = 4;

// An entry with a null texture records an attempt that failed, so the same key isn't tried again
// on every frame. Width and height are the texture's own pixels; label() sizes its quad by them,
// while pictures and photos take their size from the node or the book.
struct CachedTexture {
    TexturePtr texture;
    int width = 0;
    int height = 0;
    std::uint64_t lastUsed = 0;
};

// A clip rectangle in window pixels. With `on` false the rectangle means nothing, so two clips
// that are off compare equal whatever their rectangles hold.
struct Clip {
    bool on = false;
    SDL_Rect rect{0, 0, 0, 0};
    friend bool operator==(const Clip& a, const Clip& b) {
        return a.on == b.on && (!a.on || (a.rect.x == b.rect.x && a.rect.y == b.rect.y &&
                                          a.rect.w == b.rect.w && a.rect.h == b.rect.h));
    }
};

struct Batch {
    SDL_Texture* texture = nullptr;
    Clip clip;
    int firstIndex = 0;
    int indexCount = 0;
    SDL_Rect bounds{0, 0, 0, 0};  // the pixels its triangles may touch
};

// One drawn quad or fan, as the frames compare it: what it shows, where it may touch pixels
// and a hash of its vertices (places, colours and texture coordinates).
struct Shape {
    SDL_Texture* texture = nullptr;
    Clip clip;
    SDL_Rect bounds{0, 0, 0, 0};
    std::uint64_t hash = 0;
};

bool isEmpty(const SDL_Rect& r) {
    return r.w <= 0 || r.h <= 0;
}

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    if (isEmpty(a)) {
        return b;
    }
    if (isEmpty(b)) {
        return a;
    }
    SDL_Rect both{};
    SDL_UnionRect(&a, &b, &both);
    return both;
}

SDL_Rect intersect(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect both{};
    if (SDL_IntersectRect(&a, &b, &both) == SDL_FALSE) {
        return {0, 0, 0, 0};
    }
    return both;
}

// Clamps before scaling, because a value outside 0..1 would wrap round when narrowed to a byte.
// For example 0.5 gives 127.5, rounded to 128, and 1.3 gives 255.
SDL_Color toSdl(Color c) {
    const auto byte = [](float v) {
        return static_cast<Uint8>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255.0F));
    };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

// FNV-1a over raw bytes, carried on from `hash`, so several blocks can be chained into one value.
// Since it reads bytes, a struct with padding should be passed field by field.
std::uint64_t fnv(std::uint64_t hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

// A point on the rim of the unit square around the centre, at `turn` (0..1) clockwise
// from the top, in the square's own -0.5..0.5 coordinates with y down.
SDL_FPoint squareRim(float turn) {
    const float angle = turn * 2.0F * static_cast<float>(M_PI);
    const float dx = std::sin(angle);
    const float dy = -std::cos(angle);
    // Stretches the unit direction until its longer component is 0.5, which puts the point on the
    // square's edge. At turn 0.125 the direction is (0.707, -0.707), reach is 0.707 and the result
    // is the top right corner (0.5, -0.5). Sine and cosine are not both zero at any angle, so the
    // divisor stays above zero.
    const float reach = 0.5F / std::max(std::fabs(dx), std::fabs(dy));
    return {dx * reach, dy * reach};
}

}  // namespace

struct SceneRenderer::Impl {
    App& app;
    SDL_Renderer* renderer;
    const ArtBook& book;
    FontFiles fontFiles;
    RenderStats& stats;
    const ArtCache* artCache = nullptr;

    Letterbox box;
    float artScale = 0.0F;  // the scale the art cache was drawn at
    std::unordered_map<std::string, CachedTexture> art;
    std::unordered_map<std::string, std::string> missingArt;  // logged once each
    std::unordered_map<std::string, CachedTexture> texts;
    std::unordered_map<std::string, CachedTexture> photos;  // pictures of the picture store
    // The pictures drawn as shadings, by name, made once (none: drawn as a texture).
    std::unordered_map<std::string, std::optional<Shading>> shadings;
    // Turns false at the first font that fails to open and stays so; it also limits the log to one
    // line.
    bool fontsOk = true;

    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    std::vector<Batch> batches;
    std::size_t quads = 0;
    // The shapes of the gathered frame and of the frame on the canvas texture; what the
    // next draw() repaints: all of it, or only the pixels in `dirty`.
    std::vector<Shape> shapes;
    std::vector<Shape> shownShapes;
    Letterbox shownBox;
    bool shownValid = false;
    bool shownKept = false;  // the shown frame is in `canvas`, so part of it can be repainted
    bool repaintAll = true;
    SDL_Rect dirty{0, 0, 0, 0};
    // The frame as last drawn, kept in a texture of the output's size, so that a frame in
    // which only a few shapes changed repaints just the pixels they cover and shows the
    // rest as it was. Absent where the renderer cannot draw into textures.
    TexturePtr canvas;
    int canvasWidth = 0;
    int canvasHeight = 0;
    // OpenGL keeps a texture's rows bottom-up, the window's the other way: drawn into the
    // canvas upside down (and copied back flipped), every triangle lands on the very pixels
    // it covers when drawn into the window, edges exactly on pixel centres included.
    bool flipped = false;
    std::vector<SDL_Vertex> flippedVertices;
    // Counts calls of gather() and is the clock for every `lastUsed` stamp.
    std::uint64_t frame = 0;
    std::uint64_t sceneLoads = 0;
    // Shared by picture() and text() to save an allocation on each lookup. Its content lasts until
    // the next call of either, so anything that must outlive that takes a copy.
    std::string key;  // scratch

    Impl(App& a, SDL_Renderer* r, const ArtBook& b, FontFiles f, RenderStats& s)
        : app(a), renderer(r), book(b), fontFiles(std::move(f)), stats(s) {}

    // --- Pictures --------------------------------------------------------------------

    // A picture of one colour all over (a tinted layer, a shade) shows the same from a
    // few pixels stretched, and a full-screen one would take megabytes.
    static const Bitmap& shrinkUniform(Bitmap& bitmap) {
        const std::size_t size = bitmap.pixels.size();
        // Below 256 bytes, which is 64 pixels, there is too little to save.
        if (size < 4U * 64U || bitmap.pixels.empty()) {
            return bitmap;
        }
        const std::uint8_t* p = bitmap.pixels.data();
        // Compares each pixel with the first and gives up at the first difference, so an ordinary
        // picture usually costs a few comparisons.
        for (std::size_t i = 4; i < size; i += 4) {
            if (std::memcmp(p, p + i, 4) != 0) {
                return bitmap;
            }
        }
        // Texture coordinates run from 0 to 1 whatever the texture's size, so 4x4 pixels stretch
        // over the same quad. A 1920x1080 picture goes from 8,294,400 bytes to 64.
        Bitmap small(4, 4);
        for (std::size_t i = 0; i < small.pixels.size(); i += 4) {
            std::memcpy(&small.pixels[i], p, 4);
        }
        // `p` points into the old pixels, so the small picture has to be filled before this
        // replaces them.
        bitmap = std::move(small);
        return bitmap;
    }

    // Takes tightly packed rows of four bytes a pixel; on a little-endian machine this format
    // means the byte order R, G, B, A. Returns null when SDL cannot create the texture.
    TexturePtr upload(const Bitmap& bitmap) {
        TexturePtr texture(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888,
                                             SDL_TEXTUREACCESS_STATIC, bitmap.width,
                                             bitmap.height));
        if (texture) {
            SDL_UpdateTexture(texture.get(), nullptr, bitmap.pixels.data(), bitmap.width * 4);
            SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
        }
        return texture;
    }

    // Returns the texture for a sprite at the pixel size it takes on this canvas scale, or null
    // when it failed earlier or is not drawn yet. In the second case it is queued, and the second
    // walk of gather() finds it.
    CachedTexture* picture(const std::string& sprite, Vec2 size) {
        if (box.scale != artScale) {
            art.clear();  // a new pixel scale: every picture is drawn afresh for it
            artScale = box.scale;
        }
        // Whole pixels make the key, so sizes that round alike share a texture: at scale 1.5 a
        // width of 100 gives 150, and so does 100.2. The minimum of 1 keeps a tiny picture from
        // asking for an empty bitmap.
        const int w = std::max(1, static_cast<int>(std::lround(size.x * box.scale)));
        const int h = std::max(1, static_cast<int>(std::lround(size.y * box.scale)));
        key.assign(sprite)
            .append("|")
            .append(std::to_string(w))
            .append("x")
            .append(std::to_string(h));
        if (auto it = art.find(key); it != art.end()) {
            it->second.lastUsed = frame;
            return it->second.texture ? &it->second : nullptr;
        }
        // Drawn after the gathering pass, together with the frame's other new pictures.
        if (pendingKeys.insert(key).second) {
            pending.push_back({key, sprite, size});
        }
        return nullptr;
    }

    struct PendingPicture {
        std::string key;
        std::string sprite;
        Vec2 size;
    };
    std::vector<PendingPicture> pending;
    std::unordered_set<std::string> pendingKeys;

    // Draws the pictures the frame asked for, on several threads, and keeps them: each
    // from the art cache when an earlier run painted it, else painted and put there.
    void drawPending() {
        std::vector<DrawnSprite> drawn(pending.size());
        std::vector<char> kept(pending.size(), 0);
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            for (std::size_t i = next++; i < pending.size(); i = next++) {
                const PendingPicture& want = pending[i];
                // The pixel size the book paints for the node (ArtBook::drawForNode).
                const auto side = [this](float units) {
                    return static_cast<int>(
                        std::max(1L, std::lround(static_cast<double>(units) * box.scale)));
                };
                if (artCache != nullptr) {
                    if (auto bitmap = artCache->load(want.sprite, want.size, box.scale,
                                                     side(want.size.x), side(want.size.y))) {
                        drawn[i].bitmap = std::move(*bitmap);
                        kept[i] = 1;
                        continue;
                    }
                }
                drawn[i] = book.drawForNode(want.sprite, want.size, box.scale);
                if (artCache != nullptr && drawn[i].ok()) {
                    artCache->store(want.sprite, want.size, box.scale, drawn[i].bitmap);
                }
            }
        };
        shareWork(static_cast<unsigned>(std::min<std::size_t>(kArtThreads, pending.size())), work);
        for (std::size_t i = 0; i < pending.size(); ++i) {
            ++(kept[i] != 0 ? stats.artFromCache : stats.artRenders);
            CachedTexture& slot = art[pending[i].key];
            slot.lastUsed = frame;
            if (!drawn[i].ok()) {
                if (missingArt.emplace(pending[i].sprite, drawn[i].error).second) {
                    app.log("window: no picture \"", pending[i].sprite, "\": ", drawn[i].error);
                }
                continue;
            }
            slot.texture = upload(shrinkUniform(drawn[i].bitmap));
            slot.width = drawn[i].bitmap.width;
            slot.height = drawn[i].bitmap.height;
        }
        pending.clear();
        pendingKeys.clear();
        // The pictures' pixels, drawn and uploaded, are freed by now; the allocator would
        // keep their pages (and those of the sounds made at start) for the rest of the run.
        releaseFreedMemory();
    }

    // --- Texts -----------------------------------------------------------------------

    // One opened typeface per weight, set to the size each use asks for: a face per size
    // would hold its own copy of the font's tables for every size the texts use.
    struct Face {
        FontPtr font;
        int pixels = 0;
    };
    Face regularFace;
    Face boldFace;

    TTF_Font* font(int pixels, bool bold) {
        Face& face = bold ? boldFace : regularFace;
        if (!face.font) {
            face.font.reset(
                TTF_OpenFont((bold ? fontFiles.bold : fontFiles.regular).c_str(), pixels));
            if (!face.font) {
                if (fontsOk) {
                    app.log("window: cannot open the typeface: ", TTF_GetError());
                }
                fontsOk = false;
                return nullptr;
            }
            face.pixels = pixels;
        }
        if (face.pixels != pixels) {
            if (TTF_SetFontSize(face.font.get(), pixels) != 0) {
                return nullptr;
            }
            face.pixels = pixels;
        }
        return face.font.get();
    }

    // A stretch of one visual line in one colour and weight, measured in pixels.
    struct Piece {
        std::string text;
        SDL_Color colour;
        bool bold;
        int width;
    };
    struct VisualLine {
        std::vector<Piece> pieces;
        int width = 0;
        RichLine::Align align = RichLine::Align::Default;
    };

    // Lays out the markup in visual lines no wider than `wrap` pixels (0: no wrapping).
    bool layoutText(const std::string& markup, int pixels, bool bold, int wrap,
                    std::vector<VisualLine>& out) {
        for (const RichLine& line : parseRichText(markup)) {
            out.push_back({{}, 0, line.align});
            for (const RichRun& run : line.runs) {
                const bool runBold = bold || run.bold;
                TTF_Font* f = font(pixels, runBold);
                if (f == nullptr) {
                    return false;
                }
                // Text without a colour of its own is drawn white, because the vertex colour
                // multiplies the texture and so gives it the node's tint. A run's value 0xFF8000
                // becomes 255, 128, 0, and is tinted on top of that.
                SDL_Color colour{255, 255, 255, 255};
                if (run.rgb) {
                    colour = {static_cast<Uint8>((*run.rgb >> 16U) & 0xFFU),
                              static_cast<Uint8>((*run.rgb >> 8U) & 0xFFU),
                              static_cast<Uint8>(*run.rgb & 0xFFU), 255};
                }
                // Words keep the space after them, so a wrapped line ends at a space.
                std::size_t from = 0;
                while (from < run.text.size()) {
                    std::size_t to = wrap > 0 ? run.text.find(' ', from) : std::string::npos;
                    to = to == std::string::npos ? run.text.size() : to + 1;
                    std::string word = run.text.substr(from, to - from);
                    from = to;
                    int w = 0;
                    int h = 0;
                    TTF_SizeUTF8(f, word.c_str(), &w, &h);
                    VisualLine* current = &out.back();
                    // With a wrap of 100 and words 60, 30 and 40 wide, the first two make 90 and
                    // the third would make 130, so it starts a new line. A line that is still
                    // empty takes its word however wide it is, so no blank line is put before a
                    // long word.
                    if (wrap > 0 && current->width > 0 && current->width + w > wrap) {
                        out.push_back({{}, 0, current->align});
                        // push_back may move the lines in memory, so the pointer has to be taken
                        // again.
                        current = &out.back();
                    }
                    if (!current->pieces.empty() && current->pieces.back().bold == runBold &&
                        std::memcmp(&current->pieces.back().colour, &colour, sizeof colour) == 0) {
                        current->pieces.back().text += word;
                        // The joined text is measured as a whole, since kerning can make it differ
                        // from the sum of its words. The line's width is then added up afresh from
                        // its pieces.
                        TTF_SizeUTF8(f, current->pieces.back().text.c_str(),
                                     &current->pieces.back().width, &h);
                        current->width = 0;
                        for (const Piece& p : current->pieces) {
                            current->width += p.width;
                        }
                    } else {
                        current->pieces.push_back({std::move(word), colour, runBold, w});
                        current->width += w;
                    }
                }
            }
        }
        return true;
    }

    // One texture with the whole text block; lines aligned within the block's width.
    CachedTexture* text(const Text& label, int pixels, int wrap, Text::Align align) {
        key.assign(label.text())
            .append("\x1f")
            .append(std::to_string(pixels))
            .append(label.bold() ? "b" : "r")
            .append(std::to_string(static_cast<int>(align)))
            .append("|")
            .append(std::to_string(wrap));
        if (auto it = texts.find(key); it != texts.end()) {
            it->second.lastUsed = frame;
            return it->second.texture ? &it->second : nullptr;
        }
        CachedTexture& slot = texts[key];
        slot.lastUsed = frame;
        ++stats.textRenders;
        std::vector<VisualLine> lines;
        if (!layoutText(label.text(), pixels, label.bold(), wrap, lines)) {
            return nullptr;
        }
        TTF_Font* base = font(pixels, label.bold());
        const int lineSkip = TTF_FontLineSkip(base);
        int width = wrap;
        for (const VisualLine& line : lines) {
            width = std::max(width, line.width);
        }
        const int height = lineSkip * static_cast<int>(lines.size());
        if (width <= 0 || height <= 0) {
            return nullptr;
        }
        SurfacePtr block(
            // The pictures' pixel format: one texture format, one shader variant of it.
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888));
        if (!block) {
            return nullptr;
        }
        SDL_FillRect(block.get(), nullptr, 0);
        int y = 0;
        for (const VisualLine& line : lines) {
            RichLine::Align lineAlign = line.align;
            if (lineAlign == RichLine::Align::Default) {
                lineAlign = align == Text::Align::Left    ? RichLine::Align::Left
                            : align == Text::Align::Right ? RichLine::Align::Right
                                                          : RichLine::Align::Center;
            }
            int x = lineAlign == RichLine::Align::Left    ? 0
                    : lineAlign == RichLine::Align::Right ? width - line.width
                                                          : (width - line.width) / 2;
            for (const Piece& piece : line.pieces) {
                TTF_Font* f = font(pixels, piece.bold);
                SurfacePtr glyphs(f != nullptr
                                      ? TTF_RenderUTF8_Blended(f, piece.text.c_str(), piece.colour)
                                      : nullptr);
                if (glyphs) {
                    // Pieces never overlap: copy them as they are, alpha included.
                    SDL_SetSurfaceBlendMode(glyphs.get(), SDL_BLENDMODE_NONE);
                    SDL_Rect at{x, y, glyphs->w, glyphs->h};
                    SDL_BlitSurface(glyphs.get(), nullptr, block.get(), &at);
                }
                x += piece.width;
            }
            y += lineSkip;
        }
        SDL_Texture* raw = SDL_CreateTextureFromSurface(renderer, block.get());
        if (raw == nullptr) {
            return nullptr;
        }
        SDL_SetTextureBlendMode(raw, SDL_BLENDMODE_BLEND);
        slot.texture.reset(raw);
        slot.width = width;
        slot.height = height;
        return &slot;
    }

    // Drops what has gone more than kKeepFrames frames unused. gather() calls it every 120 frames,
    // so an entry goes 601 to 720 frames after its last use. It runs after the walk, when the
    // textures in the batches carry the current frame number and are kept.
    void dropUnused() {
        const auto unused = [this](const auto& entry) {
            return frame - entry.second.lastUsed > kKeepFrames;
        };
        std::erase_if(texts, unused);
        std::erase_if(photos, unused);
        if (std::erase_if(art, unused) > 0) {
            releaseFreedMemory();
        }
    }

    // --- Gathering -------------------------------------------------------------------

    [[nodiscard]] SDL_FPoint toPixel(const Affine& world, Vec2 local) const {
        const Vec2 p = box.toPixels(world.apply(local));
        return {p.x, p.y};
    }

    // Ends a shape of the vertices from `firstVertex` on and the indices from `firstIndex`
    // on: into the last batch when it has the same texture and clip, else a new batch.
    void addBatch(SDL_Texture* texture, const Clip& clip, int firstIndex, int firstVertex) {
        float x0 = 1e9F;
        float y0 = 1e9F;
        float x1 = -1e9F;
        float y1 = -1e9F;
        for (auto v = vertices.begin() + firstVertex; v != vertices.end(); ++v) {
            x0 = std::min(x0, v->position.x);
            y0 = std::min(y0, v->position.y);
            x1 = std::max(x1, v->position.x);
            y1 = std::max(y1, v->position.y);
        }
        // A pixel of margin all round: a triangle's edge pixels, whatever the rounding.
        SDL_Rect bounds{static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
                        static_cast<int>(std::ceil(x1) - std::floor(x0)) + 2,
                        static_cast<int>(std::ceil(y1) - std::floor(y0)) + 2};
        if (clip.on) {
            bounds = intersect(bounds, clip.rect);
        }
        const auto count =
            static_cast<std::size_t>(static_cast<int>(vertices.size()) - firstVertex);
        shapes.push_back({texture, clip, bounds,
                          fnv(1469598103934665603ULL, vertices.data() + firstVertex,
                              count * sizeof(SDL_Vertex))});
        const int indexCount = static_cast<int>(indices.size()) - firstIndex;
        if (!batches.empty() && batches.back().texture == texture && batches.back().clip == clip &&
            batches.back().firstIndex + batches.back().indexCount == firstIndex) {
            batches.back().indexCount += indexCount;
            batches.back().bounds = unite(batches.back().bounds, bounds);
            return;
        }
        batches.push_back({texture, clip, firstIndex, indexCount, bounds});
    }

    // A quad over the local rectangle (x0, y0)-(x1, y1) (y up) with the whole texture.
    // `uv`: how much of the texture, from its top-left corner, spans the quad.
    void quad(const Affine& world, Vec2 lo, Vec2 hi, SDL_Texture* texture, SDL_Color colour,
              const Clip& clip, SDL_FPoint uv = {1.0F, 1.0F}) {
        const int first = static_cast<int>(indices.size());
        const int base = static_cast<int>(vertices.size());
        vertices.push_back({toPixel(world, {lo.x, hi.y}), colour, {0.0F, 0.0F}});
        vertices.push_back({toPixel(world, {hi.x, hi.y}), colour, {uv.x, 0.0F}});
        vertices.push_back({toPixel(world, {hi.x, lo.y}), colour, {uv.x, uv.y}});
        vertices.push_back({toPixel(world, {lo.x, lo.y}), colour, {0.0F, uv.y}});
        for (const int i : {0, 1, 2, 0, 2, 3}) {
            indices.push_back(base + i);
        }
        ++quads;
        addBatch(texture, clip, first, base);
    }

    // The shown share of a radial fill: a fan from the centre, clockwise from the top.
    void fan(const Affine& world, Vec2 size, float amount, SDL_Texture* texture, SDL_Color colour,
             const Clip& clip) {
        if (amount <= 0.0F) {
            return;
        }
        if (amount >= 1.0F) {
            quad(world, size * -0.5F, size * 0.5F, texture, colour, clip);
            return;
        }
        const int first = static_cast<int>(indices.size());
        const int centre = static_cast<int>(vertices.size());
        vertices.push_back({toPixel(world, {0.0F, 0.0F}), colour, {0.5F, 0.5F}});
        const auto rimVertex = [&](float turn) {
            const SDL_FPoint r = squareRim(turn);
            vertices.push_back(
                {toPixel(world, {r.x * size.x, -r.y * size.y}), colour, {r.x + 0.5F, r.y + 0.5F}});
        };
        // The square's corners must be fan vertices, or the fill would cut them off.
        std::vector<float> turns;
        for (int i = 0; i <= kFanSteps; ++i) {
            const float t = static_cast<float>(i) / kFanSteps;
            if (t >= amount) {
                break;
            }
            turns.push_back(t);
        }
        for (const float corner : {0.125F, 0.375F, 0.625F, 0.875F}) {
            if (corner < amount) {
                turns.push_back(corner);
            }
        }
        turns.push_back(amount);
        std::sort(turns.begin(), turns.end());
        turns.erase(std::unique(turns.begin(), turns.end()), turns.end());
        for (const float t : turns) {
            rimVertex(t);
        }
        const int rim = static_cast<int>(turns.size());
        for (int i = 0; i + 1 < rim; ++i) {
            indices.push_back(centre);
            indices.push_back(centre + 1 + i);
            indices.push_back(centre + 2 + i);
        }
        ++quads;
        addBatch(texture, clip, first, centre);
    }

    // A picture of the app's picture store (a downloaded photo), uploaded once.
    CachedTexture* photo(const std::string& name) {
        if (auto it = photos.find(name); it != photos.end()) {
            it->second.lastUsed = frame;
            return it->second.texture ? &it->second : nullptr;
        }
        const std::shared_ptr<const Picture> pixels = PictureStore::of(app).find(name);
        CachedTexture& slot = photos[name];
        slot.lastUsed = frame;
        if (!pixels || pixels->width <= 0 || pixels->height <= 0) {
            return nullptr;
        }
        Bitmap bitmap;
        bitmap.width = pixels->width;
        bitmap.height = pixels->height;
        bitmap.pixels = pixels->rgba;
        slot.texture = upload(bitmap);
        if (slot.texture) {
            SDL_SetTextureScaleMode(slot.texture.get(), SDL_ScaleModeLinear);  // a photo, scaled
        }
        slot.width = bitmap.width;
        slot.height = bitmap.height;
        return slot.texture ? &slot : nullptr;
    }

    // Whether the local rectangle lies wholly outside the clip (a panel slid off the canvas,
    // a list's rows scrolled away).
    [[nodiscard]] bool outside(const Affine& world, Vec2 lo, Vec2 hi, const Clip& clip) const {
        if (!clip.on) {
            return false;
        }
        float x0 = 1e9F;
        float y0 = 1e9F;
        float x1 = -1e9F;
        float y1 = -1e9F;
        for (const Vec2 corner : {lo, Vec2{hi.x, lo.y}, hi, Vec2{lo.x, hi.y}}) {
            const SDL_FPoint p = toPixel(world, corner);
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        const auto& r = clip.rect;
        return x1 + 1.0F < static_cast<float>(r.x) || y1 + 1.0F < static_cast<float>(r.y) ||
               x0 - 1.0F > static_cast<float>(r.x + r.w) ||
               y0 - 1.0F > static_cast<float>(r.y + r.h);
    }

    // A white texture for the shapes that take their colours from their vertices: drawn
    // with it, they take the renderer's path of the pictures (a software rasterizer then
    // compiles no shader of their own).
    TexturePtr whiteSquare;
    bool whiteTried = false;
    SDL_Texture* whiteTexture() {
        if (!whiteTried) {
            whiteTried = true;
            Bitmap bitmap(4, 4);
            std::fill(bitmap.pixels.begin(), bitmap.pixels.end(), std::uint8_t{255});
            whiteSquare = upload(bitmap);
        }
        return whiteSquare.get();
    }

    const Shading* shadingOf(const std::string& sprite) {
        auto it = shadings.find(sprite);
        if (it == shadings.end()) {
            it =
                shadings.emplace(sprite, book.shading(sprite, kShadingColumns, kShadingRows)).first;
        }
        return it->second ? &*it->second : nullptr;
    }

    // A shaded picture of its own layout size `own` over a node of `size`: the grid, the
    // grain's tiles over it, the ellipses over all, each tinted.
    void shaded(const Affine& world, Vec2 own, Vec2 size, const Shading& shading, SDL_Color tint,
                const Clip& clip) {
        const float sx = size.x / own.x;
        const float sy = size.y / own.y;
        // A point of the picture (its units, from the top-left, y down) in the node's space.
        const auto local = [&](float x, float y) {
            return Vec2{-size.x * 0.5F + x * sx, size.y * 0.5F - y * sy};
        };
        const auto tinted = [&tint](Rgba8 c) {
            const auto times = [](std::uint8_t a, Uint8 b) {
                return static_cast<Uint8>((static_cast<int>(a) * static_cast<int>(b) + 127) / 255);
            };
            return SDL_Color{times(c.r, tint.r), times(c.g, tint.g), times(c.b, tint.b),
                             times(c.a, tint.a)};
        };
        const int columns = shading.grid.width - 1;
        const int rows = shading.grid.height - 1;
        if (columns >= 1 && rows >= 1) {
            const int first = static_cast<int>(indices.size());
            const int base = static_cast<int>(vertices.size());
            for (int j = 0; j <= rows; ++j) {
                for (int i = 0; i <= columns; ++i) {
                    const Vec2 at = local(own.x * static_cast<float>(i) / columns,
                                          own.y * static_cast<float>(j) / rows);
                    // On whole pixels: renderers that rasterize in fixed point leave no
                    // crack between two cells then.
                    const SDL_FPoint p = toPixel(world, at);
                    vertices.push_back({{std::round(p.x), std::round(p.y)},
                                        tinted(shading.grid.at(i, j)),
                                        {0.5F, 0.5F}});
                }
            }
            for (int j = 0; j < rows; ++j) {
                for (int i = 0; i < columns; ++i) {
                    const int a = base + j * (columns + 1) + i;
                    const int c = a + columns + 1;
                    for (const int k : {a, a + 1, c + 1, a, c + 1, c}) {
                        indices.push_back(k);
                    }
                }
            }
            ++quads;
            addBatch(whiteTexture(), clip, first, base);
        }
        if (!shading.tile.empty() && shading.tileSize.x > 0.0F && shading.tileSize.y > 0.0F) {
            CachedTexture* tile =
                picture(shading.tile, {shading.tileSize.x * sx, shading.tileSize.y * sy});
            if (tile == nullptr) {
                return;  // painted after this pass; the ellipses wait for it too
            }
            const SDL_Color white = tinted({255, 255, 255, 255});
            for (float y = 0.0F; y < own.y; y += shading.tileSize.y) {
                for (float x = 0.0F; x < own.x; x += shading.tileSize.x) {
                    const float w = std::min(shading.tileSize.x, own.x - x);
                    const float h = std::min(shading.tileSize.y, own.y - y);
                    const Vec2 topLeft = local(x, y);
                    const Vec2 bottomRight = local(x + w, y + h);
                    quad(world, {topLeft.x, bottomRight.y}, {bottomRight.x, topLeft.y},
                         tile->texture.get(), white, clip,
                         {w / shading.tileSize.x, h / shading.tileSize.y});
                }
            }
        }
        for (const Shading::Ellipse& ellipse : shading.ellipses) {
            const int first = static_cast<int>(indices.size());
            const int base = static_cast<int>(vertices.size());
            const SDL_Color colour = tinted(ellipse.colour);
            for (int i = 0; i < kEllipseSteps; ++i) {
                const float angle = static_cast<float>(i) * 2.0F * static_cast<float>(M_PI) /
                                    static_cast<float>(kEllipseSteps);
                const float c = std::cos(angle);
                const float s = std::sin(angle);
                for (const float grow : {-0.5F, 0.5F}) {
                    const float rx = ellipse.radii.x + grow * ellipse.width;
                    const float ry = ellipse.radii.y + grow * ellipse.width;
                    vertices.push_back({toPixel(world, local(ellipse.centre.x + rx * c,
                                                             ellipse.centre.y + ry * s)),
                                        colour,
                                        {0.5F, 0.5F}});
                }
            }
            for (int i = 0; i < kEllipseSteps; ++i) {
                const int inner = base + 2 * i;
                const int next = base + 2 * ((i + 1) % kEllipseSteps);
                for (const int k : {inner, inner + 1, next + 1, inner, next + 1, next}) {
                    indices.push_back(k);
                }
            }
            ++quads;
            addBatch(whiteTexture(), clip, first, base);
        }
    }

    void image(const Node& node, const Image& picture, const Affine& world, const Clip& clip) {
        const Color tint = node.color();
        if (picture.sprite().empty() || tint.a <= 0.0F) {
            return;
        }
        if (PictureStore::isStoreName(picture.sprite())) {
            CachedTexture* texture = photo(picture.sprite());
            const Vec2 size = node.size();
            if (texture != nullptr && size.x > 0.0F && size.y > 0.0F) {
                quad(world, size * -0.5F, size * 0.5F, texture->texture.get(), toSdl(tint), clip);
            }
            return;
        }
        Vec2 size = node.size();
        if (size.x <= 0.0F || size.y <= 0.0F) {
            const auto own = book.logicalSize(picture.sprite());
            if (!own) {
                (void)this->picture(picture.sprite(), {1.0F, 1.0F});  // logs the missing name
                return;
            }
            size = *own;
        }
        if (outside(world, size * -0.5F, size * 0.5F, clip)) {
            return;  // nothing of it shows: not painted, not drawn
        }
        if (picture.fill() != Image::Fill::Radial360) {
            if (const Shading* shading = shadingOf(picture.sprite())) {
                if (const auto own = book.logicalSize(picture.sprite())) {
                    shaded(world, *own, size, *shading, toSdl(tint), clip);
                    return;
                }
            }
        }
        CachedTexture* texture = this->picture(picture.sprite(), size);
        if (texture == nullptr) {
            return;
        }
        if (picture.fill() == Image::Fill::Radial360) {
            fan(world, size, picture.fillAmount(), texture->texture.get(), toSdl(tint), clip);
        } else {
            quad(world, size * -0.5F, size * 0.5F, texture->texture.get(), toSdl(tint), clip);
        }
    }

    // Adds a text component as a quad of the texture's size divided by the scale, so in a node
    // that is not scaled or turned one texel covers one screen pixel.
    void label(const Node& node, const Text& text, const Affine& world, const Clip& clip) {
        const Color tint = node.color();
        if (text.text().empty() || tint.a <= 0.0F) {
            return;
        }
        const int pixels = std::max(1, static_cast<int>(std::lround(text.fontSize() * box.scale)));
        const Vec2 size = node.size();
        // A box with room for more than one line wraps its text to its width.
        const bool wraps = size.x > 0.0F && size.y >= text.fontSize() * 1.8F;
        const int wrap = wraps ? static_cast<int>(size.x * box.scale) : 0;
        CachedTexture* texture = this->text(text, pixels, wrap, text.align());
        if (texture == nullptr) {
            return;
        }
        const float w = static_cast<float>(texture->width) / box.scale;
        const float h = static_cast<float>(texture->height) / box.scale;
        // In a box 200 wide, a text 80 wide spans -40 to 40 when centred, -100 to -20 at the left
        // and 20 to 100 at the right. Without a box width it is centred on the node whatever its
        // alignment.
        float left = -w * 0.5F;
        if (size.x > 0.0F && text.align() == Text::Align::Left) {
            left = -size.x * 0.5F;
        } else if (size.x > 0.0F && text.align() == Text::Align::Right) {
            left = size.x * 0.5F - w;
        }
        quad(world, {left, -h * 0.5F}, {left + w, h * 0.5F}, texture->texture.get(), toSdl(tint),
             clip);
    }

    // SDL clips to upright rectangles, so a turned node clips to the bounding box of its four
    // corners, cut down to the clip already in force.
    [[nodiscard]] Clip clipFor(const Node& node, const Affine& world, const Clip& outer) const {
        const Vec2 half = node.size() * 0.5F;
        float x0 = 1e9F;
        float y0 = 1e9F;
        float x1 = -1e9F;
        float y1 = -1e9F;
        for (const Vec2 corner : {Vec2{-half.x, -half.y}, Vec2{half.x, -half.y},
                                  Vec2{half.x, half.y}, Vec2{-half.x, half.y}}) {
            const SDL_FPoint p = toPixel(world, corner);
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        // Rounds outwards so that partly covered pixels stay inside: edges at 10.4 and 20.2 give x
        // 10 and width 11.
        SDL_Rect rect{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                      static_cast<int>(std::ceil(x1) - std::floor(x0)),
                      static_cast<int>(std::ceil(y1) - std::floor(y0))};
        if (outer.on) {
            SDL_Rect both{};
            if (SDL_IntersectRect(&rect, &outer.rect, &both) == SDL_FALSE) {
                // No overlap gives an empty rectangle with the clip still on, which visit() takes
                // as nothing to show below this node.
                both = {rect.x, rect.y, 0, 0};
            }
            rect = both;
        }
        return {true, rect};
    }

    // Walks depth first: a node's components come before its children, and children in their
    // order, so later ones are painted on top. A node that is inactive or about to be destroyed
    // hides its whole subtree.
    void visit(const Node& node, const Affine& parentWorld, const Clip& clip) {
        if (!node.activeSelf() || node.destroyPending()) {
            return;
        }
        const Affine world = parentWorld * node.localTransform();
        if (world.singular()) {
            return;  // scaled to nothing: neither it nor anything under it shows
        }
        for (const auto& component : node.components()) {
            if (!component->enabled()) {
                continue;
            }
            if (const auto* picture = dynamic_cast<const Image*>(component.get())) {
                image(node, *picture, world, clip);
            } else if (const auto* text = dynamic_cast<const Text*>(component.get())) {
                label(node, *text, world, clip);
            }
        }
        if (node.children().empty()) {
            return;
        }
        // The new clip holds for the children; the node's own components were added above under
        // the outer one.
        const Clip inner = node.clipsChildren() ? clipFor(node, world, clip) : clip;
        if (inner.on && (inner.rect.w <= 0 || inner.rect.h <= 0)) {
            return;
        }
        for (const auto& child : node.children()) {
            visit(*child, world, inner);
        }
    }

    // Compares the gathered frame with the one on the canvas: whether anything changed,
    // and what the next draw() must repaint. Shapes that kept their place in the frame's
    // order, their texture and their clip compare one by one, and only the pixels of those
    // that changed (where they were and where they are) are repainted; any other change
    // (a shape more or less, another texture) repaints everything.
    bool compareWithShown(bool force) {
        const bool sameBox = box.scale == shownBox.scale && box.offsetX == shownBox.offsetX &&
                             box.offsetY == shownBox.offsetY;
        repaintAll = force || !shownValid || !sameBox || shapes.size() != shownShapes.size();
        dirty = {0, 0, 0, 0};
        if (repaintAll) {
            return true;
        }
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            const Shape& now = shapes[i];
            const Shape& was = shownShapes[i];
            if (now.texture != was.texture || !(now.clip == was.clip)) {
                repaintAll = true;
                return true;
            }
            if (now.hash != was.hash ||
                std::memcmp(&now.bounds, &was.bounds, sizeof now.bounds) != 0) {
                dirty = unite(dirty, unite(now.bounds, was.bounds));
            }
        }
        if (!isEmpty(dirty) && !shownKept) {
            repaintAll = true;
        }
        return !isEmpty(dirty);
    }

    // A rectangle as the target takes it: upside down when the canvas is kept bottom-up.
    [[nodiscard]] SDL_Rect onTarget(const SDL_Rect& r) const {
        return flipped ? SDL_Rect{r.x, canvasHeight - r.y - r.h, r.w, r.h} : r;
    }

    // Draws the gathered batches, only those that reach `only` (and clipped to it) if set.
    void drawBatches(const SDL_Rect* only) {
        const std::vector<SDL_Vertex>* drawn = &vertices;
        if (flipped) {
            flippedVertices = vertices;
            const auto height = static_cast<float>(canvasHeight);
            for (SDL_Vertex& v : flippedVertices) {
                v.position.y = height - v.position.y;
            }
            drawn = &flippedVertices;
        }
        Clip current{true, {-1, -1, -1, -1}};  // matches no batch's clip: the first one sets it
        // Shapes without a texture (shadings, where there is no white one) blend by the
        // renderer's drawing mode.
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        for (const Batch& batch : batches) {
            Clip clip = batch.clip;
            if (only != nullptr) {
                if (isEmpty(intersect(batch.bounds, *only))) {
                    continue;
                }
                clip = {true, clip.on ? intersect(clip.rect, *only) : *only};
                if (isEmpty(clip.rect)) {
                    continue;
                }
            }
            if (!(clip == current)) {
                const SDL_Rect rect = onTarget(clip.rect);
                SDL_RenderSetClipRect(renderer, clip.on ? &rect : nullptr);
                current = clip;
            }
            SDL_RenderGeometry(renderer, batch.texture, drawn->data(),
                               static_cast<int>(drawn->size()), indices.data() + batch.firstIndex,
                               batch.indexCount);
        }
        SDL_RenderSetClipRect(renderer, nullptr);
    }

    // The canvas texture at the output's size; false where there can be none.
    bool ensureCanvas(int width, int height) {
        if (canvas && canvasWidth == width && canvasHeight == height) {
            return true;
        }
        canvas.reset();
        flipped = false;
        shownValid = false;
        repaintAll = true;
        if (width <= 0 || height <= 0 || SDL_RenderTargetSupported(renderer) == SDL_FALSE) {
            return false;
        }
        // The window's own format where there is a window: drawing into it then takes the
        // same paths as drawing into the window.
        Uint32 format = SDL_PIXELFORMAT_ARGB8888;
        if (SDL_Window* window = SDL_RenderGetWindow(renderer); window != nullptr) {
            const Uint32 own = SDL_GetWindowPixelFormat(window);
            if (own != SDL_PIXELFORMAT_UNKNOWN && SDL_ISPIXELFORMAT_PACKED(own) &&
                SDL_BYTESPERPIXEL(own) == 4) {
                format = own;
            }
        }
        canvas.reset(SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, width, height));
        if (!canvas) {
            return false;
        }
        SDL_SetTextureBlendMode(canvas.get(), SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(canvas.get(), SDL_ScaleModeNearest);  // copied pixel for pixel
        SDL_RendererInfo info{};
        flipped = SDL_GetRendererInfo(renderer, &info) == 0 && info.name != nullptr &&
                  std::strncmp(info.name, "opengl", 6) == 0;
        canvasWidth = width;
        canvasHeight = height;
        return true;
    }
};

SceneRenderer::SceneRenderer(App& app, SDL_Renderer* renderer, const ArtBook& book, FontFiles fonts,
                             const ArtCache* artCache)
    : mImpl(std::make_unique<Impl>(app, renderer, book, std::move(fonts), mStats)) {
    mImpl->artCache = artCache;
}

// Defined here, where Impl is a complete type, as deleting it requires. This frees the textures
// and fonts, so it must run while the SDL_Renderer and SDL_ttf are still alive.
SceneRenderer::~SceneRenderer() = default;

std::vector<TextureUse> SceneRenderer::textures() const {
    const Impl& d = *mImpl;
    std::vector<TextureUse> all;
    const auto add = [&all](const char* kind, const auto& cache) {
        for (const auto& [name, slot] : cache) {
            int w = 0;
            int h = 0;
            if (slot.texture &&
                SDL_QueryTexture(slot.texture.get(), nullptr, nullptr, &w, &h) == 0) {
                all.push_back({kind, name, w, h});
            }
        }
    };
    add("picture", d.art);
    add("text", d.texts);
    add("photo", d.photos);
    if (d.canvas) {
        all.push_back({"frame", "kept frame", d.canvasWidth, d.canvasHeight});
    }
    std::sort(all.begin(), all.end(), [](const TextureUse& a, const TextureUse& b) {
        return a.width * a.height > b.width * b.height;
    });
    return all;
}

// True until a font has failed to open, and so also before any text has been laid out.
bool SceneRenderer::fontsLoaded() const {
    return mImpl->fontsOk;
}

bool SceneRenderer::gather(const Letterbox& box, bool force) {
    Impl& d = *mImpl;
    ++d.frame;
    d.box = box;
    const Affine identity;
    // Nothing shows on the bars: what slides in from off the canvas appears at its edge.
    const Vec2 topLeft = box.toPixels({-Canvas::HALF.x, Canvas::HALF.y});
    const Vec2 bottomRight = box.toPixels({Canvas::HALF.x, -Canvas::HALF.y});
    const Clip canvas{
        true,
        {static_cast<int>(std::lround(topLeft.x)), static_cast<int>(std::lround(topLeft.y)),
         static_cast<int>(std::lround(bottomRight.x - topLeft.x)),
         static_cast<int>(std::lround(bottomRight.y - topLeft.y))}};
    const auto visitAll = [&] {
        d.vertices.clear();
        d.indices.clear();
        d.batches.clear();
        d.shapes.clear();
        d.quads = 0;
        d.visit(d.app.sceneRoot(), identity, canvas);
        d.visit(d.app.persistentRoot(), identity, canvas);
    };
    visitAll();
    if (!d.pending.empty()) {
        d.drawPending();
        visitAll();  // now with every picture in place
    }
    if (d.app.sceneLoadCount() != d.sceneLoads) {
        // A new scene: the pictures and texts of the one before go, but for those it shows
        // too; they are made again if that screen comes back.
        d.sceneLoads = d.app.sceneLoadCount();
        const auto unused = [&d](const auto& entry) { return entry.second.lastUsed != d.frame; };
        std::erase_if(d.texts, unused);
        std::erase_if(d.photos, unused);
        if (std::erase_if(d.art, unused) > 0) {
            releaseFreedMemory();
        }
    }
    if (d.frame % 120 == 0) {
        d.dropUnused();
    }
    mStats.lastQuads = d.quads;
    mStats.textCacheSize = d.texts.size();
    mStats.artCacheSize = d.art.size();
    const bool changed = d.compareWithShown(force);
    if (!changed) {
        ++mStats.framesSkipped;
    }
    return changed;
}

void SceneRenderer::draw() {
    Impl& d = *mImpl;
    SDL_Texture* target = SDL_GetRenderTarget(d.renderer);
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(d.renderer, &width, &height);
    // A window's very first frame goes straight to the screen: the start shows it without
    // making the canvas first; the next change draws the whole frame into the canvas.
    const bool firstInWindow =
        mStats.framesDrawn == 0 && SDL_RenderGetWindow(d.renderer) != nullptr;
    const bool kept = target == nullptr && !firstInWindow && d.ensureCanvas(width, height);
    if (kept) {
        SDL_SetRenderTarget(d.renderer, d.canvas.get());
    }
    if (!kept || d.repaintAll) {
        SDL_RenderSetClipRect(d.renderer, nullptr);
        SDL_SetRenderDrawColor(d.renderer, 8, 12, 10, 255);  // the bars
        SDL_RenderClear(d.renderer);
        d.drawBatches(nullptr);
    } else {
        // Only the changed pixels: the bars' colour under them, then every batch that
        // reaches them, clipped to them, in the frame's order.
        const SDL_Rect dirty = d.onTarget(d.dirty);
        SDL_RenderSetClipRect(d.renderer, &dirty);
        SDL_SetRenderDrawBlendMode(d.renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(d.renderer, 8, 12, 10, 255);
        SDL_RenderFillRect(d.renderer, &dirty);
        d.drawBatches(&d.dirty);
        ++mStats.framesPartial;
    }
    if (kept) {
        SDL_SetRenderTarget(d.renderer, nullptr);
        SDL_RenderSetClipRect(d.renderer, nullptr);
        SDL_RenderCopyEx(d.renderer, d.canvas.get(), nullptr, nullptr, 0.0, nullptr,
                         d.flipped ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
    }
    d.shownShapes.swap(d.shapes);
    d.shownBox = d.box;
    d.shownValid = true;
    d.shownKept = kept;
    ++mStats.framesDrawn;
}

}  // namespace kaz
