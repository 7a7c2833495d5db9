/*
 * Round-trips a generated pixel pattern through the PNG encoder and decoder, then feeds both of
 * them input they must refuse, with an empty result.
 */
#include "platform/image/Image.h"

#include <gtest/gtest.h>

namespace
{
Image::Rgba Checker(std::uint32_t w, std::uint32_t h)
{
    Image::Rgba img;
    img.width = w;
    img.height = h;
    img.pixels.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < img.pixels.size(); ++i)
    {
        // The value wraps modulo 256, e.g. i = 7 gives 270, stored as 14. As 37 is odd, no value
        // repeats within 256 bytes, so a swapped channel or shifted row shows up.
        img.pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    return img;
}

TEST(ImagePng, EncodeThenDecodeGivesTheSamePixels)
{
    const Image::Rgba original = Checker(5, 3);
    const auto png = Image::EncodePng(original);
    ASSERT_TRUE(png.has_value());
    const auto back = Image::DecodePng(*png);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->width, 5u);
    EXPECT_EQ(back->height, 3u);
    EXPECT_EQ(back->pixels, original.pixels);
}

TEST(ImagePng, DamagedOrOversizedInputIsRefused)
{
    const auto png = Image::EncodePng(Checker(4, 4));
    ASSERT_TRUE(png.has_value());
    std::string why;
    EXPECT_FALSE(Image::DecodePng({}, &why).has_value());
    EXPECT_FALSE(why.empty());

    std::vector<std::uint8_t> cut(png->begin(), png->begin() + static_cast<long>(png->size() / 2));
    EXPECT_FALSE(Image::DecodePng(cut, &why).has_value());

    // Width field of the header chunk claims 100000 pixels: refused before any pixel memory.
    std::vector<std::uint8_t> huge = *png;
    // The width sits at offset 16, after the 8 byte signature and the chunk's 4 byte length and 4
    // byte type. It is big-endian: 0x000186A0 = 100000.
    huge[16] = 0x00;
    huge[17] = 0x01;
    huge[18] = 0x86;
    huge[19] = 0xA0;
    EXPECT_FALSE(Image::DecodePng(huge, &why).has_value());

    // 2 x 2 pixels need 16 bytes, but pixels is left empty. The encoder must compare the sizes
    // before it reads the buffer.
    Image::Rgba bad;
    bad.width = 2;
    bad.height = 2;
    EXPECT_FALSE(Image::EncodePng(bad, &why).has_value()) << "pixel buffer of the wrong size";
}

}  // namespace
