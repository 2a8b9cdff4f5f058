// Downloaded bytes into pixels: PNG and JPEG only, the size checked from the header before
// decoding, and the round cut of a profile picture.
#include <gtest/gtest.h>

#include "platform/web/PictureDecoder.h"
#include "web/TestHost.h"

namespace kaz {
namespace {

TEST(PictureDecoder, DecodesAPngAndRefusesWhatIsNotOne) {
    const DecodedPicture good = PictureDecoder::decode(test::solidPng(10, 6, 1, 2, 3));
    ASSERT_NE(good.picture, nullptr) << good.error;
    EXPECT_EQ(good.picture->width, 10);
    EXPECT_EQ(good.picture->height, 6);
    EXPECT_EQ(good.picture->rgba[0], 1);
    EXPECT_EQ(good.picture->rgba[3], 255);
    for (const std::string& bad :
         {std::string(), std::string("<html>"), std::string("\x89PNG\r\n\x1a\n", 8),
          test::solidPng(4, 4, 0, 0, 0).substr(0, 40)}) {
        const DecodedPicture refused = PictureDecoder::decode(bad);
        EXPECT_EQ(refused.picture, nullptr);
        EXPECT_FALSE(refused.error.empty());
    }
}

TEST(PictureDecoder, AHeaderThatClaimsAHugePictureIsRefusedBeforeDecoding) {
    std::string png = test::solidPng(4, 4, 0, 0, 0);
    // IHDR width and height at bytes 16 to 23: claim 30000 x 30000.
    for (const std::size_t at : {16U, 20U}) {
        png[at] = 0;
        png[at + 1] = 0;
        png[at + 2] = static_cast<char>(0x75);
        png[at + 3] = static_cast<char>(0x30);
    }
    int width = 0;
    int height = 0;
    ASSERT_TRUE(PictureDecoder::headerSize(png, width, height));
    EXPECT_EQ(width, 30000);
    EXPECT_EQ(PictureDecoder::decode(png).picture, nullptr);

    // A JPEG's start-of-frame after an APP0 segment.
    const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x11\x08\x01\x2C\x00\xC8",
                           17);
    ASSERT_TRUE(PictureDecoder::headerSize(jpeg, width, height));
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 300);
}

TEST(PictureDecoder, ThePictureIsCutRoundFromItsMiddleSquare) {
    Picture wide;
    wide.width = 8;
    wide.height = 4;
    wide.rgba.assign(8U * 4U * 4U, 255);
    const auto round = PictureDecoder::roundCrop(wide);
    ASSERT_EQ(round->width, 4);
    EXPECT_EQ(round->height, 4);
    EXPECT_EQ(round->rgba[3], 0);                           // a corner: outside the circle
    EXPECT_EQ(round->rgba[(1U * 4U + 1U) * 4U + 3U], 255);  // near the middle: inside
}

}  // namespace
}  // namespace kaz
