// JPEG decoding through libjpeg(-turbo). Its errors arrive by longjmp: every C++ object the
// decoder touches is made before the jump point and not reassigned after it.

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <memory>

#include "platform/image/Image.h"
#include "platform/image/detail/ImageCheck.h"

namespace Image
{
using detail::CheckSize;
using detail::SetError;

namespace
{
struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (a corrupt but readable stream) are not printed: the image still decodes.
void OnMessage(j_common_ptr, int) {}

// The decoder's own working memory, whatever the stream asks for.
constexpr long kMaxDecoderMemory = 256L << 20;
}  // namespace

bool IsJpeg(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::optional<Rgba> DecodeJpeg(std::span<const std::uint8_t> bytes, std::string* error)
{
    if (bytes.size() > kMaxFileBytes)
    {
        SetError(error, "JPEG file is too large");
        return std::nullopt;
    }
    if (!IsJpeg(bytes))
    {
        SetError(error, "not a JPEG");
        return std::nullopt;
    }
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    const auto out = std::make_unique<Rgba>();
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.emit_message = OnMessage;
    if (setjmp(err.jump) != 0)
    {
        jpeg_destroy_decompress(&cinfo);
        SetError(error, std::string("damaged JPEG: ") + err.message);
        return std::nullopt;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (!CheckSize(cinfo.image_width, cinfo.image_height, error))
    {
        jpeg_destroy_decompress(&cinfo);
        return std::nullopt;
    }
    // Grey, YCbCr and RGB streams come out as RGBA; CMYK streams are refused by the library.
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    out->width = cinfo.output_width;
    out->height = cinfo.output_height;
    out->pixels.resize(static_cast<std::size_t>(out->width) * out->height * 4);
    while (cinfo.output_scanline < cinfo.output_height)
    {
        JSAMPROW row =
            out->pixels.data() + static_cast<std::size_t>(cinfo.output_scanline) * out->width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return std::move(*out);
}

}  // namespace Image
