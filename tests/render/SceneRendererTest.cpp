// The scene drawn into an off-screen surface by SDL's software renderer: pictures land
// where their nodes are, tinted; a radial fill shows its share clockwise from the top; a
// clipping node and the canvas's edges cut what lies past them; and a frame that did not
// change is neither drawn again nor rasterizes its texts again.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/App.h"
#include "platform/Canvas.h"
#include "platform/Node.h"
#include "platform/RichText.h"
#include "platform/Widgets.h"
#include "platform/render/SceneRenderer.h"
#include "platform/render/art/ArtBook.h"

namespace kaz {
namespace {

struct Rgb {
    int r, g, b;
};

class SceneRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0);
        open(Canvas::WIDTH, Canvas::HEIGHT);
    }
    void TearDown() override {
        renderer.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
        TTF_Quit();
    }
    void open(int w, int h) {
        renderer.reset();
        if (sdl != nullptr) {
            SDL_DestroyRenderer(sdl);
            SDL_FreeSurface(surface);
        }
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        sdl = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(sdl, nullptr) << SDL_GetError();
        renderer = std::make_unique<SceneRenderer>(*app, sdl, book);
        box = Letterbox::fit(w, h);
    }
    bool frame(bool force = false) {
        const bool changed = renderer->gather(box, force);
        if (changed) {
            renderer->draw();
        }
        return changed;
    }
    // The pixel under a canvas point.
    Rgb at(Vec2 canvas) const {
        const Vec2 p = box.toPixels(canvas);
        const auto* row =
            static_cast<const Uint8*>(surface->pixels) + static_cast<int>(p.y) * surface->pitch;
        const Uint8* px = row + static_cast<int>(p.x) * 4;
        return {px[0], px[1], px[2]};
    }
    Node& picture(Node& parent, const char* sprite, Vec2 position, Vec2 size, Color tint) {
        Node& node = parent.createChild(sprite);
        node.setPosition(position);
        node.setSize(size);
        node.setColor(tint);
        node.addComponent<Image>(sprite);
        return node;
    }

    std::unique_ptr<App> app = App::headless(1);
    ArtBook book;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<SceneRenderer> renderer;
    Letterbox box;
};

constexpr Color kRed{1.0F, 0.0F, 0.0F, 1.0F};
constexpr Color kBlue{0.0F, 0.0F, 1.0F, 1.0F};

TEST_F(SceneRendererTest, DrawsTintedPicturesWhereTheirNodesAre) {
    picture(app->sceneRoot(), "pixel", {200.0F, -100.0F}, {100.0F, 60.0F}, kRed);
    Node& turned = picture(app->sceneRoot(), "pixel", {-300.0F, 150.0F}, {200.0F, 20.0F}, kBlue);
    turned.setRotationZ(90.0F);  // stands upright now: 20 wide, 200 tall
    ASSERT_TRUE(frame());
    const Rgb inside = at({200.0F, -100.0F});
    EXPECT_GT(inside.r, 240);
    EXPECT_LT(inside.g, 15);
    const Rgb beside = at({260.0F, -100.0F});
    EXPECT_LT(beside.r, 40);
    EXPECT_GT(at({-300.0F, 240.0F}).b, 240);  // along the turned bar
    EXPECT_LT(at({-360.0F, 150.0F}).b, 40);   // where it lay before turning
}

TEST_F(SceneRendererTest, ShowsARadialFillClockwiseFromTheTop) {
    Node& ring = picture(app->sceneRoot(), "pixel", {}, {200.0F, 200.0F}, kRed);
    auto* image = ring.getComponent<Image>();
    image->setFill(Image::Fill::Radial360);
    struct Case {
        float amount;
        bool topRight, bottomRight, bottomLeft, topLeft;
    };
    const Case cases[] = {{1.0F, true, true, true, true},
                          {0.25F, true, false, false, false},
                          {0.6F, true, true, false, false},
                          {0.8F, true, true, true, false},
                          {0.0F, false, false, false, false}};
    for (const Case& c : cases) {
        image->setFillAmount(c.amount);
        frame(true);
        const auto red = [&](Vec2 p) { return at(p).r > 200; };
        EXPECT_EQ(red({50.0F, 50.0F}), c.topRight) << c.amount;
        EXPECT_EQ(red({50.0F, -50.0F}), c.bottomRight) << c.amount;
        EXPECT_EQ(red({-50.0F, -50.0F}), c.bottomLeft) << c.amount;
        EXPECT_EQ(red({-50.0F, 50.0F}), c.topLeft) << c.amount;
    }
}

TEST_F(SceneRendererTest, ClipsToAClippingNodeAndToTheCanvas) {
    Node& viewport = app->sceneRoot().createChild("Viewport");
    viewport.setSize({100.0F, 100.0F});
    viewport.setClipsChildren(true);
    picture(viewport, "pixel", {}, {400.0F, 400.0F}, kRed);
    // A taller window: bars above and below the canvas, which nothing draws on.
    open(1280, 1024);
    picture(app->sceneRoot(), "pixel", {500.0F, 0.0F}, {100.0F, 1000.0F}, kBlue);
    ASSERT_TRUE(frame());
    EXPECT_GT(at({40.0F, 0.0F}).r, 200);
    EXPECT_LT(at({150.0F, 0.0F}).r, 40);
    EXPECT_GT(at({500.0F, 350.0F}).b, 200);
    const Vec2 onBar = box.toPixels({500.0F, 420.0F});
    ASSERT_LT(onBar.y, box.offsetY);
    const auto* row =
        static_cast<const Uint8*>(surface->pixels) + static_cast<int>(onBar.y) * surface->pitch;
    EXPECT_LT(row[static_cast<int>(onBar.x) * 4 + 2], 40) << "drawn on the bar";
}

TEST_F(SceneRendererTest, LeavesASteadyFrameAloneAndRasterizesATextOnce) {
    Node& label = app->sceneRoot().createChild("Label");
    label.setSize({300.0F, 40.0F});
    label.addComponent<Text>("<b>Kate</b>: <#f1ff6f>hello</color>");
    Node& timer = picture(app->sceneRoot(), "pixel", {0.0F, -200.0F}, {80.0F, 80.0F}, kRed);
    timer.getComponent<Image>()->setFill(Image::Fill::Radial360);
    ASSERT_TRUE(frame());
    const auto renders = renderer->stats().textRenders;
    EXPECT_EQ(renders, 1U);
    EXPECT_FALSE(frame()) << "nothing changed, yet the frame was drawn again";
    // Only the timer moves: frames are drawn, the text is not rasterized again.
    for (int i = 1; i <= 5; ++i) {
        timer.getComponent<Image>()->setFillAmount(1.0F - 0.1F * static_cast<float>(i));
        EXPECT_TRUE(frame());
    }
    EXPECT_EQ(renderer->stats().textRenders, renders);
    label.getComponent<Text>()->setText("Kate: bye");
    EXPECT_TRUE(frame());
    EXPECT_EQ(renderer->stats().textRenders, renders + 1);
}

// A frame in which a few shapes changed repaints only their pixels into the kept frame; what
// shows is, pixel for pixel, what drawing the whole frame afresh shows: overlapping and
// translucent shapes, a fill that grows or shrinks, a shape that slides or changes its
// tint, one under a clipping node, and a window with bars.
TEST_F(SceneRendererTest, RepaintsOnlyChangedShapesAsAFreshFrameWould) {
    open(1280, 800);  // bars above and below the canvas
    // A ground over part of the canvas; the ring lies beside it, on nothing.
    picture(app->sceneRoot(), "BG2", {200.0F, 0.0F}, {800.0F, 720.0F}, kWhite);
    Node& ring = picture(app->sceneRoot(), "timer/ring", {-400.0F, -200.0F}, {}, kRed);
    Image& fill = *ring.getComponent<Image>();
    fill.setFill(Image::Fill::Radial360);
    Node& card = picture(app->sceneRoot(), "card/face", {0.0F, 0.0F}, {}, kBlue);
    Node& over = picture(app->sceneRoot(), "pixel", {30.0F, 20.0F}, {120.0F, 60.0F},
                         {1.0F, 1.0F, 0.0F, 0.5F});
    Node& viewport = app->sceneRoot().createChild("Viewport");
    viewport.setPosition({400.0F, 100.0F});
    viewport.setSize({100.0F, 100.0F});
    viewport.setClipsChildren(true);
    Node& clipped = picture(viewport, "card/back", {60.0F, 0.0F}, {}, kWhite);
    // The bars: a shape half off the canvas shows only its part on it.
    Node& edge = picture(app->sceneRoot(), "card/back", {0.0F, 340.0F}, {}, kWhite);

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Step> steps{
        {"the ring shrinks", [&] { fill.setFillAmount(0.7F); }},
        {"the ring shrinks again", [&] { fill.setFillAmount(0.33F); }},
        {"the ring fills up", [&] { fill.setFillAmount(0.9F); }},
        {"the card slides under the translucent layer",
         [&] {
             card.setPosition({60.0F, -30.0F});
         }},
        {"the card turns", [&] { card.setRotationZ(25.0F); }},
        {"the layer fades",
         [&] {
             over.setColor({1.0F, 1.0F, 0.0F, 0.2F});
         }},
        {"the clipped card slides",
         [&] {
             clipped.setPosition({20.0F, 30.0F});
         }},
        {"the edge card slides onto the bar",
         [&] {
             edge.setPosition({200.0F, 380.0F});
         }},
        {"two far-apart changes",
         [&] {
             fill.setFillAmount(0.1F);
             clipped.setPosition({-20.0F, -10.0F});
         }},
    };
    const auto pixels = [&] {
        const auto* first = static_cast<const Uint8*>(surface->pixels);
        return std::vector<Uint8>(first, first + surface->h * surface->pitch);
    };
    ASSERT_TRUE(frame());
    for (const Step& step : steps) {
        const auto partialBefore = renderer->stats().framesPartial;
        step.change();
        ASSERT_TRUE(frame()) << step.what;
        EXPECT_EQ(renderer->stats().framesPartial, partialBefore + 1)
            << step.what << ": the whole frame was drawn again";
        const std::vector<Uint8> repainted = pixels();
        // The same frame drawn whole into a cleared output.
        SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 255, 0, 255, 255));
        SceneRenderer fresh(*app, sdl, book);
        ASSERT_TRUE(fresh.gather(box, true));
        fresh.draw();
        EXPECT_TRUE(pixels() == repainted) << step.what << ": the repainted frame differs";
        // The fresh renderer drew over the kept one's output: show the kept frame again.
        ASSERT_TRUE(renderer->gather(box, true));
        renderer->draw();
    }
    EXPECT_FALSE(frame()) << "a steady frame after the changes was drawn again";
}

// "<lt>" draws the very pixels of a typed "<", and an escaped colour tag draws in the
// label's own colour, not in the colour it names.
TEST_F(SceneRendererTest, DrawsEscapedMarkupAsItsCharacters) {
    Node& label = app->sceneRoot().createChild("Label");
    label.setSize({400.0F, 40.0F});
    Text& text = label.addComponent<Text>();
    text.setFontSize(28.0F);
    const auto pixels = [&](const std::string& shown) {
        text.setText(shown);
        frame(true);
        const auto* first = static_cast<const Uint8*>(surface->pixels);
        return std::vector<Uint8>(first, first + surface->h * surface->pitch);
    };
    const std::vector<Uint8> typed = pixels("a<b 3<4");
    EXPECT_EQ(pixels("a<lt>b 3<lt>4"), typed);
    EXPECT_NE(pixels("a<lt>b 3<lt>5"), typed);  // the comparison sees a changed glyph

    const auto reddish = [&] {
        int count = 0;
        for (float x = -200.0F; x < 200.0F; x += 1.0F) {
            for (float y = -20.0F; y < 20.0F; y += 1.0F) {
                const Rgb p = at({x, y});
                count += p.r > 150 && p.g < 90 && p.b < 90 ? 1 : 0;
            }
        }
        return count;
    };
    pixels(escapeMarkup("<#ff0000>red"));
    EXPECT_EQ(reddish(), 0);
    pixels("<#ff0000>red");  // the markup itself does colour it
    EXPECT_GT(reddish(), 20);
}

}  // namespace
}  // namespace kaz

namespace kaz {
namespace {

// The felt and the colour layer over it are drawn from the book's shadings, with no texture
// of the canvas's size, and show what the book paints for them within a few levels: the
// felt's gradients, its weave and its markings, the layer tinted over it.
TEST_F(SceneRendererTest, DrawsTheFeltAndItsColourLayerWithoutFullSizeTextures) {
    constexpr Color kTint{0.2F, 0.45F, 1.0F, 0.8F};
    picture(app->sceneRoot(), "BG2", {}, Canvas::SIZE, {1.0F, 1.0F, 1.0F, 1.0F});
    picture(app->sceneRoot(), "table/color_layer", {}, Canvas::SIZE, kTint);
    ASSERT_TRUE(frame());
    for (const TextureUse& use : renderer->textures()) {
        if (use.kind != "frame") {
            EXPECT_LE(use.width * use.height, Canvas::WIDTH * Canvas::HEIGHT / 8)
                << use.kind << " " << use.name << " " << use.width << " x " << use.height;
        }
    }
    const DrawnSprite felt = book.draw("BG2", 1.0F);
    const DrawnSprite layer = book.drawForNode("table/color_layer", Canvas::SIZE, 1.0F);
    ASSERT_TRUE(felt.ok() && layer.ok());
    int worst = 0;
    long total = 0;
    long points = 0;
    for (int y = 3; y < Canvas::HEIGHT; y += 23) {
        for (int x = 5; x < Canvas::WIDTH; x += 29) {
            const Rgba8 under = felt.bitmap.at(x, y);
            const Rgba8 over = layer.bitmap.at(x, y);
            const float a = over.a / 255.0F * kTint.a;
            const auto mix = [a](int below, int above, float tint) {
                return static_cast<int>(std::lround(above * tint * a + below * (1.0F - a)));
            };
            const Rgb want{mix(under.r, over.r, kTint.r), mix(under.g, over.g, kTint.g),
                           mix(under.b, over.b, kTint.b)};
            const Rgb shown = at({static_cast<float>(x) - Canvas::HALF.x + 0.5F,
                                  Canvas::HALF.y - static_cast<float>(y) - 0.5F});
            const int off = std::max({std::abs(shown.r - want.r), std::abs(shown.g - want.g),
                                      std::abs(shown.b - want.b)});
            worst = std::max(worst, off);
            total += off;
            ++points;
        }
    }
    // The markings' hairlines have no soft edges here, and the software renderer blends in
    // whole levels: a few levels more on them, fewer on average.
    EXPECT_LE(worst, 10);
    EXPECT_LE(static_cast<double>(total) / static_cast<double>(points), 3.0);
}

}  // namespace
}  // namespace kaz
