// The end of a round as a player sees it, drawn by SDL's software renderer: the result
// screen over the table, its place cards' pictures clear of their bands, and the lost
// message and continue button over a bottom edge dimmed enough that the player's leftover
// cards do not show through. The drawings are kept as PNGs in the test's temporary folder.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "data/ResultScreen.h"
#include "platform/Canvas.h"
#include "platform/Widgets.h"
#include "platform/render/SceneRenderer.h"
#include "platform/render/art/ArtBook.h"
#include "table/Match.h"
#include "table/TableFixture.h"

namespace kaz::testing {
namespace {

struct Rgb {
    int r, g, b;
};

class RoundEndDrawn : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        ASSERT_EQ(TTF_Init(), 0);
        surface = SDL_CreateRGBSurfaceWithFormat(0, Canvas::WIDTH, Canvas::HEIGHT, 32,
                                                 SDL_PIXELFORMAT_RGBA32);
        sdl = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(sdl, nullptr) << SDL_GetError();
        renderer = std::make_unique<SceneRenderer>(*app, sdl, book);
        box = Letterbox::fit(Canvas::WIDTH, Canvas::HEIGHT);
    }
    void TearDown() override {
        renderer.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
        TTF_Quit();
    }
    void draw(const std::string& file) {
        renderer->gather(box, true);
        renderer->draw();
        const std::string path = ::testing::TempDir() + file;
        EXPECT_EQ(IMG_SavePNG(surface, path.c_str()), 0) << IMG_GetError();
        std::printf("drawn: %s\n", path.c_str());
    }

    [[nodiscard]] Rgb at(Vec2 canvas) const {
        const Vec2 p = box.toPixels(canvas);
        const auto* row =
            static_cast<const Uint8*>(surface->pixels) + static_cast<int>(p.y) * surface->pitch;
        const Uint8* px = row + static_cast<int>(p.x) * 4;
        return {px[0], px[1], px[2]};
    }
    // The largest channel of any pixel in the canvas rectangle lo..hi.
    [[nodiscard]] int brightest(Vec2 lo, Vec2 hi) const {
        int most = 0;
        for (float x = lo.x; x < hi.x; x += 1.0F) {
            for (float y = lo.y; y < hi.y; y += 1.0F) {
                const Rgb p = at({x, y});
                most = std::max({most, p.r, p.g, p.b});
            }
        }
        return most;
    }
    // Each place card that came in shows its red place band below the words, to either side
    // of the picture's top: the picture sits in its well below the band.
    void expectRibbonsClear(int badges) {
        ResultScreen& result = *table->view.resultScreen;
        const std::array<Node*, 4> all{result.m1stPlace, result.m2ndPlace, result.m3rddPlace,
                                       result.m4thPlace};
        int seen = 0;
        for (Node* badge : all) {
            const Vec2 centre = badge->worldPosition();
            if (!badge->activeInHierarchy() || std::abs(centre.x) > 640.0F ||
                std::abs(centre.y) > 360.0F) {
                continue;
            }
            ++seen;
            for (const float dx : {-30.0F, 30.0F}) {
                const Rgb band = at(centre + Vec2{dx, 44.0F});
                EXPECT_GT(band.r, band.g + 60) << badge->name() << " at " << dx << ": " << band.r
                                               << "," << band.g << "," << band.b;
            }
        }
        EXPECT_EQ(seen, badges);
    }

    ArtBook book;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<SceneRenderer> renderer;
    Letterbox box;
};

// The local player lost: Kate (seat 1) goes out while the player still holds five cards.
TEST_F(RoundEndDrawn, TheLostMessageAndContinueStandClearOfTheLeftoverCards) {
    startTable(4);
    setHand(0, "R1 R2 B5 Y9 G3");
    setHand(1, "G7");
    setHand(2, "B1 B2");
    setHand(3, "Y1");
    setOpenCard("G4");
    restartTurn(1);
    ASSERT_TRUE(runUntil([this] { return table->round.over; }, 10.0));
    run(2.0);
    ASSERT_FALSE(table->view.resultScreen->mIsPlayerWinner);
    draw("lost.png");
    // The player's hand lies under the message and the button; its bright faces must not
    // show through beside them (the message's and the button's own pixels are in the middle).
    // (The seats are in finishing order by now; the player's cards still lie at seat 0.)
    const Node& anchor = *table->view.handAnchors[0];
    ASSERT_EQ(anchor.childCount(), 5U);
    Vec2 leftmost = anchor.child(0).worldPosition();
    for (std::size_t i = 1; i < anchor.childCount(); ++i) {
        if (anchor.child(i).worldPosition().x < leftmost.x) {
            leftmost = anchor.child(i).worldPosition();
        }
    }
    ASSERT_LT(leftmost.y, -200.0F);
    EXPECT_LE(brightest({leftmost.x - 30.0F, leftmost.y - 50.0F},
                        {leftmost.x + 30.0F, leftmost.y + 50.0F}),
              40);
    expectRibbonsClear(4);
}

TEST_F(RoundEndDrawn, ThePlaceCardsPicturesLeaveTheirRibbonsClear) {
    startTable(4);
    setHand(0, "G7");
    setHand(1, "R1 R2 B5 Y9 G3");
    setHand(2, "B1 B2");
    setHand(3, "Y1");
    setOpenCard("G4");
    restartTurn(0);
    ASSERT_TRUE(tapCard("G7"));
    ASSERT_TRUE(runUntil([this] { return table->round.over; }, 10.0));
    run(2.0);
    ASSERT_TRUE(table->view.resultScreen->mIsPlayerWinner);
    draw("won.png");
    expectRibbonsClear(3);
}

// A match round: the standing stands in one line at the top of the screen, above the
// winner's frame, and the continue button says the table waits for the others.
TEST_F(RoundEndDrawn, AMatchsStandingShowsAboveTheWinner) {
    startTable(3);
    table->round.match = Match(500);
    setHand(0, "G7");
    setHand(1, "R1 R2 B5");
    setHand(2, "Y9");
    setOpenCard("G4");
    restartTurn(0);
    ASSERT_TRUE(tapCard("G7"));
    ASSERT_TRUE(runUntil([this] { return table->round.over; }, 10.0));
    run(2.0);
    ResultScreen& result = *table->view.resultScreen;
    ASSERT_TRUE(result.mStanding->node().activeInHierarchy());
    result.showWaiting();
    draw("match.png");
    // The line's words are drawn (bright on the dimmed table) within the screen's top.
    EXPECT_GT(brightest({-300.0F, 306.0F}, {300.0F, 330.0F}), 180);
}

}  // namespace
}  // namespace kaz::testing
