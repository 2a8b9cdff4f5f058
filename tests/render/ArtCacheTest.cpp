// The cache of painted pictures: a picture kept by one run is read back as painted by the
// next; a damaged, short or foreign file is a miss, never wrong pixels; another version's
// pictures go, and nothing but the cache's own folders; a window's frame drawn from the
// cache is the painted frame.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/render/ArtCache.h"
#include "platform/render/Letterbox.h"
#include "platform/render/SceneRenderer.h"
#include "platform/render/art/ArtBook.h"
#include "store/TempFolder.h"

namespace kaz {
namespace {

namespace fs = std::filesystem;

Bitmap sample(int w, int h) {
    Bitmap bitmap(w, h);
    for (std::size_t i = 0; i < bitmap.pixels.size(); ++i) {
        bitmap.pixels[i] = static_cast<std::uint8_t>(i * 7U + 3U);
    }
    return bitmap;
}

void rewrite(const fs::path& file, const std::function<void(std::string&)>& change) {
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    change(bytes);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

constexpr Vec2 kLayout{100.0F, 146.0F};

TEST(ArtCache, ReadsBackWhatItKeptAndMissesAnyOtherPicture) {
    const testing::TempFolder temp;
    const ArtCache cache(temp.path() / "art", "1.2.3", "font@1");
    EXPECT_FALSE(cache.load("card/back", kLayout, 1.5F, 150, 219)) << "an empty cache hit";
    const Bitmap painted = sample(150, 219);
    ASSERT_TRUE(cache.store("card/back", kLayout, 1.5F, painted));
    const auto again = cache.load("card/back", kLayout, 1.5F, 150, 219);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixels, painted.pixels);
    // Kept across runs: another cache object on the same folder reads it too.
    EXPECT_TRUE(ArtCache(temp.path() / "art", "1.2.3", "font@1")
                    .load("card/back", kLayout, 1.5F, 150, 219));
    // What was not kept: another picture, size, node size, scale or typeface.
    EXPECT_FALSE(cache.load("card/face", kLayout, 1.5F, 150, 219));
    EXPECT_FALSE(cache.load("card/back", kLayout, 1.5F, 151, 219));
    EXPECT_FALSE(cache.load("card/back", {100.0F, 147.0F}, 1.5F, 150, 219));
    EXPECT_FALSE(cache.load("card/back", kLayout, 2.0F, 150, 219));
    EXPECT_FALSE(ArtCache(temp.path() / "art", "1.2.3", "font@2")
                     .load("card/back", kLayout, 1.5F, 150, 219));
    // No folder: a cache that keeps nothing.
    const ArtCache none({}, "1.2.3", "font@1");
    EXPECT_FALSE(none.store("card/back", kLayout, 1.5F, painted));
    EXPECT_FALSE(none.load("card/back", kLayout, 1.5F, 150, 219));
}

TEST(ArtCache, ADamagedFileIsAMissAndIsWrittenAfresh) {
    const testing::TempFolder temp;
    const ArtCache cache(temp.path(), "1.2.3", "font@1");
    const Bitmap painted = sample(40, 30);
    const fs::path file = cache.fileOf("badge/kaz", {40.0F, 30.0F}, 1.0F, 40, 30);
    struct Damage {
        const char* what;
        std::function<void(std::string&)> change;
    };
    const std::vector<Damage> damages{
        {"a pixel changed", [](std::string& b) { b[b.size() - 100] ^= 0x10; }},
        {"cut short", [](std::string& b) { b.resize(b.size() - 1); }},
        {"cut in its header", [](std::string& b) { b.resize(12); }},
        {"a byte more", [](std::string& b) { b.push_back('x'); }},
        {"another format", [](std::string& b) { b[6] = '2'; }},
        {"empty", [](std::string& b) { b.clear(); }},
        {"another picture's key",
         [](std::string& b) {
             const auto at = b.find("badge/kaz");
             ASSERT_NE(at, std::string::npos);
             b[at + 6] = 'x';
         }},
        {"another width in its header", [](std::string& b) { b[8 + 4] = 0x7F; }},
    };
    for (const Damage& damage : damages) {
        ASSERT_TRUE(cache.store("badge/kaz", {40.0F, 30.0F}, 1.0F, painted)) << damage.what;
        rewrite(file, damage.change);
        EXPECT_FALSE(cache.load("badge/kaz", {40.0F, 30.0F}, 1.0F, 40, 30)) << damage.what;
        ASSERT_TRUE(cache.store("badge/kaz", {40.0F, 30.0F}, 1.0F, painted)) << damage.what;
        const auto again = cache.load("badge/kaz", {40.0F, 30.0F}, 1.0F, 40, 30);
        ASSERT_TRUE(again) << damage.what;
        EXPECT_EQ(again->pixels, painted.pixels) << damage.what;
    }
    // Each write went to a name of its own and was renamed into place: none is left over.
    for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

TEST(ArtCache, OpeningRemovesOtherVersionsOnlyAndKeepsAFewScales) {
    const testing::TempFolder temp;
    const fs::path folder = temp.path() / "art";
    {
        const ArtCache old(folder, "1.0.0", "font@1");
        ASSERT_TRUE(old.store("pixel", {8.0F, 8.0F}, 1.0F, sample(8, 8)));
    }
    std::ofstream(folder / "notes.txt") << "someone's file";
    const ArtCache cache(folder, "1.1.0", "font@1");
    EXPECT_FALSE(cache.load("pixel", {8.0F, 8.0F}, 1.0F, 8, 8));
    EXPECT_FALSE(fs::exists(folder / "v1.0.0-s1000")) << "the old version's pictures stayed";
    EXPECT_TRUE(fs::exists(folder / "notes.txt")) << "a file not of the cache went";

    // Scale after scale (a window resized again and again): only the latest few stay.
    const float scales[] = {1.0F, 1.25F, 1.5F, 2.0F, 0.75F};
    for (const float scale : scales) {
        ASSERT_TRUE(cache.store("pixel", {8.0F, 8.0F}, scale, sample(8, 8)));
    }
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        kept += entry.path().filename().string().rfind("v1.1.0-s", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(kept, ArtCache::MAX_SCALES);
    EXPECT_TRUE(cache.load("pixel", {8.0F, 8.0F}, 0.75F, 8, 8)) << "the latest scale went";
    EXPECT_FALSE(cache.load("pixel", {8.0F, 8.0F}, 1.0F, 8, 8)) << "the oldest scale stayed";
}

// A second start draws its frame from the pictures the first one painted, and the frame is
// the same pixels.
TEST(ArtCache, AFrameFromTheCacheIsThePaintedFrame) {
    const testing::TempFolder temp;
    const ArtBook book;
    const ArtCache cache(temp.path(), "1.2.3", "font@1");
    const auto drawScene = [&](RenderStats& stats) {
        auto app = App::headless(1);
        for (const char* sprite : {"BG2", "card/back", "button/green", "avatars/3"}) {
            Node& node = app->sceneRoot().createChild(sprite);
            node.addComponent<Image>(sprite);
        }
        app->sceneRoot().children()[1]->setSize({130.0F, 90.0F});  // drawn for the node
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormat(0, 960, 540, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
        std::vector<Uint8> pixels;
        {
            SceneRenderer renderer(*app, sdl, book, {}, &cache);
            EXPECT_TRUE(renderer.gather(Letterbox::fit(960, 540), true));
            renderer.draw();
            stats = renderer.stats();
            const auto* first = static_cast<const Uint8*>(surface->pixels);
            pixels.assign(first, first + surface->h * surface->pitch);
        }
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
        return pixels;
    };
    RenderStats first;
    RenderStats second;
    const std::vector<Uint8> painted = drawScene(first);
    EXPECT_EQ(first.artRenders, 4U);
    EXPECT_EQ(first.artFromCache, 0U);
    const std::vector<Uint8> cached = drawScene(second);
    EXPECT_EQ(second.artRenders, 0U) << "painted again";
    EXPECT_EQ(second.artFromCache, 4U);
    EXPECT_TRUE(cached == painted) << "the frame from the cache differs";
}

}  // namespace
}  // namespace kaz
