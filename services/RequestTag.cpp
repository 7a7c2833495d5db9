#include "services/RequestTag.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "platform/crypto/Hmac.h"
#include "platform/crypto/Md5.h"

namespace Kv4
{
namespace
{
// ASCII with one "?" per UTF-16 unit of every other character: a 4-byte UTF-8 sequence is a
// surrogate pair, two units. A stray byte counts as one character.
void AppendAscii(std::string& out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80)
        {
            // Frames are mostly ASCII: a run of it goes over at once.
            const auto run =
                std::find_if(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(),
                             [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
            const std::size_t end = static_cast<std::size_t>(run - text.begin());
            out.append(text.data() + i, end - i);
            i = end;
            continue;
        }
        std::size_t length = 1;
        if ((b & 0xE0) == 0xC0)
        {
            length = 2;
        }
        else if ((b & 0xF0) == 0xE0)
        {
            length = 3;
        }
        else if ((b & 0xF8) == 0xF0)
        {
            length = 4;
        }
        std::size_t n = 1;
        while (n < length && i + n < text.size() &&
               (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
        {
            ++n;
        }
        out += (n == 4) ? "??" : "?";
        i += n;
    }
}
}  // namespace

std::string RequestTag(std::string_view frameText, std::string_view salt)
{
    // The server tags every request it is sent: the thread's copy keeps its room between them,
    // though not the room of a large frame.
    constexpr std::size_t kKeptBytes = 16 * 1024;
    thread_local std::string bytes;
    bytes.clear();
    bytes.reserve(frameText.size() + salt.size());
    AppendAscii(bytes, frameText);
    AppendAscii(bytes, salt);
    const Crypto::Md5Digest digest = Crypto::Md5(bytes);
    if (bytes.capacity() > kKeptBytes)
    {
        bytes = std::string();
    }
    return Crypto::ToHex(std::span<const std::uint8_t>(digest.data(), 4));
}

std::string SessionProof(std::string_view sessionKey, std::string_view sessionId,
                         std::int64_t resume)
{
    std::string message = "kv4session:";
    message += sessionId;
    message += ':';
    message += std::to_string(resume);
    return Crypto::HmacSha256Hex(sessionKey, message);
}

}  // namespace Kv4
