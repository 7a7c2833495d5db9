#pragma once
// RGBA images, their PNG form and JPEG decoding, for the image cache. Decoding is outside input:
// sizes are checked before any pixel memory is taken, and a damaged file gives an error, never a
// crash.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Image
{
// Largest width or height decoded, and largest PNG file read.
inline constexpr std::uint32_t kMaxDimension = 8192;
inline constexpr std::size_t kMaxPixels = 16u << 20;
inline constexpr std::size_t kMaxFileBytes = 64u << 20;

// Eight bits per channel, rows top to bottom, no padding.
struct Rgba
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    bool valid() const
    {
        return width > 0 && height > 0 &&
               pixels.size() == static_cast<std::size_t>(width) * height * 4;
    }
};

// Any PNG (palette, grey, 16-bit, interlaced) as RGBA; none, with the reason in `error`, when
// the bytes are not a PNG within the limits.
std::optional<Rgba> DecodePng(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
// Any baseline or progressive JPEG (grey, YCbCr, RGB) as RGBA; none, with the reason, when
// the bytes are not a JPEG within the limits.
std::optional<Rgba> DecodeJpeg(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
bool IsJpeg(std::span<const std::uint8_t> bytes);
// A PNG or a JPEG, told apart by their first bytes.
std::optional<Rgba> Decode(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// None (with the reason) for an invalid image.
std::optional<std::vector<std::uint8_t>> EncodePng(const Rgba& image, std::string* error = nullptr);

}  // namespace Image
