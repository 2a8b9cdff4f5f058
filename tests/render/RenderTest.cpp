// The window's pieces that need no display: where the canvas lies in a window, the chat's
// rich-text markup, and the synthesized sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/Canvas.h"
#include "platform/RichText.h"
#include "platform/audio/sdl/SoundSynth.h"
#include "platform/render/Letterbox.h"

namespace kaz {
namespace {

TEST(Letterbox, FitsTheCanvasAndMapsTapsBack) {
    struct Case {
        int w, h;
        float scale, offsetX, offsetY;
    };
    const Case cases[] = {
        {Canvas::WIDTH, Canvas::HEIGHT, 1.0F, 0.0F, 0.0F},  // the canvas's own size
        {2560, 1440, 2.0F, 0.0F, 0.0F},                     // a high-DPI screen
        {1280, 1024, 1.0F, 0.0F, 152.0F},                   // taller: bars above and below
        {1920, 720, 1.0F, 320.0F, 0.0F},                    // wider: bars left and right
        {640, 480, 0.5F, 0.0F, 60.0F},
    };
    for (const Case& c : cases) {
        const Letterbox box = Letterbox::fit(c.w, c.h);
        EXPECT_FLOAT_EQ(box.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(box.offsetX, c.offsetX) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(box.offsetY, c.offsetY) << c.w << "x" << c.h;
        // The canvas's top-left corner, its centre, and a tap that comes back where it was.
        const Vec2 corner = box.toPixels({-Canvas::HALF.x, Canvas::HALF.y});
        EXPECT_FLOAT_EQ(corner.x, c.offsetX);
        EXPECT_FLOAT_EQ(corner.y, c.offsetY);
        const Vec2 centre = box.toPixels({0.0F, 0.0F});
        EXPECT_FLOAT_EQ(centre.x, static_cast<float>(c.w) / 2.0F);
        EXPECT_FLOAT_EQ(centre.y, static_cast<float>(c.h) / 2.0F);
        const Vec2 back = box.toCanvas(box.toPixels({-212.5F, -280.0F}));
        EXPECT_NEAR(back.x, -212.5F, 1e-3F);
        EXPECT_NEAR(back.y, -280.0F, 1e-3F);
    }
    const Letterbox tall = Letterbox::fit(1280, 1024);
    EXPECT_FALSE(tall.onCanvas({640.0F, 100.0F}));  // on the top bar
    EXPECT_TRUE(tall.onCanvas({640.0F, 512.0F}));
}

TEST(RichText, ReadsTheChatLines) {
    // An own line, then a received one, as the chat appends them.
    const auto lines = parseRichText(
        "\n<align=right><#85e6f2>hello there</color></align></align>"
        "\n<align=left><#f1ff6f><b>Kate</b>: hi!</color></align>");
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_TRUE(lines[0].runs.empty());
    EXPECT_EQ(lines[1].align, RichLine::Align::Right);
    ASSERT_EQ(lines[1].runs.size(), 1U);
    EXPECT_EQ(lines[1].runs[0], (RichRun{"hello there", 0x85e6f2U, false}));
    EXPECT_EQ(lines[2].align, RichLine::Align::Left);
    ASSERT_EQ(lines[2].runs.size(), 2U);
    EXPECT_EQ(lines[2].runs[0], (RichRun{"Kate", 0xf1ff6fU, true}));
    EXPECT_EQ(lines[2].runs[1], (RichRun{": hi!", 0xf1ff6fU, false}));
}

TEST(RichText, KeepsWhatIsNotMarkupAsText) {
    struct Case {
        const char* markup;
        std::vector<RichRun> runs;
    };
    const Case cases[] = {
        {"a < b > c", {{"a < b > c", std::nullopt, false}}},
        {"<#12345>x", {{"<#12345>x", std::nullopt, false}}},  // five digits: not a colour
        {"<#zzzzzz>x", {{"<#zzzzzz>x", std::nullopt, false}}},
        {"</b></color>plain", {{"plain", std::nullopt, false}}},  // closing with nothing open
        {"<i>x</i>", {{"<i>x</i>", std::nullopt, false}}},
        {"<b><b>x</b>y</b>z", {{"xy", std::nullopt, true}, {"z", std::nullopt, false}}},
        {"<#FF0000>r<#00ff00>g</color>r</color>",
         {{"r", 0xFF0000U, false}, {"g", 0x00FF00U, false}, {"r", 0xFF0000U, false}}},
        {"unclosed <", {{"unclosed <", std::nullopt, false}}},
    };
    for (const Case& c : cases) {
        const auto lines = parseRichText(c.markup);
        ASSERT_EQ(lines.size(), 1U) << c.markup;
        EXPECT_EQ(lines[0].runs, c.runs) << c.markup;
    }
    EXPECT_TRUE(isPlainText("PLAY LOCAL"));
    EXPECT_FALSE(isPlainText("<b>x</b>"));
}

// What a player types, escaped, shows exactly as typed (line breaks as spaces) and
// changes no formatting, alone or inside the chat's own markup.
TEST(RichText, EscapedTextShowsAsTypedAndChangesNoFormatting) {
    struct Case {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"<b>x</b>", "<b>x</b>"},
        {"<#ff0000>red", "<#ff0000>red"},
        {"a<lt>b", "a<lt>b"},
        {"<", "<"},
        {"<<b>>", "<<b>>"},
        {"</color></align></b>", "</color></align></b>"},
        {"<align=right>x", "<align=right>x"},
        {"two\nlines\r\n", "two lines  "},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        const auto alone = parseRichText(escapeMarkup(c.typed));
        ASSERT_EQ(alone.size(), 1U) << c.typed;
        EXPECT_EQ(alone[0].align, RichLine::Align::Default) << c.typed;
        ASSERT_EQ(alone[0].runs.size(), 1U) << c.typed;
        EXPECT_EQ(alone[0].runs[0], (RichRun{c.shown, std::nullopt, false})) << c.typed;

        // As a received line: the name in bold, both in yellow, left-aligned; whatever
        // the name and the message hold, the line ends as it began.
        const std::string line = "<align=left><#f1ff6f><b>" + escapeMarkup(c.typed) +
                                 "</b>: " + escapeMarkup(c.typed) + "</color></align>after";
        const auto read = parseRichText(line);
        ASSERT_EQ(read.size(), 1U) << c.typed;
        EXPECT_EQ(read[0].align, RichLine::Align::Left) << c.typed;
        ASSERT_EQ(read[0].runs.size(), 3U) << c.typed;
        EXPECT_EQ(read[0].runs[0], (RichRun{c.shown, 0xf1ff6fU, true})) << c.typed;
        EXPECT_EQ(read[0].runs[1], (RichRun{std::string(": ") + c.shown, 0xf1ff6fU, false}))
            << c.typed;
        EXPECT_EQ(read[0].runs[2], (RichRun{"after", std::nullopt, false})) << c.typed;
    }
    EXPECT_EQ(parseRichText("a<lt>b")[0].runs[0].text, "a<b");
}

TEST(SoundSynth, MakesEveryClipAudibleAndInRange) {
    ASSERT_EQ(synth::names().size(), 11U);  // ten effects and the music
    for (const std::string_view name : synth::names()) {
        const std::vector<float> samples = synth::clip(name);
        ASSERT_GT(samples.size(), static_cast<std::size_t>(synth::SAMPLE_RATE / 20)) << name;
        float peak = 0.0F;
        double energy = 0.0;
        for (const float s : samples) {
            ASSERT_TRUE(std::isfinite(s)) << name;
            peak = std::max(peak, std::fabs(s));
            energy += static_cast<double>(s) * s;
        }
        EXPECT_LE(peak, 0.9F) << name;
        EXPECT_GT(std::sqrt(energy / static_cast<double>(samples.size())), 0.01) << name;
        if (name.starts_with("sfx/")) {
            EXPECT_LT(samples.size(), static_cast<std::size_t>(synth::SAMPLE_RATE * 2)) << name;
        }
    }
    EXPECT_TRUE(synth::clip("sfx/unknown").empty());
}

TEST(SoundSynth, TheMusicLoopsWithoutAJump) {
    const std::vector<float> music = synth::clip("music/table");
    EXPECT_GT(music.size(), static_cast<std::size_t>(synth::SAMPLE_RATE * 10));
    // Across the seam the wave moves no more than it does between any two samples inside.
    float largestStep = 0.0F;
    for (std::size_t i = 1; i < music.size(); ++i) {
        largestStep = std::max(largestStep, std::fabs(music[i] - music[i - 1]));
    }
    EXPECT_LE(std::fabs(music.front() - music.back()), largestStep);
}

TEST(SoundSynth, PacksAWavFile) {
    const std::vector<float> samples{0.0F, 1.0F, -1.0F, 0.5F};
    const std::vector<std::uint8_t> wav = synth::toWav(samples, 22050);
    ASSERT_EQ(wav.size(), 44U + 8U);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVE", 4), 0);
    std::uint32_t rate = 0;
    std::memcpy(&rate, wav.data() + 24, 4);
    EXPECT_EQ(rate, 22050U);
    std::int16_t second = 0;
    std::int16_t third = 0;
    std::memcpy(&second, wav.data() + 46, 2);
    std::memcpy(&third, wav.data() + 48, 2);
    EXPECT_EQ(second, 32767);
    EXPECT_EQ(third, -32767);
}

}  // namespace
}  // namespace kaz
