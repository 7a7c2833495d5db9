/*
 * Encodes small synthetic JPEGs in memory, decodes them through Image and compares the RGBA result
 * with the colours that were drawn. Pixel checks allow a small error because JPEG is lossy, while
 * PNG, used to show that Decode picks its decoder from the data, must match exactly. Bad input is
 * made by cutting or patching a good file, and each refusal has to return an empty result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/image/Image.h"
#include "support/JpegBytes.h"

namespace
{
// Red on the left half, blue on the right.
std::uint8_t Halves(int x, int, int c)
{
    // The edge at 8 falls between two 8x8 JPEG blocks in a 16 pixel wide image, so neither colour
    // bleeds into the other. Images of at most 8 columns come out solid red.
    const bool left = x < 8;
    return static_cast<std::uint8_t>(c == 0 ? (left ? 255 : 0) : c == 2 ? (left ? 0 : 255) : 0);
}

void ExpectPixelNear(const Image::Rgba& img, int x, int y, int r, int g, int b)
{
    // Four bytes per pixel, rows packed without padding: x=2, y=3 in a 16 wide image gives (3 * 16
    // + 2) * 4 = 200.
    const std::size_t at = (static_cast<std::size_t>(y) * img.width + x) * 4;
    EXPECT_NEAR(img.pixels[at], r, 12) << x << "," << y;
    EXPECT_NEAR(img.pixels[at + 1], g, 12) << x << "," << y;
    EXPECT_NEAR(img.pixels[at + 2], b, 12) << x << "," << y;
    // JPEG has no alpha, so the decoder must fill in fully opaque, with no tolerance.
    EXPECT_EQ(img.pixels[at + 3], 255) << x << "," << y;
}

TEST(ImageJpeg, ColourAndGreyBaselineAndProgressiveDecodeToRgba)
{
    for (const bool progressive : {false, true})
    {
        const auto bytes = TestSupport::JpegBytes(16, 8, 3, &Halves, progressive);
        std::string error;
        const auto img = Image::Decode(bytes, &error);
        ASSERT_TRUE(img) << error;
        EXPECT_EQ(img->width, 16u);
        EXPECT_EQ(img->height, 8u);
        // Stops here on a bad buffer, since the pixel checks below index it without bounds checks.
        ASSERT_TRUE(img->valid());
        ExpectPixelNear(*img, 2, 3, 255, 0, 0);
        ExpectPixelNear(*img, 13, 6, 0, 0, 255);
    }
    // 9 x 5 is not a multiple of the 8 pixel block, so the decoder must drop the padding. The
    // single grey channel must be copied to red, green and blue.
    const auto grey = Image::DecodeJpeg(
        TestSupport::JpegBytes(9, 5, 1, [](int, int, int) { return std::uint8_t{100}; }));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->width, 9u);
    ExpectPixelNear(*grey, 4, 2, 100, 100, 100);
}

TEST(ImageJpeg, DamagedOrOversizedInputIsRefused)
{
    const auto good = TestSupport::JpegBytes(4, 4, 3, &Halves);
    std::string error;
    // Cut inside its headers.
    EXPECT_FALSE(Image::DecodeJpeg(std::span(good.data(), 20), &error));
    EXPECT_NE(error.find("damaged JPEG"), std::string::npos) << error;
    // Starts with the JPEG start marker, so it gets past a signature test and must fail in what
    // follows.
    std::vector<std::uint8_t> junk = {0xFF, 0xD8, 0xFF, 0x12, 0x34, 0x00, 0x00, 0x99};
    EXPECT_FALSE(Image::DecodeJpeg(junk, &error));
    EXPECT_FALSE(Image::DecodeJpeg(std::vector<std::uint8_t>{1, 2, 3}, &error));
    EXPECT_EQ(error, "not a JPEG");

    // A frame header that claims 9000 x 9000 pixels: refused before any pixel is decoded.
    auto huge = good;
    bool patched = false;
    // Written as i + 9 < size, not i < size - 9, which would wrap around for a short file.
    for (std::size_t i = 0; i + 9 < huge.size(); ++i)
    {
        // 0xFF 0xC0 opens a baseline frame header: two length bytes, one precision byte, then
        // height at +5 and width at +7, high byte first.
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0)
        {
            huge[i + 5] = 0x23;  // 9000 = 0x2328
            huge[i + 6] = 0x28;
            huge[i + 7] = 0x23;
            huge[i + 8] = 0x28;
            patched = true;
            break;
        }
    }
    ASSERT_TRUE(patched);
    EXPECT_FALSE(Image::DecodeJpeg(huge, &error));
    EXPECT_NE(error.find("9000x9000 is outside the limits"), std::string::npos) << error;
}

TEST(ImageJpeg, DecodeTellsPngFromJpeg)
{
    Image::Rgba img;
    img.width = 2;
    img.height = 1;
    // Alpha values 4 and 8 are not opaque, so this also shows that PNG alpha survives.
    img.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    const auto png = Image::EncodePng(img);
    ASSERT_TRUE(png);
    const auto fromPng = Image::Decode(*png);
    ASSERT_TRUE(fromPng);
    EXPECT_EQ(fromPng->pixels, img.pixels);
    const auto fromJpeg = Image::Decode(TestSupport::JpegBytes(3, 2, 3, &Halves));
    ASSERT_TRUE(fromJpeg);
    EXPECT_EQ(fromJpeg->width, 3u);
    std::string error;
    EXPECT_FALSE(Image::Decode(std::vector<std::uint8_t>{'G', 'I', 'F', '8'}, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
