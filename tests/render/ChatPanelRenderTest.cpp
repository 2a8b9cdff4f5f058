// The table with its chat panel open, drawn by SDL's software renderer: the panel stands
// inside the canvas on the right, the own lines show in light blue on the log's right
// side and the received ones in yellow on its left, and the newest line stays inside
// the log after the log has grown past its height. The drawing is kept as a PNG in the
// test's temporary folder for a look.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Canvas.h"
#include "platform/RichText.h"
#include "platform/Widgets.h"
#include "platform/render/SceneRenderer.h"
#include "platform/render/art/ArtBook.h"
#include "platform/widgets/ScrollView.h"
#include "platform/widgets/TextField.h"
#include "table/ChatComp.h"
#include "table/ChatLayout.h"
#include "table/TableFixture.h"

namespace kaz::testing {
namespace {

struct Rgb {
    int r, g, b;
};

class ChatPanelDrawn : public TableTest {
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
    // Pixels near the colour within the canvas rectangle lo..hi.
    [[nodiscard]] int count(Vec2 lo, Vec2 hi, Rgb colour) const {
        int found = 0;
        for (float x = lo.x; x < hi.x; x += 1.0F) {
            for (float y = lo.y; y < hi.y; y += 1.0F) {
                const Rgb p = at({x, y});
                found += std::abs(p.r - colour.r) < 40 && std::abs(p.g - colour.g) < 40 &&
                                 std::abs(p.b - colour.b) < 40
                             ? 1
                             : 0;
            }
        }
        return found;
    }

    ArtBook book;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<SceneRenderer> renderer;
    Letterbox box;
};

constexpr Rgb kOwnBlue{0x85, 0xe6, 0xf2};
constexpr Rgb kYellow{0xf1, 0xff, 0x6f};

TEST_F(ChatPanelDrawn, ShowsOwnLinesRightAndReceivedLinesLeftWithTheNewestInView) {
    Constants& constants = Constants::of(*app);
    constants.PLAY_LOCAL = false;  // a random match that falls back to computer players
    constants.NUM_OF_PLAYERS = 4;
    ASSERT_TRUE(app->loadSceneNow(TableLayout::SCENE_4P));
    table = app->findObject(TableLayout::TABLE)->getComponent<GameScene>();
    ASSERT_TRUE(runUntil([this] { return table->round.turn == 0; }, 10.0));
    ChatComp& chat = *table->view.chat;
    const auto received = [](const std::string& name, const std::string& message) {
        return ChatComp::othersLine(name, message);
    };
    const auto say = [&chat](const std::string& text) {
        chat.mChatInput->setText(text);
        chat.onChatSubmit();
    };
    chat.onOthersChat(received("Noel", "good luck everyone"));
    chat.onOthersChat(received("Cody", "who has the <b>red</b> cards?"));
    run(0.6);
    draw("chat-closed.png");
    EXPECT_EQ(chat.mMsgCounterText->text(), "2");

    table->onChatButtonTap();
    run(0.5);
    ASSERT_TRUE(chat.isOpen);
    say("thanks, you too");
    chat.onOthersChat(received("Darcy", "skip incoming"));
    run(0.5);
    draw("chat-open.png");

    const Node& panel = *chat.mChatRoot;
    const Vec2 centre = panel.worldPosition();
    const Vec2 half = panel.size() * 0.5F;
    EXPECT_LE(centre.x + half.x, 640.0F);
    const Node& log = chat.mScorllRect->node();
    const Vec2 logAt = log.worldPosition();
    const Vec2 logHalf = log.size() * 0.5F;
    EXPECT_GT(count(logAt, logAt + logHalf, kOwnBlue), 30);  // right half: own lines
    EXPECT_EQ(count(logAt - logHalf, {logAt.x - 60.0F, logAt.y + logHalf.y}, kOwnBlue), 0);
    EXPECT_GT(count(logAt - logHalf, {logAt.x, logAt.y + logHalf.y}, kYellow), 30);

    // Enough lines to fill the log twice over: the newest, at the bottom, still shows.
    for (int i = 0; i < 14; ++i) {
        say("line " + std::to_string(i) + " of a long talk that wraps over the log's width");
    }
    chat.onOthersChat(received("Noel", "last"));
    run(0.8);
    draw("chat-full.png");
    const Vec2 bottomLo{logAt.x - logHalf.x, logAt.y - logHalf.y};
    EXPECT_GT(count(bottomLo, {logAt.x, bottomLo.y + 40.0F}, kYellow), 10);
}

}  // namespace
}  // namespace kaz::testing
