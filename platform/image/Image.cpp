/*
 * Converts between PNG bytes and RGBA pixels through libpng's simplified API, and sends JPEG input
 * to its own decoder. Each libpng call works on one png_image, which carries the size, format and
 * error message from step to step. Failures come back as an empty optional, with the reason in
 * `error`.
 */
#include "platform/image/Image.h"

#include <png.h>

#include <cstring>

#include "platform/image/detail/ImageCheck.h"

namespace Image
{
using detail::CheckSize;
using detail::SetError;

bool detail::CheckSize(std::uint32_t w, std::uint32_t h, std::string* error)
{
    // The sides are tested before the product, which is taken in size_t. Both limits matter:
    // 4096x4096 is exactly kMaxPixels and passes, while 8192x8192 has allowed sides but four times
    // too many pixels.
    if (w == 0 || h == 0 || w > kMaxDimension || h > kMaxDimension ||
        static_cast<std::size_t>(w) * h > kMaxPixels)
    {
        SetError(error, "image size " + std::to_string(w) + "x" + std::to_string(h) +
                            " is outside the limits");
        return false;
    }
    return true;
}

std::optional<Rgba> Decode(std::span<const std::uint8_t> bytes, std::string* error)
{
    if (IsJpeg(bytes))
    {
        return DecodeJpeg(bytes, error);
    }
    return DecodePng(bytes, error);
}

std::optional<Rgba> DecodePng(std::span<const std::uint8_t> bytes, std::string* error)
{
    if (bytes.size() > kMaxFileBytes)
    {
        SetError(error, "PNG file is too large");
        return std::nullopt;
    }
    png_image image;
    // libpng expects a zeroed struct with the version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
    {
        SetError(error, std::string("not a readable PNG: ") + image.message);
        png_image_free(&image);
        return std::nullopt;
    }
    // Only the header has been read so far, so an oversized image is turned away before its pixels
    // are allocated.
    if (!CheckSize(image.width, image.height, error))
    {
        png_image_free(&image);
        return std::nullopt;
    }
    // Makes libpng convert every kind of PNG to four 8-bit channels. It must come before
    // PNG_IMAGE_SIZE, which works out the buffer size from the format.
    image.format = PNG_FORMAT_RGBA;
    Rgba out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0)
    {
        SetError(error, std::string("damaged PNG: ") + image.message);
        png_image_free(&image);
        return std::nullopt;
    }
    png_image_free(&image);
    return out;
}

std::optional<std::vector<std::uint8_t>> EncodePng(const Rgba& rgba, std::string* error)
{
    if (!rgba.valid() || !CheckSize(rgba.width, rgba.height, error))
    {
        // For a valid image CheckSize has already written the reason, which must not be
        // overwritten.
        if (rgba.valid())
        {
            return std::nullopt;
        }
        SetError(error, "not a valid image");
        return std::nullopt;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = rgba.width;
    image.height = rgba.height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer this call only finds the size needed; the second call writes the data. A
    // row stride of 0 means tightly packed rows, as Rgba holds them.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgba.pixels.data(), 0, nullptr) == 0)
    {
        SetError(error, std::string("PNG encoding failed: ") + image.message);
        return std::nullopt;
    }
    std::vector<std::uint8_t> out(size);
    if (png_image_write_to_memory(&image, out.data(), &size, 0, rgba.pixels.data(), 0, nullptr) ==
        0)
    {
        SetError(error, std::string("PNG encoding failed: ") + image.message);
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

}  // namespace Image
