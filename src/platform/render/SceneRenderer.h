// Draws the app's scene graph with an SDL renderer: the scene, then the long-lived
// objects over it, each node's pictures and texts in component order and its children
// after it. A picture is drawn by the art book at the screen's real pixel scale and kept
// as a texture for that scale; a text is rasterized once per distinct look and kept while
// it is in use, so a steady frame rasterizes nothing. A frame is first gathered into one
// list of textured triangles; when that list equals the last drawn one, nothing needs
// drawing again. The drawn frame is kept in a texture of the output's size: when only some
// shapes changed (a timer's ring fills, a card slides) just the pixels they covered and
// cover now are repainted into it, and the texture is copied to the output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/Letterbox.h"

struct SDL_Renderer;

namespace kaz {

class App;
class ArtBook;
class ArtCache;

struct RenderStats {
    std::uint64_t framesDrawn = 0;
    std::uint64_t framesSkipped = 0;  // unchanged, not drawn again
    std::uint64_t framesPartial = 0;  // drawn by repainting only the pixels that changed
    std::uint64_t textRenders = 0;    // text rasterizations so far
    std::uint64_t artRenders = 0;     // pictures drawn by the art book so far
    std::uint64_t artFromCache = 0;   // pictures an earlier run painted, read from the cache
    std::size_t lastQuads = 0;        // textured quads (or fans) of the latest frame
    std::size_t textCacheSize = 0;
    std::size_t artCacheSize = 0;
};

// One texture the renderer holds: what it shows and its size in pixels.
struct TextureUse {
    std::string kind;  // "picture", "text", "photo" or "frame" (the kept frame)
    std::string name;
    int width = 0;
    int height = 0;
};

struct FontFiles {
    std::string regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
};

class SceneRenderer {
public:
    // The renderer must outlive this object; `book` too, and the cache of painted
    // pictures when there is one (without one every picture is painted).
    SceneRenderer(App& app, SDL_Renderer* renderer, const ArtBook& book, FontFiles fonts = {},
                  const ArtCache* artCache = nullptr);
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;
    ~SceneRenderer();

    // Gathers the frame for a canvas placed by `box`. True when it differs from the frame
    // drawn last (or `force`), so that draw() has something new to show.
    bool gather(const Letterbox& box, bool force);
    // Draws the gathered frame into the renderer's target (bars cleared), not presented.
    void draw();

    [[nodiscard]] const RenderStats& stats() const { return mStats; }
    // Every texture held now, the largest first.
    [[nodiscard]] std::vector<TextureUse> textures() const;
    // Whether both typefaces could be opened (texts are left out otherwise).
    [[nodiscard]] bool fontsLoaded() const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
    RenderStats mStats;
};

}  // namespace kaz
